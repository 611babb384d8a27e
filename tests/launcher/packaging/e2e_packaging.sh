#!/bin/bash
# End-to-end cases of shipping: the release package made by CPack from the build, and the packer making an app's
# folder from the real launcher. Windows cases run the packed programs under Wine (the test VM library stands in
# for a Java runtime); the Linux cases start the packed sample on the real VM.
#
# usage: e2e_packaging.sh CASE BUILD_DIR PACKER LAUNCHER_DIR SAMPLE_JAR VERSION WINE_RUN VERSIONINFO TEST_VM JDK_HOME
#        e2e_packaging.sh CASE BUILD_DIR PACKER LAUNCHER_DIR SAMPLE_JAR VERSION JDK_HOME        (Linux)
# MOVRA_PACK_NODE names the Node.js program that runs the packer (default: node).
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
pack() { "${MOVRA_PACK_NODE:-node}" "$packer/movra-pack.mjs" --launcher-dir "$launcher_dir" --out "$work/out" "$@" \
    >"$work/pack.txt" 2>&1; }
# Each row "expected message|arguments": the packer exits 2 with that message and leaves nothing, not even --out.
expect_refused() {
    local expected args code
    while IFS='|' read -r expected args; do
        [ -n "$expected" ] || continue
        eval "set -- $args"
        pack "$@"
        code=$?
        [ "$code" -eq 2 ] || fail "exit $code for: $args"
        grep -qF -- "$expected" "$work/pack.txt" || fail "no '$expected' for: $args ($(cat "$work/pack.txt"))"
        [ ! -e "$work/out" ] || fail "something was made for: $args: $(find "$work/out")"
    done
}
# Every file, folder and link of the folder $1 is in the zip $2 below $3/, links as links ("l" in the listing)
# exactly when keep_links is yes, and nothing else is.
expect_zip_is_folder() {
    local folder=$1 zip=$2 top=$3 keep_links=$4
    (cd "$folder" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | sort) \
        >"$work/folder-list.txt"
    unzip -Z1 "$zip" | sed "s|^$top/||" | grep -v '^$' | sort >"$work/zip-list.txt"
    diff "$work/folder-list.txt" "$work/zip-list.txt" >"$work/zip-diff.txt" || fail "the zip is not the folder"
    links_in_folder=$(find "$folder" -type l | wc -l)
    links_in_zip=$(unzip -Z "$zip" | grep -c '^l')
    if [ "$keep_links" = yes ]; then
        [ "$links_in_zip" -eq "$links_in_folder" ] && [ "$links_in_zip" -gt 0 ] ||
            fail "$links_in_zip links in the zip, $links_in_folder in the folder"
    else
        [ "$links_in_folder" -eq 0 ] && [ "$links_in_zip" -eq 0 ] ||
            fail "links where none belong: $links_in_folder in the folder, $links_in_zip in the zip"
    fi
}
# A small runtime with the links runtimes have: legal/ files linking to java.base's (relative, inside), a linked
# folder, and lib/security/cacerts linking out of the runtime as Debian's does. $1: the folder, $2: the VM
# library's place in it, $3: the file to copy there.
make_linked_runtime() {
    local home=$1
    mkdir -p "$home/$(dirname "$2")" "$home/legal/java.base" "$home/legal/java.sql" "$home/lib/security" \
        "$work/system" "$home/conf/sub"
    cp "$3" "$home/$2"
    echo "the licence" >"$home/legal/java.base/LICENSE"
    ln -s ../java.base/LICENSE "$home/legal/java.sql/LICENSE"
    ln -s java.base "$home/legal/java.xml"
    echo "certificates" >"$work/system/cacerts"
    ln -s "$work/system/cacerts" "$home/lib/security/cacerts"
    echo "a setting" >"$home/conf/sub/net.properties"
    ln -s ../../../system "$home/conf/sub/system"
}

