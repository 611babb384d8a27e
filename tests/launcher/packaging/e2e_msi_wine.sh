#!/bin/bash
# End-to-end cases of the packer's Windows installer: movra-pack --msi makes the MSI with wixl, and Wine's msiexec
# installs, upgrades and removes it in a Wine prefix of the case's own (so what an install leaves is the case's
# alone). The installed program runs on the test VM library, which records the main class and its arguments.
#
# usage: e2e_msi_wine.sh CASE PACKER LAUNCHER_DIR SAMPLE_JAR TEST_VM
#        e2e_msi_wine.sh Literal PACKER LAUNCHER_DIR SAMPLE_JAR TEST_VM TEXT
set -u
case_name=$1 packer=$2 launcher_dir=$3 sample_jar=$4 test_vm=$5
work=$(mktemp -d /tmp/movra-msi-XXXXXX) || exit 1
# The prefix has a home of its own and no menu builder: an install's menu entries and file associations stay
# in the case's folder. Wine's error channel of its memory set-up stays on: it names Wine's own rare start-up
# fault in the output of a failed case, which scripts/test.sh runs again.
export WINEPREFIX=$work/prefix HOME=$work/home WINEDEBUG=-all,err+virtual LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
mkdir -p "$HOME"
wine=/usr/lib/wine/wine64
trap 'wineserver -k 2>/dev/null; [ -n "${MSI_KEEP:-}" ] || rm -rf "$work"' EXIT
fail() {
    echo "FAIL ($case_name): $*" >&2
    for f in "$work"/*.txt; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
    exit 1
}
win() { printf 'Z:%s' "$1" | tr / '\\'; }

mkdir -p "$work/launcher" "$work/vm"
for program in "$launcher_dir"/Movra*.exe; do
    x86_64-w64-mingw32-strip -o "$work/launcher/$(basename "$program")" "$program" || fail "cannot strip $program"
done
cp "$test_vm" "$work/vm/jvm.dll"
vm_line="movra.jvm.path=$(win "$work/vm/jvm.dll")"
record=$work/vm/jvm.dll.record
mkdir -p "$WINEPREFIX"
wineboot -i >"$work/wineboot.txt" 2>&1 || fail "no Wine prefix"
wineserver -p >/dev/null 2>&1
drive=$WINEPREFIX/drive_c

# Packs the sample as $app_name of $company into $work/out-VERSION, with the options given.
app_name="Café Tool" company=Acme
pack() {
    local version=$1
    shift
    node "$packer/movra-pack.mjs" --launcher-dir "$work/launcher" --out "$work/out-$version" --name "$app_name" \
        --company "$company" --version "$version" --main-class movra.example.ShowLaunch --jar "$sample_jar" \
        --lap-line "$vm_line" --msi "$@" >"$work/pack.txt" 2>&1
}
msi() { printf '%s' "$work/out-$1/$app_name.msi"; }
# Runs msiexec with a verbose log of its own (kept as $work/msi.log, in UTF-8).
msiexec() {
    rm -f "$work/msi.raw"
    "$wine" msiexec "$@" /l*v "$(win "$work/msi.raw")" >"$work/msiexec.txt" 2>&1
    local code=$?
    iconv -f CP1252 -t UTF-8 "$work/msi.raw" >"$work/msi.log" 2>/dev/null
    return $code
}
# Where the last install put a folder property (ProgramMenuFolder, DesktopFolder), as a Windows path (C:\...\)
# and as a path of this machine.
folder_property() { sed -n "s/^Property(S): $1 = \(C:.*\)\$/\1/p" "$work/msi.log" | tail -1; }
installed_folder() { folder_property "$1" | sed 's/^C:.\(.*\).$/\1/' | tr '\\' / | sed "s|^|$drive/|"; }
# A registry key and those below it, as reg export writes them (in UTF-8 here, where reg writes UTF-16).
reg_export() {
    rm -f "$work/key.reg"
    "$wine" reg export "$1" "$(win "$work/key.reg")" >/dev/null 2>&1 || return 1
    iconv -f UTF-16LE -t UTF-8 "$work/key.reg" | tr -d '\r'
}
# The values of a registry key, as "name=value" lines (a value that is not a plain string shows as name=(data)).
reg_values() {
    reg_export "$1" >"$work/key.utf8" || return 1
    sed -n 's/^"\(.*\)"="\(.*\)"$/\1=\2/p; s/^"\([^"]*\)"=[a-z].*/\1=(data)/p; s/^@="\(.*\)"$/@=\1/p' "$work/key.utf8"
}
product_code() { msiinfo export "$(msi "$1")" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
uninstall_key() { printf 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s' "$(product_code "$1")"; }
uninstall_entries() {
    reg_values 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' | grep -cxF 'DisplayName=Café Tool'
}
# The subkeys of a registry key and below, as full names ("HKEY_CURRENT_USER\Software\Acme").
reg_keys() {
    reg_export "$1" >"$work/key.utf8" || return 1
    sed -n 's/^\[\(.*\)\]$/\1/p' "$work/key.utf8"
}
# A shortcut's target, description and working folder, as "name=value" lines, read from the .lnk file itself.
shortcut_fields() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
flags = struct.unpack_from('<I', data, 0x14)[0]
unicode = flags & 0x80
pos = 0x4c
if flags & 0x1:  # the target as an item list, skipped: the link information below names it as a path
    pos += 2 + struct.unpack_from('<H', data, pos)[0]
if flags & 0x2:
    size, header, info_flags, _, base = struct.unpack_from('<IIIII', data, pos)
    if header >= 0x24:
        start = pos + struct.unpack_from('<I', data, pos + 0x1c)[0]
        end = start
        while data[end:end + 2] != b'\0\0':
            end += 2
        print('target=' + data[start:end].decode('utf-16-le'))
    elif info_flags & 1:
        start = pos + base
        print('target=' + data[start:data.index(b'\0', start)].decode('cp1252'))
    pos += size
for flag, name in ((0x4, 'description'), (0x8, 'relative'), (0x10, 'workdir'), (0x20, 'arguments'), (0x40, 'icon')):
    if flags & flag:
        count = struct.unpack_from('<H', data, pos)[0] * (2 if unicode else 1)
        text = data[pos + 2:pos + 2 + count].decode('utf-16-le' if unicode else 'cp1252')
        print(f'{name}={text.rstrip(chr(0))}')
        pos += 2 + count
PY
}
expect_main_with() {
    grep -q '^CallStaticVoidMethod movra/example/ShowLaunch' "$record" || fail "main not called"
    grep -qxF "arg[0]=$1" "$record" || fail "main did not get '$1': $(grep '^arg' "$record")"
}

case $case_name in
PerMachine)
    # Install, run, open a file of the app's type, upgrade, refuse a downgrade, remove.
    pack 2.3.4 --desktop-shortcut --file-type .cafe "Café document" || fail "the packer failed"
    pack 2.3.5 --desktop-shortcut --file-type .cafe "Café document" --jar /usr/share/java/commons-lang3.jar ||
        fail "the packer failed (2.3.5)"
    msiexec /i "$(win "$(msi 2.3.4)")" /qn || fail "install: exit $?"
    app="$drive/Program Files/Acme/Café Tool"
    for file in "Café Tool.exe" "Café Tool.lap" lib/movra-sample.jar; do
        [ -f "$app/$file" ] || fail "not installed: $file"
    done
    [ ! -e "$app/lib/commons-lang3.jar" ] || fail "2.3.4 holds a file of 2.3.5"
    start_menu=$(installed_folder ProgramMenuFolder) desktop=$(installed_folder DesktopFolder)
    [ -f "$start_menu/Café Tool.lnk" ] || fail "no Start menu shortcut in '$start_menu'"
    [ -f "$desktop/Café Tool.lnk" ] || fail "no desktop shortcut in '$desktop'"
    reg_values "$(uninstall_key 2.3.4)" >"$work/entry.txt" || fail "no uninstall entry"
    for line in "DisplayName=Café Tool" "Publisher=Acme" "DisplayVersion=2.3.4"; do
        grep -qxF "$line" "$work/entry.txt" || fail "the uninstall entry lacks $line"
    done
    for name in UninstallString ModifyPath; do
        grep -q "^$name=" "$work/entry.txt" || fail "no $name: no uninstall or repair action"
    done
    ! grep -q '^NoRepair=' "$work/entry.txt" || fail "repair is switched off"
    msiinfo export "$(msi 2.3.4)" Property | grep -q '^ARPPRODUCTICON' || fail "no icon for Apps and Features"

    rm -f "$record"
    "$wine" "C:\\Program Files\\Acme\\Café Tool\\Café Tool.exe" first >"$work/run.txt" 2>&1 || fail "the installed exe failed"
    expect_main_with first

    # The file type's open command, as the shell runs it for a double-clicked file.
    reg_values 'HKEY_CLASSES_ROOT\.cafe' | grep -qxF '@=CafTool.cafe' || fail ".cafe is not the app's type"
    echo text >"$work/letter.cafe"
    rm -f "$record"
    "$wine" start /wait /unix "$work/letter.cafe" >"$work/start.txt" 2>&1
    expect_main_with "$(win "$work/letter.cafe")"

    # 2.3.5 replaces 2.3.4: one entry, the new version's files.
    msiexec /i "$(win "$(msi 2.3.5)")" /qn || fail "upgrade: exit $?"
    [ "$(uninstall_entries)" -eq 1 ] || fail "$(uninstall_entries) uninstall entries after the upgrade"
    reg_values "$(uninstall_key 2.3.5)" | grep -qxF "DisplayVersion=2.3.5" || fail "the entry is not 2.3.5's"
    ! reg_values "$(uninstall_key 2.3.4)" >/dev/null || fail "2.3.4 is still registered"
    [ -f "$app/Café Tool.exe" ] || fail "the upgrade removed the exe"
    [ -f "$app/lib/commons-lang3.jar" ] || fail "the upgrade did not install 2.3.5's files"

    # 2.3.4 over 2.3.5 is refused by its launch condition, whose message a user sees (the quiet run logs none),
    # and 2.3.5 stays.
    msiexec /i "$(win "$(msi 2.3.4)")" /qn && fail "the downgrade was installed"
    grep -q '^Property(S): WIX_DOWNGRADE_DETECTED = {' "$work/msi.log" || fail "the downgrade was not detected"
    msiinfo export "$(msi 2.3.4)" LaunchCondition | tr -d '\r' |
        grep -qxF "NOT WIX_DOWNGRADE_DETECTED	A newer version of Café Tool is already installed. Uninstall it first to install this one." ||
        fail "no downgrade message"
    reg_values "$(uninstall_key 2.3.5)" | grep -qxF "DisplayVersion=2.3.5" || fail "2.3.5 was removed by the downgrade"

    msiexec /x "$(win "$(msi 2.3.5)")" /qn || fail "uninstall: exit $?"
    [ ! -e "$app" ] || fail "files left: $(find "$app")"
    [ ! -e "$start_menu/Café Tool.lnk" ] || fail "Start menu shortcut left"
    [ ! -e "$desktop/Café Tool.lnk" ] || fail "desktop shortcut left"
    [ "$(uninstall_entries)" -eq 0 ] || fail "the uninstall entry is left"
    ! reg_values 'HKEY_CLASSES_ROOT\.cafe' | grep -q 'Tool' || fail "the file type is left"
    [ ! -e "$drive/Program Files/Acme" ] || fail "the company folder is left: $(find "$drive/Program Files/Acme")"
    ;;
