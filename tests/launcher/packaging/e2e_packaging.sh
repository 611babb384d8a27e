#!/bin/bash
# End-to-end cases of shipping: the release package made by CPack from the build, and the packer making an app's
# folder from the real launcher. Windows cases run the packed programs under Wine (the test VM library stands in
# for a Java runtime); the Linux cases start the packed sample on the real VM.
#
# usage: e2e_packaging.sh CASE BUILD_DIR PACKER LAUNCHER_DIR SAMPLE_JAR VERSION [WINE_RUN VERSIONINFO TEST_VM]
#        e2e_packaging.sh CASE BUILD_DIR PACKER LAUNCHER_DIR SAMPLE_JAR VERSION JDK_HOME        (Linux)
set -u
case_name=$1 build=$2 packer=$3 launcher_dir=$4 sample_jar=$5 version=$6
work=$(mktemp -d /tmp/movra-pack-XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL ($case_name): $*" >&2
    for f in "$work"/*.txt; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
    exit 1
}
library_jar=/usr/share/java/commons-lang3.jar
pack() { node "$packer/movra-pack.mjs" --launcher-dir "$launcher_dir" --out "$work/out" "$@" >"$work/pack.txt" 2>&1; }

if [ -n "${7:-}" ] && [ -x "${7:-}" ] && [ -n "${8:-}" ]; then
    wine_run=$7 versioninfo=$8 test_vm=$9
    # The Windows form of a path of this machine (Wine's drive Z: is the root).
    win() { printf 'Z:%s' "$1" | tr / '\\'; }
    # The packer takes the launcher as the package ships it: without a symbol table.
    mkdir -p "$work/launcher"
    for program in "$launcher_dir"/Movra*.exe; do
        x86_64-w64-mingw32-strip -o "$work/launcher/$(basename "$program")" "$program" || fail "cannot strip $program"
    done
    launcher_dir=$work/launcher
    # An icon of three sizes, 32-bit images, as an .ico file holds them.
    make_icon() {
        python3 - "$1" <<'PY'
import struct, sys
def image(n):
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + bytes([40, 90, 200, 255]) * (n * n) + bytes(((n + 31) // 32) * 4 * n)
sizes = (16, 32, 48)
images = [image(n) for n in sizes]
out = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for n, data in zip(sizes, images):
    out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open(sys.argv[1], 'wb').write(out + b''.join(images))
PY
    }
    # Runs a packed exe with the message box traced; sets rc.
    run_traced() {
        "$wine_run" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
            /d 'user32.MessageBoxW;user32.CreateWindowExW;user32.DestroyWindow' /f >/dev/null 2>&1
        WINEDEBUG=+relay "$wine_run" "$@" >"$work/stdout.txt" 2>"$work/relay.log"
        rc=$?
    }
    box() { sed -n 's/.*Call user32\.MessageBoxW([0-9a-f]*,[0-9a-f]* L"\(.*\)",[0-9a-f]* L"\(.*\)",[0-9a-f]*) ret.*/\1|\2/p' "$work/relay.log" | sed 's/\\\\/\\/g'; }
    # Packs the sample with the test VM as its Java VM, runs it, and expects main of the sample's class called.
    expect_starts_main() {
        local exe=$1 record=$work/vm/jvm.dll.record
        rm -f "$record"
        "$wine_run" "$exe" first >"$work/stdout.txt" 2>"$work/stderr.txt"
        rc=$?
        [ "$rc" -eq 0 ] || fail "$exe exit code $rc"
        grep -qxF 'FindClass movra/example/ShowLaunch' "$record" || fail "main class not found by $exe"
        grep -q '^CallStaticVoidMethod movra/example/ShowLaunch' "$record" || fail "main not called by $exe"
    }
    use_test_vm() { mkdir -p "$work/vm" && cp "$test_vm" "$work/vm/jvm.dll"; vm_line="movra.jvm.path=$(win "$work/vm/jvm.dll")"; }
else
    jdk=${7:-}
fi

case $case_name in
PackageContents)
    # The package the build's CPack makes: what it must hold, the version, no debug sections.
    (cd "$build" && cpack -B "$work/packages" >"$work/cpack.txt" 2>&1) || fail "cpack failed"
    if [ -n "${wine_run:-}" ]; then
        top=movra-$version-windows-x64
        (cd "$work" && unzip -q "packages/$top.zip") || fail "no $top.zip"
        programs="MovraLauncher.exe qomcmd.exe vrk.dll vrkimage.exe vrkgrant.exe"
        [ -f "$launcher_dir/MovraConsole64.exe" ] && programs+=" MovraConsole64.exe"
        sample=sample/MovraSample.exe objdump=x86_64-w64-mingw32-objdump
    else
        top=movra-$version-linux-x64
        (cd "$work" && tar xzf "packages/$top.tar.gz") || fail "no $top.tar.gz"
        programs="MovraLauncher qomcmd libvrk.so vrkimage vrkgrant" sample=sample/MovraSample objdump=objdump
    fi
    for file in $programs $sample README.md packer/movra-pack.mjs packer/node_modules/resedit/package.json \
        docs/packaging.md docs/qomcmd.md sample/MovraSample.lap sample/lib/movra-sample.jar \
        devices/vrkinventory.json devices/README.md; do
        [ -f "$work/$top/$file" ] || fail "the package lacks $file"
    done
    [ ! -e "$work/$top/lib" ] || fail "the package holds build libraries: $(ls "$work/$top/lib")"
    for file in $programs; do
        ! $objdump -h "$work/$top/$file" | grep -q -E ' \.debug_' || fail "$file has debug sections"
    done
    if [ -n "${wine_run:-}" ]; then
        "$wine_run" "$versioninfo" "$(win "$work/$top/MovraLauncher.exe")" >"$work/info.txt" 2>&1 || fail "versioninfo"
        for line in "fixed.FileVersion=$version.0" "FileVersion=$version.0" "ProductVersion=$version.0"; do
            grep -qxF "$line" <(tr -d '\r' <"$work/info.txt") || fail "no '$line' in the version information"
        done
    else
        LD_LIBRARY_PATH= VRK_HOME="$work/$top/devices/" "$work/$top/qomcmd" GetBuildInfo >"$work/info.txt" 2>&1 ||
            fail "the packaged qomcmd does not run"
        grep -q "$version" "$work/info.txt" || fail "GetBuildInfo does not show $version"
    fi
    ;;