if [ -n "${7:-}" ] && [ -x "${7:-}" ] && [ -n "${8:-}" ]; then
    wine_run=$7 versioninfo=$8 test_vm=$9 jdk=${10}
    # The Windows form of a path of this machine (Wine's drive Z: is the root).
    win() { printf 'Z:%s' "$1" | tr / '\\'; }
    # The packer takes the launcher as the package ships it: without a symbol table.
    mkdir -p "$work/launcher"
    for program in "$launcher_dir"/Movra*.exe; do
        x86_64-w64-mingw32-strip -o "$work/launcher/$(basename "$program")" "$program" || fail "cannot strip $program"
    done
    launcher_dir=$work/launcher
    make_icon() { python3 "$(dirname "$0")/make_icon.py" "$1"; }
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
        local exe=$1 record=${2:-$work/vm/jvm.dll.record}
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
    "${MOVRA_PACK_NODE:-node}" "$work/$top/packer/movra-pack.mjs" --help >"$work/help.txt" 2>&1 ||
        fail "the packaged packer does not run"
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
    # The manifest names the app, not the launcher.
    grep -a -o '<assemblyIdentity [^>]*>' "$app/Acme Tool.exe" | head -1 >"$work/identity.txt"
    grep -qF 'name="Acme.Tool" version="2.3.4.0"' "$work/identity.txt" || fail "identity $(cat "$work/identity.txt")"
    grep -a -q '<description>Acme&apos;s tool</description>' "$app/Acme Tool.exe" || fail "no app description"
    ! grep -a -q 'Movra Java launcher' "$app/Acme Tool.exe" || fail "the launcher's description is left"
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
    # Two jars in an order that is not the folder's name order, and VM options: the VM gets them as given.
    pack --name Two --main-class movra.example.ShowLaunch --jar "$sample_jar" --jar "$library_jar" \
        --lap-line "$vm_line" --jvm-option -Dsample.option=one --lap-line -Dsample.line=two ||
        fail "the packer failed"
    expect_starts_main "$work/out/Two/Two.exe"
    lib=$(win "$work/out/Two/lib" | sed 's/\\/\\x5C/g') # the record writes a backslash as \x5C
    for line in "option -Djava.class.path=$lib\\x5Cmovra-sample.jar;$lib\\x5Ccommons-lang3.jar" \
        "option -Dsample.option=one" "option -Dsample.line=two"; do
        grep -qxF "$line" "$work/vm/jvm.dll.record" || fail "no '$line' in the VM's record"
    done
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
SignedPkcs12)
    # A PKCS#12 file whose password comes from the environment or a file, and an RFC 3161 timestamp from a
    # time-stamp authority on the loopback address: OpenSSL's ts command behind a small HTTP server.
    use_test_vm
    tsa=$work/tsa
    mkdir -p "$tsa" && cd "$tsa" || fail "no $tsa"
    {
        openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Movra test CA" \
            -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign &&
        openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=Movra test TSA" &&
        openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out tsa.pem \
            -extfile <(echo "extendedKeyUsage=critical,timeStamping") &&
        openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Movra test signer" &&
        openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out signer.pem \
            -extfile <(echo "extendedKeyUsage=codeSigning") &&
        openssl pkcs12 -export -in signer.pem -inkey signer.key -certfile ca.pem -out signer.pfx \
            -passout pass:'pfx s3cret!'
    } >"$work/openssl.txt" 2>&1 || fail "no test certificates"
    cat >ts.cnf <<CNF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $tsa/serial
crypto_device = builtin
signer_cert = $tsa/tsa.pem
certs = $tsa/ca.pem
signer_key = $tsa/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
CNF
    echo 01 >serial
    # The authority: answers time-stamp queries on 127.0.0.1 until it has served four or a minute has passed.
    python3 - "$tsa" >"$work/tsa-log.txt" 2>&1 <<'PY' &
import http.server, os, subprocess, sys, time
folder = sys.argv[1]
served = [0]
class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        served[0] += 1
        length = int(self.headers.get('Content-Length', '0'))
        if not 0 < length <= 65536:
            self.send_error(413)
            return
        with open(os.path.join(folder, 'query.tsq'), 'wb') as query:
            query.write(self.rfile.read(length))
        answer = subprocess.run(['openssl', 'ts', '-reply', '-config', os.path.join(folder, 'ts.cnf'),
                                 '-queryfile', os.path.join(folder, 'query.tsq'),
                                 '-out', os.path.join(folder, 'reply.tsr')], capture_output=True, timeout=30)
        if answer.returncode != 0:
            sys.stderr.write(answer.stderr.decode())
            self.send_error(500)
            return
        body = open(os.path.join(folder, 'reply.tsr'), 'rb').read()
        self.send_response(200)
        self.send_header('Content-Type', 'application/timestamp-reply')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = http.server.HTTPServer(('127.0.0.1', 0), Authority)
server.timeout = 2
with open(os.path.join(folder, 'port.tmp'), 'w') as port:
    port.write(str(server.server_address[1]))