PerUser)
    # Per user, and signed as the executable is.
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
        -subj "/CN=Movra test signer" >"$work/openssl.txt" 2>&1 || fail "no test certificate"
    pack 1.0 --per-user --sign-cert "$work/cert.pem" --sign-key "$work/key.pem" || fail "the packer failed"
    for line in "Signing $work/out-1.0/Café Tool/Café Tool.exe" "Signing $work/out-1.0/Café Tool.msi"; do
        grep -qxF "$line" "$work/pack.txt" || fail "the packer does not say '$line'"
    done
    osslsigncode verify -CAfile "$work/cert.pem" -in "$(msi 1.0)" >"$work/verify.txt" 2>&1 ||
        fail "osslsigncode does not accept the installer's signature"
    msiexec /i "$(win "$(msi 1.0)")" /qn || fail "install: exit $?"
    user_dir=$(find "$drive/users" -maxdepth 1 -mindepth 1 -type d ! -name Public | head -1)
    app="$user_dir/AppData/Local/Programs/Café Tool"
    [ -f "$app/Café Tool.exe" ] || fail "not installed in LocalAppData\\Programs: $(find "$drive/users" -name 'Café Tool.exe')"
    [ -f "$(installed_folder ProgramMenuFolder)/Café Tool.lnk" ] || fail "no Start menu shortcut"
    [ ! -e "$drive/Program Files/Acme" ] || fail "installed per machine as well"
    msiexec /x "$(win "$(msi 1.0)")" /qn || fail "uninstall: exit $?"
    [ ! -e "$app" ] || fail "files left: $(find "$app")"
    ;;