BrandedExe)
    make_icon "$work/app.ico"
    pack --name "Acme Tool" --main-class movra.example.ShowLaunch --jar "$sample_jar" --jar "$library_jar" \
        --icon "$work/app.ico" --version 2.3.4 --company "Acme Ltd" --description "Acme's tool" \
        --copyright "(c) 2026 Acme" || fail "the packer failed"
    app="$work/out/Acme Tool"
    for file in "Acme Tool.exe" "Acme Tool.lap" lib/movra-sample.jar lib/commons-lang3.jar; do
        [ -f "$app/$file" ] || fail "no $file"
    done
    unzip -l "$work/out/Acme Tool.zip" | grep -q 'Acme Tool/Acme Tool.exe' || fail "the zip lacks the exe"
    "$wine_run" "$versioninfo" "$(win "$app/Acme Tool.exe")" | tr -d '\r' >"$work/info.txt" || fail "versioninfo"
    for line in "fixed.FileVersion=2.3.4.0" "fixed.ProductVersion=2.3.4.0" "ProductName=Acme Tool" \
        "FileDescription=Acme's tool" "CompanyName=Acme Ltd" "FileVersion=2.3.4.0" "ProductVersion=2.3.4.0" \
        "OriginalFilename=Acme Tool.exe" "LegalCopyright=(c) 2026 Acme"; do
        grep -qxF "$line" "$work/info.txt" || fail "no '$line' in the version information"
    done
    [ "$(grep '^icon=' "$work/info.txt" | tr '\n' ' ')" = "icon=16x16 icon=32x32 icon=48x48 " ] ||
        fail "icon sizes: $(grep '^icon=' "$work/info.txt")"
    ;;
WithoutJava)
    # No acceptable Java on the machine: the launcher's own box, titled with the packed exe's path. A minimum
    # version no runtime has stands for a machine without Java (other tests register runtimes in this prefix).
    pack --name Acme --main-class movra.example.ShowLaunch --jar "$sample_jar" --lap-line "movra.min.java.version=999" ||
        fail "the packer failed"
    run_traced "$work/out/Acme/Acme.exe"
    [ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
    [ "$(box)" = "Error in Java launcher. No acceptable JVMs were found.|$(win "$work/out/Acme/Acme.exe")" ] ||
        fail "box '$(box)'"
    ;;
StartsMain)
    use_test_vm
    pack --name Acme --main-class movra.example.ShowLaunch --jar "$sample_jar" --lap-line "$vm_line" ||
        fail "the packer failed"
    expect_starts_main "$work/out/Acme/Acme.exe"
    ;;