os.rename(os.path.join(folder, 'port.tmp'), os.path.join(folder, 'port'))
end = time.monotonic() + 60
while served[0] < 4 and time.monotonic() < end:
    server.handle_request()
PY
    tsa_pid=$!
    trap 'kill "$tsa_pid" 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 50); do [ -f "$tsa/port" ] && break; sleep 0.1; done
    [ -f "$tsa/port" ] || fail "the time-stamp authority did not start"
    tsa_url=http://127.0.0.1:$(cat "$tsa/port")/
    cd "$work" || fail "no $work"

    export MOVRA_TEST_PFX_PASSWORD='pfx s3cret!'
    pack --name Acme --main-class movra.example.ShowLaunch --jar "$sample_jar" --lap-line "$vm_line" \
        --sign-cert "$tsa/signer.pfx" --sign-password-env MOVRA_TEST_PFX_PASSWORD --sign-timestamp "$tsa_url" ||
        fail "the packer failed"
    osslsigncode verify -CAfile "$tsa/ca.pem" -TSA-CAfile "$tsa/ca.pem" -in "$work/out/Acme/Acme.exe" \
        >"$work/verify.txt" 2>&1 || fail "osslsigncode does not accept the signature"
    grep -q 'Timestamp Server Signature verification: ok' "$work/verify.txt" || fail "no verified timestamp"
    # The signature holds the token of the loopback authority's reply, byte for byte (what osslsigncode prints
    # of the timestamp differs between its versions).
    osslsigncode extract-signature -in "$work/out/Acme/Acme.exe" -out "$work/signature.der" >/dev/null 2>&1 ||
        fail "no signature to extract"
    openssl ts -reply -in "$tsa/reply.tsr" -token_out -out "$work/token.der" 2>/dev/null || fail "no token in the reply"
    python3 -c 'import sys; sys.exit(open(sys.argv[2], "rb").read() not in open(sys.argv[1], "rb").read())' \
        "$work/signature.der" "$work/token.der" || fail "not the loopback authority's timestamp"
    expect_starts_main "$work/out/Acme/Acme.exe"

    # The password from a file, its line end not counted; no timestamp asked for, none given.
    echo 'pfx s3cret!' >"$work/password.txt"
    pack --name Other --main-class movra.example.ShowLaunch --jar "$sample_jar" \
        --sign-cert "$tsa/signer.pfx" --sign-password-file "$work/password.txt" || fail "the packer failed"
    osslsigncode verify -CAfile "$tsa/ca.pem" -in "$work/out/Other/Other.exe" >"$work/verify.txt" 2>&1 ||
        fail "osslsigncode does not accept the signature made with the password file"
    ! grep -q 'Timestamp time' "$work/verify.txt" || fail "a timestamp no one asked for"

    # A wrong password: the run fails, says so without the password, and leaves nothing.
    export MOVRA_TEST_PFX_PASSWORD='wrong s3cret'
    pack --out "$work/failed" --name Acme --main-class movra.example.ShowLaunch --jar "$sample_jar" \
        --sign-cert "$tsa/signer.pfx" --sign-password-env MOVRA_TEST_PFX_PASSWORD
    code=$?
    [ "$code" -eq 1 ] || fail "exit $code with a wrong password"
    grep -qF "could not sign" "$work/pack.txt" || fail "no message for a wrong password"
    ! grep -qF 's3cret' "$work/pack.txt" || fail "the password is printed"
    [ ! -e "$work/failed" ] || fail "a failed signing left $(find "$work/failed")"
    ;;
WindowsRefusals)
    # What the Windows launcher cannot use: a cut icon, a runtime of another platform or none, signing input
    # that cannot work. Exit 2, a message naming both platforms where there are two, and nothing made.
    make_icon "$work/good.ico"
    head -c 2000 "$work/good.ico" >"$work/truncated.ico"
    head -c 30 "$work/good.ico" >"$work/short.ico"
    printf 'GIF89a' >"$work/not.ico"
    mkdir -p "$work/novm/bin" && : >"$work/some.pfx"
    args="--name A --main-class a.B --jar \"$sample_jar\""
    expect_refused <<ROWS