Service)
    # A console app in service mode: the installer registers the service the .lap names, the uninstall removes it.
    pack 1.0 --console --service --lap-line "movra.service.name=CafeService" \
        --lap-line "movra.service.display.name=Café Service" --lap-line "movra.service.description=Serves cafés." \
        --lap-line "movra.service.start=auto" --lap-line "movra.service.account=LocalService" \
        --lap-line "movra.service.dependencies=Tcpip" || fail "the packer failed"
    msiexec /i "$(win "$(msi 1.0)")" /qn || fail "install: exit $?"
    reg_values 'HKLM\System\CurrentControlSet\Services\CafeService' >"$work/service.txt" || fail "no service registered"
    for line in "DisplayName=Café Service" "Description=Serves cafés."; do
        grep -qxF "$line" "$work/service.txt" || fail "the service lacks $line"
    done
    grep -qF 'Café Tool.exe' "$work/service.txt" || fail "the service does not run the app's exe"
    grep -qxF 'ObjectName=NT AUTHORITY\\LocalService' "$work/service.txt" || fail "the service's account is not LocalService"
    "$wine" reg query 'HKLM\System\CurrentControlSet\Services\CafeService' /v Start 2>/dev/null | tr -d '\0\r' |
        grep -q 'REG_DWORD *0x2$' || fail "the service does not start with Windows"
    "$wine" reg query 'HKLM\System\CurrentControlSet\Services\CafeService' /v DependOnService 2>/dev/null |
        tr -d '\0\r' | grep -q 'Tcpip' || fail "the service does not depend on Tcpip"
    reg_values 'HKLM\System\CurrentControlSet\Services\EventLog\Application\CafeService' |
        grep -q '^EventMessageFile=.*Café Tool.exe' || fail "no event source"
    msiexec /x "$(win "$(msi 1.0)")" /qn || fail "uninstall: exit $?"
    ! reg_values 'HKLM\System\CurrentControlSet\Services\CafeService' >/dev/null || fail "the service is left"
    ;;
