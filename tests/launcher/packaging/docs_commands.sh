#!/bin/bash
# Every command block of docs/packaging.md, run as written and in order on a fresh set-up: a new home folder (so a
# new Wine folder ~/.wine) and a project folder holding only what a user has there: the release package made from
# this build, the app's jars, an icon, a code-signing certificate and a vendor's Windows Java zips. Each block must
# succeed, and what it makes is checked. No Windows Java can be had here, so the Java zips are stand-ins: a JRE
# whose VM is the test VM library (which records the main class it is asked to call), and a JDK whose module files
# are this machine's JDK modules made for Windows, its java.base holding that VM.
#
# usage: docs_commands.sh DOC BUILD_DIR TEST_VM JDK_HOME
set -u
doc=$1 build=$2 test_vm=$3 jdk=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/movra-docs-XXXXXX) || exit 1
export HOME=$work/home WINEDEBUG=-all LC_ALL=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WINEPREFIX
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*.txt; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
    exit 1
}
project=$work/project
mkdir -p "$HOME" "$project/build" "$project/lib" "$work/src/com/acme"

# The release package, as its download gives it.
(cd "$build" && cpack -B "$work/packages" >"$work/cpack.txt" 2>&1) || fail "cpack failed"
cp "$work"/packages/movra-*-windows-x64.zip "$project/" || fail "no package"
rm -f "$work/cpack.txt"

# The app: com.acme.Main, which uses a library jar; its icon; a self-signed certificate as a PKCS#12 file.
cat >"$work/src/com/acme/Main.java" <<'JAVA'
package com.acme;
public class Main {
    public static void main(String[] args) {
        System.out.println(org.apache.commons.lang3.StringUtils.capitalize("acme"));
    }
}
JAVA
cp /usr/share/java/commons-lang3.jar "$project/lib/"
{
    "$jdk/bin/javac" -cp "$project/lib/commons-lang3.jar" -d "$work/classes" "$work/src/com/acme/Main.java" &&
        "$jdk/bin/jar" cf "$project/build/acme.jar" -C "$work/classes" . &&
        python3 "$here/make_icon.py" "$project/acme.ico" &&
        openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/acme-key.pem" -out "$work/acme-cert.pem" -days 2 \
            -subj "/CN=Acme Ltd" -addext extendedKeyUsage=codeSigning &&
        openssl pkcs12 -export -in "$work/acme-cert.pem" -inkey "$work/acme-key.pem" -out "$project/acme.pfx" \
            -passout 'pass:the pfx password'
} >"$work/inputs.txt" 2>&1 || fail "cannot make the app's files"
rm -f "$work/inputs.txt"

# The blocks: fenced "sh" blocks are commands, "text" blocks are not; any other fence is an error, so that no
# command escapes this test.
python3 - "$doc" "$work/blocks" <<'PY' || fail "cannot read the blocks of $doc"
import os, re, sys
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
os.makedirs(sys.argv[2])
count = 0
i = 0
while i < len(lines):
    fence = re.match(r'^( *)```(.*)$', lines[i])
    i += 1
    if not fence:
        continue
    indent, kind = len(fence.group(1)), fence.group(2).strip()
    if kind not in ('sh', 'text'):
        sys.exit(f'line {i}: a block that is neither sh nor text: "```{kind}"')
    body = []
    while not re.match(r'^ *```$', lines[i]):
        body.append(lines[i][indent:])
        i += 1
    i += 1
    if kind == 'sh':
        count += 1
        with open(os.path.join(sys.argv[2], f'{count:02d}.sh'), 'w', encoding='utf-8') as out:
            out.write('\n'.join(body) + '\n')
PY

# The vendor's zips. The JRE: a release file and the VM library where a Windows runtime has them.
version=$("$jdk/bin/jmod" describe "$jdk/jmods/java.base.jmod" | sed -n '1s/^java\.base@//p')
jre=$work/zips/jdk-17.0.15+6-jre
mkdir -p "$jre/bin/server"
cp "$test_vm" "$jre/bin/server/jvm.dll"
echo "JAVA_VERSION=\"$version\"" >"$jre/release"
(cd "$work/zips" && zip -qr "$project/OpenJDK17U-jre_x64_windows_hotspot_17.0.15_6.zip" jdk-17.0.15+6-jre) ||
    fail "cannot make the JRE zip"
# The JDK: the modules the blocks' --modules name, with those they require, each made again for Windows from
# this JDK's module file (classes, configuration, legal notices); java.base holds the VM library as its native
# part, and the hashes of the other modules made here.
windows_jdk=$work/zips/jdk-17.0.15+6
mkdir -p "$windows_jdk/jmods" "$work/natives/server"
cp "$test_vm" "$work/natives/server/jvm.dll"
cp "$jre/release" "$windows_jdk/release"
declare -A wanted=()
pending=$(cat "$work"/blocks/*.sh | grep -o -- '--modules [a-z.,]*' | sed 's/^--modules //' | tr ',' '\n' | sort -u)
while [ -n "$pending" ]; do
    next=
    for module in $pending; do
        [ -n "${wanted[$module]:-}" ] && continue
        wanted[$module]=1
        next+=" $("$jdk/bin/java" --describe-module "$module" | sed -n 's/^requires \([a-z.]*\).*/\1/p' |
            grep -v '^java\.base$' | tr '\n' ' ')"
    done
    pending=$next