the icon $work/truncated.ico is not a usable .ico file: image 2 of 3 is not all in the file|$args --icon "$work/truncated.ico"
the icon $work/short.ico is not a usable .ico file: it ends inside its list of 3 images|$args --icon "$work/short.ico"
is not a usable .ico file: it does not begin with an icon header|$args --icon "$work/not.ico"
--runtime $jdk is a Linux x86-64 runtime (lib/server/libjvm.so), but the launcher is Windows x64|$args --runtime "$jdk"
the runtime jlink made from --jlink $jdk is a Linux x86-64 runtime (lib/server/libjvm.so), but the launcher is Windows x64|$args --jlink "$jdk"
--runtime $work/novm holds no Java VM (no bin/server/jvm.dll, no lib/server/libjvm.so), so the Windows x64 launcher cannot start it|$args --runtime "$work/novm"
--sign-key does not go with the PKCS#12 file|$args --sign-cert "$work/some.pfx" --sign-key k.pem
--sign-password-env MOVRA_TEST_UNSET: that environment variable is not set|$args --sign-cert "$work/some.pfx" --sign-password-env MOVRA_TEST_UNSET
--sign-password-file $work/missing.txt cannot be read|$args --sign-cert "$work/some.pfx" --sign-password-file "$work/missing.txt"
ROWS
    ;;
WindowsRuntimeLinks)
    # A runtime folder with links, for a Windows app: each link becomes a copy of what it names, in the folder
    # and in the zip, and the packed exe starts on the bundled runtime's VM library.
    make_linked_runtime "$work/runtime" bin/server/jvm.dll "$test_vm"
    pack --name Acme --main-class movra.example.ShowLaunch --jar "$sample_jar" --runtime "$work/runtime" ||
        fail "the packer failed"
    diff -r "$work/runtime" "$work/out/Acme/jre" >"$work/runtime-diff.txt" || fail "the bundled runtime differs"
    expect_zip_is_folder "$work/out/Acme" "$work/out/Acme.zip" Acme no
    [ "$(unzip -p "$work/out/Acme.zip" Acme/jre/legal/java.sql/LICENSE)" = "the licence" ] || fail "legal link"
    [ "$(unzip -p "$work/out/Acme.zip" Acme/jre/lib/security/cacerts)" = certificates ] || fail "cacerts link"
    expect_starts_main "$work/out/Acme/Acme.exe" "$work/out/Acme/jre/bin/server/jvm.dll.record"
    ;;
UsageErrors)
    # Bad input: exit 2, a message naming what is wrong, and nothing made.
    mkdir -p "$work/dangling/lib/server"
    cp "$jdk/lib/server/libjvm.so" "$work/dangling/lib/server/"
    ln -s "$work/gone/src.zip" "$work/dangling/lib/src.zip"
    : >"$work/a-file"
    expect_refused <<ROWS