ServiceLiteral)
    # A service whose name, display name and description hold what Windows Installer would format: registered
    # under those names exactly, its event source too, and removed.
    service='Svc[ProgramFilesFolder]{x}' display='Café [%PATH] $(env.HOME)' about='Serves [1] $$'
    pack 1.0 --console --service --lap-line "movra.service.name=$service" \
        --lap-line "movra.service.display.name=$display" --lap-line "movra.service.description=$about" ||
        fail "the packer failed"
    msiexec /i "$(win "$(msi 1.0)")" /qn || fail "install: exit $?"
    services='HKLM\System\CurrentControlSet\Services'
    reg_values "$services\\$service" >"$work/service.txt" || fail "no service $service: $(reg_keys "$services" | grep Svc)"
    for line in "DisplayName=$display" "Description=$about"; do
        grep -qxF "$line" "$work/service.txt" || fail "the service lacks $line"
    done
    reg_keys "$services\\EventLog\\Application" |
        grep -qxF "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\EventLog\\Application\\$service" ||
        fail "no event source $service: $(reg_keys "$services\\EventLog\\Application" | grep Svc)"
    msiexec /x "$(win "$(msi 1.0)")" /qn || fail "uninstall: exit $?"
    ! reg_values "$services\\$service" >/dev/null || fail "the service is left"
    ;;
