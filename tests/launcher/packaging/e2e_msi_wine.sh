#!/bin/bash
# End-to-end cases of the packer's Windows installer: movra-pack --msi makes the MSI with wixl, and Wine's msiexec
# installs, upgrades and removes it in a Wine prefix of the case's own (so what an install leaves is the case's
# alone). The installed program runs on the test VM library, which records the main class and its arguments.
#
# usage: e2e_msi_wine.sh CASE PACKER LAUNCHER_DIR SAMPLE_JAR TEST_VM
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

# Packs the sample as "Café Tool" of Acme into $work/out-VERSION, with the options given.
pack() {
    local version=$1
    shift
    node "$packer/movra-pack.mjs" --launcher-dir "$work/launcher" --out "$work/out-$version" --name "Café Tool" \
        --company Acme --version "$version" --main-class movra.example.ShowLaunch --jar "$sample_jar" \
        --lap-line "$vm_line" --msi "$@" >"$work/pack.txt" 2>&1
}
msi() { printf '%s' "$work/out-$1/Café Tool.msi"; }
# Runs msiexec with a verbose log of its own (kept as $work/msi.log, in UTF-8).
msiexec() {
    rm -f "$work/msi.raw"
    "$wine" msiexec "$@" /l*v "$(win "$work/msi.raw")" >"$work/msiexec.txt" 2>&1
    local code=$?
    iconv -f CP1252 -t UTF-8 "$work/msi.raw" >"$work/msi.log" 2>/dev/null
    return $code
}
# Where the last install put a folder property (ProgramMenuFolder, DesktopFolder), as a path of this machine.
installed_folder() {
    sed -n "s/^Property(S): $1 = C:.\(.*\).\$/\1/p" "$work/msi.log" | tail -1 | tr '\\' / | sed "s|^|$drive/|"
}
# The values of a registry key, as "name=value" lines (reg export writes UTF-16; a value that is not a plain
# string shows as name=(data)).
reg_values() {
    rm -f "$work/key.reg"
    "$wine" reg export "$1" "$(win "$work/key.reg")" >/dev/null 2>&1 || return 1
    iconv -f UTF-16LE -t UTF-8 "$work/key.reg" | tr -d '\r' | sed -n 's/^"\(.*\)"="\(.*\)"$/\1=\2/p; s/^"\([^"]*\)"=[a-z].*/\1=(data)/p; s/^@="\(.*\)"$/@=\1/p'
}
product_code() { msiinfo export "$(msi "$1")" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
uninstall_key() { printf 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s' "$(product_code "$1")"; }
uninstall_entries() {
    reg_values 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' | grep -cxF 'DisplayName=Café Tool'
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
    ;;
PerUser)
    # Per user, and signed as the executable is.
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
        -subj "/CN=Movra test signer" >"$work/openssl.txt" 2>&1 || fail "no test certificate"
    pack 1.0 --per-user --sign-cert "$work/cert.pem" --sign-key "$work/key.pem" || fail "the packer failed"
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
ROWS
    node "$packer/movra-pack.mjs" --launcher-dir "$work/launcher" --out "$work/out-x" --name A --main-class a.B \
        --jar "$sample_jar" --per-user >"$work/pack.txt" 2>&1
    [ $? -eq 2 ] && grep -qF -- "--per-user is an installer's option: add --msi" "$work/pack.txt" ||
        fail "an installer option without --msi: $(cat "$work/pack.txt")"
    ;;
*) fail "unknown case" ;;
esac
echo "ok ($case_name)"