--main-class is required|--name A --jar "$sample_jar"
at least one --jar is required|--name A --main-class a.B
cannot be a file name: Windows refuses "/" in one|--name ../A --main-class a.B --jar "$sample_jar"
--name "A<b>" cannot be a file name: Windows refuses "<" in one|--name "A<b>" --main-class a.B --jar "$sample_jar"
cannot be a file name: Windows refuses the control character U+0009 in one|--name $'A\tb' --main-class a.B --jar "$sample_jar"
--name ".A" cannot be a file name: it begins with "."|--name .A --main-class a.B --jar "$sample_jar"
Windows keeps it for a device|--name CON --main-class a.B --jar "$sample_jar"
Windows keeps it for a device|--name lpt1.txt --main-class a.B --jar "$sample_jar"
Windows drops a trailing dot or blank|--name "Tool." --main-class a.B --jar "$sample_jar"
Windows drops a trailing dot or blank|--name "Tool " --main-class a.B --jar "$sample_jar"
"a.Main;x" is not a Java class name|--name A --main-class "a.Main;x" --jar "$sample_jar"
"1a.B" is not a Java class name|--name A --main-class 1a.B --jar "$sample_jar"
is not 1 to 4 numbers|--name A --main-class a.B --jar "$sample_jar" --version 1.2.x
is not 1 to 4 numbers|--name A --main-class a.B --jar "$sample_jar" --version 70000
$work/missing.jar is not a file|--name A --main-class a.B --jar "$work/missing.jar"
--sign-cert and --sign-key go together|--name A --main-class a.B --jar "$sample_jar" --sign-cert x.pem
--sign-password is not taken|--name A --main-class a.B --jar "$sample_jar" --sign-cert x.pem --sign-key k.pem --sign-password secret
--sign-timestamp goes with --sign-cert|--name A --main-class a.B --jar "$sample_jar" --sign-timestamp http://127.0.0.1:9/
two jars named movra-sample.jar|--name A --main-class a.B --jar "$sample_jar" --jar "$sample_jar"
"Xmx512m" does not begin with "-"|--name A --main-class a.B --jar "$sample_jar" --jvm-option Xmx512m
holds a line break|--name A --main-class a.B --jar "$sample_jar" --jvm-option $'-Da=1\nmovra.main.class=x.Y'
ends with ^|--name A --main-class a.B --jar "$sample_jar" --jvm-option -Da=b^
"17x" is not a Java version|--name A --main-class a.B --jar "$sample_jar" --min-java-version 17x
"ftp://example.com/" is not an http:// or https:// address|--name A --main-class a.B --jar "$sample_jar" --java-download-url ftp://example.com/
is not a PNG, GIF or JPEG image|--name A --main-class a.B --jar "$sample_jar" --splash "$work/splash.bmp"
--add $work/missing is neither a file nor a folder|--name A --main-class a.B --jar "$sample_jar" --add "$work/missing"
holds the jars' folder under the name lib|--name A --main-class a.B --jar "$sample_jar" --add "$work/lib"
--runtime $work/dangling/lib holds no Java VM (no bin/server/jvm.dll, no lib/server/libjvm.so)|--name A --main-class a.B --jar "$sample_jar" --runtime "$work/dangling/lib"
A/jre/lib/src.zip is a link to $work/gone/src.zip, which does not exist|--name A --main-class a.B --jar "$sample_jar" --runtime "$work/dangling"
--jmods goes with --jlink|--name A --main-class a.B --jar "$sample_jar" --jmods "$work"
holds the --out folder|--name A --main-class a.B --jar "$sample_jar" --add "$work"
--out $work/a-file/out: $work/a-file is not a folder|--name A --main-class a.B --jar "$sample_jar" --out "$work/a-file/out"
ROWS
    # An existing zip is refused as an existing folder is, and kept as it was.
    mkdir -p "$work/out" && echo "an older zip" >"$work/out/A.zip"
    pack --name A --main-class a.B --jar "$sample_jar"
    code=$?
    [ "$code" -eq 2 ] || fail "exit $code for an existing zip"
    grep -qF "$work/out/A.zip exists already" "$work/pack.txt" || fail "no message for an existing zip"
    [ "$(ls -A "$work/out")" = A.zip ] && [ "$(cat "$work/out/A.zip")" = "an older zip" ] ||
        fail "the existing zip was touched: $(ls -A "$work/out")"
    ;;
LinuxRealVm)
    # The packed Linux folder starts the sample on the real VM, the jars on the class path in the order given:
    # the lib folder key where the launcher's own order (by name) is that order, the class path option elsewhere.
    pack --name acme --main-class movra.example.ShowLaunch --jar "$sample_jar" --jar "$library_jar" ||
        fail "the packer failed"
    "$work/out/acme/acme" one >"$work/run.txt" 2>&1 || fail "the packed program failed"
    grep -qxF "  [0] one" "$work/run.txt" || fail "no argument shown"
    grep -qxF "  java.class.path = $work/out/acme/lib/movra-sample.jar:$work/out/acme/lib/commons-lang3.jar" \
        "$work/run.txt" || fail "class path not in the order of --jar"
    pack --name named --main-class movra.example.ShowLaunch --jar "$library_jar" --jar "$sample_jar" ||
        fail "the packer failed"
    grep -qxF 'movra.classpath.jars.dir=${SELF_HOME}/lib' "$work/out/named/named.lap" || fail "no lib folder key"
    "$work/out/named/named" >"$work/run.txt" 2>&1 || fail "the packed program failed"
    grep -qxF "  java.class.path = $work/out/named/lib/commons-lang3.jar:$work/out/named/lib/movra-sample.jar" \
        "$work/run.txt" || fail "class path in name order"
    ;;
LapOptions)
    # Each option writes the key it stands for; the splash image and the extra files are copied into the app;
    # a value option takes a value that begins with "-" after a blank as well as after "=".
    printf '\x89PNG\r\n\x1a\n' >"$work/splash.png"
    echo "read me" >"$work/README.txt"
    mkdir -p "$work/conf/sub" && echo "x=1" >"$work/conf/sub/app.properties"
    pack --name acme --main-class movra.example.ShowLaunch --jar "$sample_jar" --jar "$library_jar" \
        --min-java-version 11 --max-java-version 21.0.99 --java-download-url 'https://adoptium.net/?v=17' \
        --jvm-option -Dsample.option=one --jvm-option=-Dsample.equals=two --lap-line -Dsample.line=three \
        --lap-line=-Xss2m --splash "$work/splash.png" --add "$work/README.txt" --add "$work/conf" ||
        fail "the packer failed"
    cat >"$work/expected.lap" <<'LAP'