Literal)
    # A name, company, description and file type name holding TEXT, which wixl reads as a variable ($(env.HOME))
    # or Windows Installer as a property, a file or an environment variable ([SystemFolder], [%PATH], [1], {...})
    # or, leading a registry value, as a number (#1): each is stored as given, the app installs, its shortcut
    # starts it, and the uninstall removes everything.
    text=$6
    app_name="$text Tool" company="Co $text" description="$text says" type_name="$text document"
    pack 1.0 --description "$description" --file-type .lit "$type_name" --desktop-shortcut ||
        fail "the packer failed: $(cat "$work/pack.txt")"
    msiinfo suminfo "$(msi 1.0)" | tr -d '\r' >"$work/suminfo.txt"
    grep -qxF "Subject: $description" "$work/suminfo.txt" && grep -qxF "Author: $company" "$work/suminfo.txt" ||
        fail "the summary does not hold the description and company as given"
    msiexec /i "$(win "$(msi 1.0)")" /qn || fail "install: exit $?"
    app_folder="C:\\Program Files\\$company\\$app_name"
    app="$drive/Program Files/$company/$app_name"
    [ -f "$app/$app_name.exe" ] && [ -f "$app/$app_name.lap" ] ||
        fail "not installed as '$app/$app_name.exe': $(find "$drive/Program Files" -name '*.exe' -path '*Tool*')"
    reg_values "$(uninstall_key 1.0)" >"$work/entry.txt" || fail "no uninstall entry"
    for line in "DisplayName=$app_name" "Publisher=$company"; do
        grep -qxF "$line" "$work/entry.txt" || fail "the uninstall entry lacks $line"
    done
    reg_keys 'HKCU\Software' | grep -qxF "HKEY_CURRENT_USER\\Software\\$company\\$app_name" ||
        fail "no user key Software\\$company\\$app_name: $(reg_keys 'HKCU\Software' | grep Tool)"
    prog_id="$(printf '%s' "$app_name" | tr -cd 'A-Za-z0-9').lit"
    reg_values 'HKEY_CLASSES_ROOT\.lit' | grep -qxF "@=$prog_id" || fail ".lit is not the app's type"
    reg_values "HKEY_CLASSES_ROOT\\$prog_id" | grep -qxF "@=$type_name" ||
        fail "the file type's name is not '$type_name': $(reg_values "HKEY_CLASSES_ROOT\\$prog_id")"
    for folder in ProgramMenuFolder DesktopFolder; do
        link="$(installed_folder $folder)/$app_name.lnk"
        [ -f "$link" ] || fail "no shortcut '$link'"
        shortcut_fields "$link" >"$work/shortcut.txt" || fail "cannot read $link"
        for line in "target=$app_folder\\$app_name.exe" "description=$description" "workdir=$app_folder\\"; do
            grep -qxF "$line" "$work/shortcut.txt" || fail "the shortcut in $folder lacks $line"
        done
    done
    # Started as the Start menu starts it (start's /wait does not wait for a program a shortcut starts).
    rm -f "$record"
    "$wine" start "$(folder_property ProgramMenuFolder)$app_name.lnk" >"$work/start.txt" 2>&1 ||
        fail "start refused the shortcut"
    for _ in $(seq 200); do
        grep -q '^CallStaticVoidMethod movra/example/ShowLaunch' "$record" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^CallStaticVoidMethod movra/example/ShowLaunch' "$record" 2>/dev/null ||
        fail "the shortcut did not start the app"
    lib=$(printf '%s' "$app_folder\\lib\\movra-sample.jar" | sed 's/\\/\\x5C/g')
    grep -qxF "option -Djava.class.path=$lib" "$record" || fail "not started from $app_folder: $(grep class.path "$record")"
    msiexec /x "$(win "$(msi 1.0)")" /qn || fail "uninstall: exit $?"
    [ ! -e "$drive/Program Files/$company" ] || fail "left: $(find "$drive/Program Files/$company")"
    for folder in ProgramMenuFolder DesktopFolder; do
        [ ! -e "$(installed_folder $folder)/$app_name.lnk" ] || fail "the shortcut in $folder is left"
    done
    ! reg_keys 'HKCU\Software' | grep -qF "$app_name" || fail "the user key is left"
    ! reg_values "HKEY_CLASSES_ROOT\\$prog_id" >/dev/null || fail "the file type is left"
    [ "$(reg_values 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' | grep -cxF "DisplayName=$app_name")" -eq 0 ] ||
        fail "the uninstall entry is left"
    ;;