done
made_for_windows() {
    local module=$1
    shift
    rm -rf "$work/module"
    "$jdk/bin/jmod" extract --dir "$work/module" "$jdk/jmods/$module.jmod" &&
        "$jdk/bin/jmod" create --class-path "$work/module/classes" --target-platform windows-amd64 \
            --module-version "$version" "$@" "$windows_jdk/jmods/$module.jmod"
}
for module in "${!wanted[@]}"; do
    [ "$module" = java.base ] || made_for_windows "$module" >>"$work/jmods.txt" 2>&1 || fail "cannot make $module.jmod"
done
made_for_windows java.base --libs "$work/natives" --config "$work/module/conf" --legal-notices "$work/module/legal" \
    --module-path "$windows_jdk/jmods" --hash-modules '.*' >>"$work/jmods.txt" 2>&1 || fail "cannot make java.base.jmod"
(cd "$work/zips" && zip -qr "$project/OpenJDK17U-jdk_x64_windows_hotspot_17.0.15_6.zip" jdk-17.0.15+6) ||
    fail "cannot make the JDK zip"
rm -rf "$work/zips" "$work/natives" "$work/module" "$work/jmods.txt"


record="$HOME/.wine/drive_c/Program Files/Eclipse Adoptium/jdk-17.0.15+6-jre/bin/server/jvm.dll.record"
# The class path option the VM was last given, folders written with "\" (the record shows "\" as \x5C).
last_class_path() { grep '^option -Djava.class.path=' "$record" 2>/dev/null | tail -1 | sed 's/\\x5C/\\/g'; }
main_calls() { grep -c '^CallStaticVoidMethod com/acme/Main' "$record" 2>/dev/null; }
ran=0
for block in "$work"/blocks/*.sh; do
    text=$(cat "$block")
    calls_before=$(main_calls)
    (cd "$project" && bash -e -o pipefail "$block") >"$work/output.txt" 2>&1 ||
        fail "this block of $doc failed:"$'\n'"$text"
    output=$(cat "$work/output.txt")
    where="after the block"$'\n'"$text"$'\n'"($output)"
    case $text in
    *"mv movra-"*)
        [ -f "$project/movra/packer/movra-pack.mjs" ] || fail "no movra/packer/movra-pack.mjs $where" ;;
    *"--help"*)
        grep -q '^usage: movra-pack' <<<"$output" || fail "no usage $where" ;;
    *"wine dist/Acme/Acme.exe"*)
        [ "$(main_calls)" = $((calls_before + 1)) ] || fail "main was not called $where"
        last_class_path | grep -qF 'dist\Acme\lib\acme.jar;' || fail "not the packed app's class path $where" ;;
    *"--runtime ~/windows-jre"*)
        cmp -s "$project/dist-jre/Acme/jre/bin/server/jvm.dll" "$test_vm" || fail "no bundled runtime $where" ;;
    *"--jmods"*)
        cmp -s "$project/dist-jlink/Acme/jre/bin/server/jvm.dll" "$test_vm" || fail "no runtime made by jlink $where"
        grep -q 'java.desktop' "$project/dist-jlink/Acme/jre/release" || fail "the runtime lacks java.desktop $where" ;;
    *"--sign-password-env"*)
        grep -qxF "Signing dist-signed/Acme/Acme.exe" <<<"$output" || fail "no signing said $where"
        osslsigncode verify -CAfile "$work/acme-cert.pem" -in "$project/dist-signed/Acme/Acme.exe" \
            >"$work/verify.txt" 2>&1 || fail "the signature does not verify $where"
        rm -f "$work/verify.txt" ;;
    *"--msi"*)
        [ -f "$project/dist-msi/Acme Tool.msi" ] || fail "no installer $where" ;;
    *"msiinfo export"*)
        grep -q '^UpgradeCode' <<<"$output" || fail "no upgrade code $where" ;;
    *"msiexec /x"*)
        [ "$(main_calls)" = $((calls_before + 1)) ] || fail "the installed app did not start $where"
        last_class_path | grep -qF 'C:\Program Files\Acme\Acme Tool\lib\acme.jar' ||
            fail "not the installed app's class path $where"
        [ ! -e "$HOME/.wine/drive_c/Program Files/Acme" ] || fail "the uninstall left Program Files/Acme $where" ;;
    esac
    ran=$((ran + 1))
done
for made in dist/Acme/Acme.exe dist/Acme.zip; do
    [ -f "$project/$made" ] || fail "the five steps did not make $made"
done
echo "ok: $ran command blocks of $doc"