ConsoleExe)
    # The console launcher under the app's name: a console-subsystem program that starts the main class.
    use_test_vm
    pack --name Acme --console --main-class movra.example.ShowLaunch --jar "$sample_jar" --lap-line "$vm_line" \
        --version 3.1 || fail "the packer failed"
    x86_64-w64-mingw32-objdump -p "$work/out/Acme/Acme.exe" | grep -qE '^Subsystem\s+0+3\b' ||
        fail "not a console program"
    "$wine_run" "$versioninfo" "$(win "$work/out/Acme/Acme.exe")" | tr -d '\r' >"$work/info.txt" || fail "versioninfo"
    grep -qxF "OriginalFilename=Acme.exe" "$work/info.txt" || fail "no OriginalFilename=Acme.exe"
    grep -qxF "fixed.FileVersion=3.1.0.0" "$work/info.txt" || fail "no file version 3.1.0.0"
    expect_starts_main "$work/out/Acme/Acme.exe"
    ;;
Signed)
    use_test_vm
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
        -subj "/CN=Movra test signer" >"$work/openssl.txt" 2>&1 || fail "no test certificate"
    pack --name Acme --main-class movra.example.ShowLaunch --jar "$sample_jar" --lap-line "$vm_line" \
        --sign-cert "$work/cert.pem" --sign-key "$work/key.pem" || fail "the packer failed"
    osslsigncode verify -CAfile "$work/cert.pem" -in "$work/out/Acme/Acme.exe" >"$work/verify.txt" 2>&1 ||
        fail "osslsigncode does not accept the signature"
    expect_starts_main "$work/out/Acme/Acme.exe"
    ;;
UsageErrors)
    # Bad input: exit 2, a message naming what is wrong, and nothing made.
    while IFS='|' read -r expected args; do
        eval "set -- $args"
        pack "$@"
        code=$?
        [ "$code" -eq 2 ] || fail "exit $code for: $args"
        grep -qF -- "$expected" "$work/pack.txt" || fail "no '$expected' for: $args ($(cat "$work/pack.txt"))"
        [ -z "$(ls -A "$work/out" 2>/dev/null)" ] || fail "something was made for: $args"
    done <<ROWS
--main-class is required|--name A --jar "$sample_jar"
at least one --jar is required|--name A --main-class a.B
cannot be a file name|--name ../A --main-class a.B --jar "$sample_jar"
is not 1 to 4 numbers|--name A --main-class a.B --jar "$sample_jar" --version 1.2.x
is not 1 to 4 numbers|--name A --main-class a.B --jar "$sample_jar" --version 70000
$work/missing.jar is not a file|--name A --main-class a.B --jar "$work/missing.jar"
--sign-cert and --sign-key go together|--name A --main-class a.B --jar "$sample_jar" --sign-cert x.pem
two jars named movra-sample.jar|--name A --main-class a.B --jar "$sample_jar" --jar "$sample_jar"
ROWS
    ;;
LinuxRealVm)
    # The packed Linux folder starts the sample on the real VM, with both jars on the class path.
    pack --name acme --main-class movra.example.ShowLaunch --jar "$sample_jar" --jar "$library_jar" ||
        fail "the packer failed"
    "$work/out/acme/acme" one >"$work/run.txt" 2>&1 || fail "the packed program failed"
    grep -qxF "  [0] one" "$work/run.txt" || fail "no argument shown"
    grep -qF "java.class.path = $work/out/acme/lib/commons-lang3.jar:$work/out/acme/lib/movra-sample.jar" \
        "$work/run.txt" || fail "class path"
    ;;
LinuxBundledRuntime)
    # A runtime made by the JDK's jlink is bundled as jre/ and is the one the packed program runs on.
    pack --name acme --main-class movra.example.ShowLaunch --jar "$sample_jar" --jlink "$jdk" --modules java.base ||
        fail "the packer failed"
    [ -x "$work/out/acme/jre/bin/java" ] || fail "no bundled runtime"
    "$work/out/acme/acme" >"$work/run.txt" 2>&1 || fail "the packed program failed"
    grep -qE "^Java .* from $work/out/acme/jre\$" "$work/run.txt" || fail "not started on the bundled runtime"
    ;;
*) fail "unknown case" ;;
esac
echo "ok ($case_name)"