BadInput)
    # Exit 2, a message naming what is wrong, and nothing made.
    while IFS='|' read -r expected args; do
        eval "set -- $args"
        rm -rf "$work/out-1.0"
        pack 1.0 "$@"
        code=$?
        [ "$code" -eq 2 ] || fail "exit $code for: $args ($(cat "$work/pack.txt"))"
        grep -qF -- "$expected" "$work/pack.txt" || fail "no '$expected' for: $args ($(cat "$work/pack.txt"))"
        [ -z "$(ls -A "$work/out-1.0" 2>/dev/null)" ] || fail "something was made for: $args"
    done <<'ROWS'
is not an extension such as .cafe|--file-type cafe "Café document"
needs the type's name after it|--file-type .cafe
is not a GUID|--upgrade-code 1234
--service needs --console|--service --lap-line movra.service.name=S
--service needs movra.service.name|--console --service
--service and --per-user exclude each other|--console --service --per-user --lap-line movra.service.name=S
cannot register movra.service.start=delayed-auto|--console --service --lap-line movra.service.name=S --lap-line movra.service.start=delayed-auto
cannot register movra.service.restart.delay=60|--console --service --lap-line movra.service.name=S --lap-line movra.service.restart.delay=60
an installer's version has at most|--version 256.1.0
cannot be a folder name: Windows refuses "<" in one|--company 'Acme <Labs> "q"'
--company "Acme/Labs" cannot be a folder name: Windows refuses "/" in one|--company Acme/Labs
--company "Acme Inc." cannot be a folder name: Windows drops a trailing dot or blank|--company "Acme Inc."
--company "Aux" cannot be a folder name: Windows keeps it for a device|--company Aux
ROWS
    node "$packer/movra-pack.mjs" --launcher-dir "$work/launcher" --out "$work/out-x" --name A --main-class a.B \
        --jar "$sample_jar" --per-user >"$work/pack.txt" 2>&1
    [ $? -eq 2 ] && grep -qF -- "--per-user is an installer's option: add --msi" "$work/pack.txt" ||
        fail "an installer option without --msi: $(cat "$work/pack.txt")"
    # Installed per user, the company names no folder: any text is taken.
    rm -rf "$work/out-1.0"
    company='Acme <Labs> "q"'
    pack 1.0 --per-user || fail "a per-user installer refused the company '$company': $(cat "$work/pack.txt")"
    ;;
*) fail "unknown case" ;;
esac
echo "ok ($case_name)"