# Settings of acme, made by movra-pack.
movra.main.class=movra.example.ShowLaunch
-Djava.class.path=^
${SELF_HOME}/lib/movra-sample.jar:^
${SELF_HOME}/lib/commons-lang3.jar
movra.min.java.version=11
movra.max.java.version=21.0.99
movra.java.download.url=https://adoptium.net/?v=17
movra.splash=${SELF_HOME}/splash.png
-Dsample.option=one
-Dsample.equals=two
-Dsample.line=three
-Xss2m
LAP
    diff "$work/expected.lap" "$work/out/acme/acme.lap" >"$work/lap-diff.txt" || fail "the .lap"
    cmp -s "$work/splash.png" "$work/out/acme/splash.png" || fail "no splash image in the app"
    diff -r "$work/conf" "$work/out/acme/conf" >/dev/null && cmp -s "$work/README.txt" "$work/out/acme/README.txt" ||
        fail "the extra files"
    expect_zip_is_folder "$work/out/acme" "$work/out/acme.zip" acme no-links
    "$work/out/acme/acme" >"$work/run.txt" 2>&1 || fail "the packed program failed"
    for line in "  sample.equals = two" "  sample.line = three" "  sample.option = one" \
        "  java.class.path = $work/out/acme/lib/movra-sample.jar:$work/out/acme/lib/commons-lang3.jar"; do
        grep -qxF "$line" "$work/run.txt" || fail "no '$line' from the packed program"
    done
    ;;
LinuxBundledRuntime)
    # A runtime made by the JDK's jlink is bundled as jre/ and is the one the packed program runs on; its legal/
    # links are links in the zip too, and the program runs from the unpacked zip.
    pack --name acme --main-class movra.example.ShowLaunch --jar "$sample_jar" --jlink "$jdk" \
        --modules java.base,java.sql || fail "the packer failed"
    [ -x "$work/out/acme/jre/bin/java" ] || fail "no bundled runtime"
    "$work/out/acme/acme" >"$work/run.txt" 2>&1 || fail "the packed program failed"
    grep -qE "^Java .* from $work/out/acme/jre\$" "$work/run.txt" || fail "not started on the bundled runtime"
    expect_zip_is_folder "$work/out/acme" "$work/out/acme.zip" acme yes
    mkdir "$work/unpacked" && (cd "$work/unpacked" && unzip -q "$work/out/acme.zip") || fail "unzip"
    diff -r "$work/out/acme" "$work/unpacked/acme" >"$work/unpacked-diff.txt" || fail "the unpacked zip differs"
    "$work/unpacked/acme/acme" >"$work/run.txt" 2>&1 || fail "the unpacked program failed"
    grep -qE "^Java .* from $work/unpacked/acme/jre\$" "$work/run.txt" || fail "not started on the unpacked runtime"
    ;;
LinuxRuntimeLinks)
    # A runtime folder's links: those inside it stay links, those leading out of it (Debian's cacerts) become
    # copies of what they name; every file is in the folder and the zip.
    make_linked_runtime "$work/runtime" lib/server/libjvm.so "$jdk/lib/server/libjvm.so"
    pack --name acme --main-class movra.example.ShowLaunch --jar "$sample_jar" --runtime "$work/runtime" ||
        fail "the packer failed"
    jre=$work/out/acme/jre
    [ -f "$jre/lib/security/cacerts" ] && [ ! -L "$jre/lib/security/cacerts" ] || fail "cacerts is not a copy"
    [ -d "$jre/conf/sub/system" ] && [ ! -L "$jre/conf/sub/system" ] || fail "the outer folder is not a copy"
    [ "$(readlink "$jre/legal/java.sql/LICENSE")" = ../java.base/LICENSE ] || fail "an inner link is not kept"
    [ "$(readlink "$jre/legal/java.xml")" = java.base ] || fail "an inner folder link is not kept"
    diff -r "$work/runtime" "$jre" >"$work/runtime-diff.txt" || fail "the bundled runtime differs"
    expect_zip_is_folder "$work/out/acme" "$work/out/acme.zip" acme yes
    unzip -p "$work/out/acme.zip" acme/jre/lib/security/cacerts | grep -qx certificates || fail "cacerts in the zip"
    ;;
*) fail "unknown case" ;;
esac
echo "ok ($case_name)"
