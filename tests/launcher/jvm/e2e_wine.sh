#!/bin/bash
# One end-to-end case of the JVM selection under Wine: registry entries written to the test prefix's real
# registry, Java homes with jvm.dll files in a real folder, and the selection of the Windows build run against
# them. Usage: e2e_wine.sh CASE WINE_RUN PRINT_JVM_CHOICE_EXE LAUNCHER_EXE CONSOLE_LAUNCHER_EXE
set -u -o pipefail
case_name=$1 wine_run=$2 printer=$3 launcher=$4 console=$5
messagebox=$(dirname "$0")/../config/messagebox.sh
work=$(mktemp -d)
javasoft='HKLM\SOFTWARE\JavaSoft'
# The other vendors' keys the cases write (never a whole key of Wine's own, such as SOFTWARE\Microsoft).
vendor_keys=('HKLM\SOFTWARE\Eclipse Adoptium' 'HKLM\SOFTWARE\Azul Systems' 'HKLM\SOFTWARE\Microsoft\JDK'
    'HKCU\SOFTWARE\Eclipse Adoptium')
# A folder install in the prefix's real Program Files, removed at the end.
folder_install=

clean_up() {
    for key in "$javasoft" "${vendor_keys[@]}"; do
        "$wine_run" reg delete "$key" /f >/dev/null 2>&1
    done
    [ -n "$folder_install" ] && rm -rf "$folder_install"
    rm -rf "$work"
}
trap clean_up EXIT

fail() {
    echo "FAIL ($case_name): $*" >&2
    exit 1
}

# The Windows form of a path below $work.
win() { local p="Z:$work/$1"; echo "${p//\//\\}"; }

# Creates jvm.dll in each folder given below $work ("jre7/bin/client" ...).
add_vms() {
    for folder in "$@"; do
        mkdir -p "$work/$folder"
        echo x >"$work/$folder/jvm.dll"
    done
}

# Registers versions: lines of "KEY|VERSION|HOME" (HOME below $work), imported in one go.
register() {
    {
        printf 'Windows Registry Editor Version 5.00\r\n'
        while IFS='|' read -r key version home; do
            printf '\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\%s\\%s]\r\n"JavaHome"="%s"\r\n' \
                "$key" "$version" "$(win "$home" | sed 's/\\/\\\\/g')"
        done
    } >"$work/entries.reg"
    "$wine_run" reg import "$(win entries.reg)" >/dev/null 2>&1 || fail "reg import failed"
}

# The record a registry candidate of home H (below $work) gives: expect_record H BUNDLE TYPE COMPARABLE VERSION
# JRE_SUBPATH, then the printer's settings.
expect_record() {
    local home=$1 bundle=$2 type=$3 comparable=$4 version=$5 jre=$6
    shift 6
    local out expected
    out=$("$wine_run" "$printer" "$@" | tr -d '\r') || fail "the selection failed: $out"
    expected="m_jvmPath=$(win "$home/$jre/$type/jvm.dll"),m_javaBundle=$bundle,m_binJvmDir=$type"
    expected+=",m_comparableVersion=$comparable,m_javaHomePath=$(win "$home"),m_version=$version"
    expected+=",m_jrePath=$(win "$home/$jre")\\,m_acceptable=true"
    [ "$out" = "$expected" ] || fail "with $*: chose $out; expected $expected"
}

# Writes a release file with JAVA_VERSION into the home below $work.
add_release() { # HOME VERSION
    printf 'IMPLEMENTOR="x"\r\nJAVA_VERSION="%s"\r\n' "$2" >"$work/$1/release"
}

# Registers an installation as the MSI installers of Adoptium and Microsoft do, its Path with a final "\".
register_msi() { # ROOT_AND_KEY VERSION HOME
    "$wine_run" reg add "$1\\$2\\hotspot\\MSI" /v Path /t REG_SZ /d "$(win "$3")\\" /f >"$work/reg.txt" 2>&1 ||
        fail "reg add $1 failed: $(cat "$work/reg.txt")"
}

register_vendors() {
    add_vms temurin-17/bin/server zulu-11/bin/server ms-21/bin/server
    add_release zulu-11 11.0.21
    echo x >"$work/zulu-11/bin/javac.exe"
    register_msi 'HKLM\SOFTWARE\Eclipse Adoptium\JDK' 17.0.9.9 temurin-17
    "$wine_run" reg add 'HKLM\SOFTWARE\Azul Systems\Zulu\zulu-11' /v InstallationPath /t REG_SZ \
        /d "$(win zulu-11)" /f >/dev/null 2>&1 || fail "reg add Zulu failed"
    register_msi 'HKLM\SOFTWARE\Microsoft\JDK' 21.0.1.12 ms-21
}

# Runs the real launcher as Tool.exe with the .lap lines given, through the message box trace into $work/box.
run_tool() {
    cp "$launcher" "$work/Tool.exe"
    printf '%s\r\n' "$@" >"$work/Tool.lap"
    bash "$messagebox" "$wine_run" "$work/Tool.exe" >"$work/box" 2>/dev/null
}

expect_report() { # TEXT, then the printer's settings
    local text=$1 out code
    shift
    out=$("$wine_run" "$printer" "$@" | tr -d '\r')
    code=$?
    [ "$code" -eq 1 ] || fail "with $*: exit code $code ($out)"
    [ "$out" = "REPORT: $text" ] || fail "with $*: reported $out; expected $text"
}

"$wine_run" reg delete "$javasoft" /f >/dev/null 2>&1

case $case_name in
WorkedExample)
    add_vms jdk7/jre/bin/client jdk7/jre/bin/server jre7/bin/client jre6/bin/client
    register <<'END'
Java Development Kit|1.7.0_45|jdk7
Java Runtime Environment|1.7.0_45|jre7
Java Runtime Environment|1.6.0_45|jre6
END
    expect_record jre7 jre client 001.007.000.045.B2.D2. 1.7.0_45 bin
    expect_record jdk7 sdk server 001.007.000.045.D2.B1. 1.7.0_45 jre/bin bin.jvm.dir=prefer_server
    expect_record jre7 jre client 001.007.000.045.B2.D1. 1.7.0_45 bin bin.jvm.dir=prefer_server \
        java.bundle=prefer_jre
    expect_record jre6 jre client 001.006.000.045.B2.D2. 1.6.0_45 bin max.java.version=1.6.0_45
    expect_report "Error in Java launcher. No acceptable JVMs were found." min.java.version=1.7 \
        max.java.version=1.7.0_40
    expect_report "Error in Java launcher. Desired Java bundle settings are not correct." java.bundle=jdk
    # A custom Java home decides even when the registry holds suitable VMs.
    expect_report "Error in Java launcher. The server JVM could not be found for Java home: $(win jre7)" \
        "java.home.path=$(win jre7)" bin.jvm.dir=require_server
    ;;
CurrentReleases)
    add_vms jdk-17/bin/server jre-11/bin/server jre8/bin/client jre8/bin/server jdk-21/jre/bin/server
    register <<'END'
Java Runtime Environment|1.8.0_301|jre8
JDK|17.0.2|jdk-17
JDK|21|jdk-21
JRE|11.0.1|jre-11
END
    # jdk-21 keeps no VM where its key's layout puts it and is dropped.
    expect_record jdk-17 sdk server 017.000.002.000.B1.D1. 17.0.2 bin
    expect_record jre-11 jre server 011.000.001.000.B3.D1. 11.0.1 bin java.bundle=require_jre
    expect_record jre8 jre client 001.008.000.301.B2.D2. 1.8.0_301 bin max.java.version=1.8.0_301
    expect_record jre8 jre server 001.008.000.301.D3.B2. 1.8.0_301 bin max.java.version=1.8.0_301 \
        bin.jvm.dir=require_server
    ;;
NoKeys)
    expect_report "Error in Java launcher. No acceptable JVMs were found."
    add_vms custom/bin/server
    out=$("$wine_run" "$printer" "jvm.path=$(win custom/bin/server/jvm.dll)" | tr -d '\r')
    [ "$out" = "m_jvmPath=$(win custom/bin/server/jvm.dll),m_javaBundle=,m_binJvmDir=,m_comparableVersion=,m_javaHomePath=,m_version=,m_jrePath=,m_acceptable=true" ] ||
        fail "custom jvm path gave $out"
    ;;
Values)
    key='HKLM\SOFTWARE\JavaSoft\JRE\1'
    long259=$(printf 'a%.0s' $(seq 259))
    "$wine_run" reg add "$key" /v V259 /t REG_SZ /d "$long259" /f >/dev/null 2>&1
    "$wine_run" reg add "$key" /v V260 /t REG_SZ /d "${long259}b" /f >/dev/null 2>&1
    "$wine_run" reg add "$key" /v Expand /t REG_EXPAND_SZ /d '%SystemRoot%\java' /f >/dev/null 2>&1
    for check in "V259|[$long259]" "V260|[]" "Expand|[%SystemRoot%\\java]" "Missing|[]"; do
        out=$("$wine_run" "$printer" --value 'SOFTWARE\JavaSoft\JRE\1' "${check%%|*}" | tr -d '\r')
        [ "$out" = "${check#*|}" ] || fail "value ${check%%|*} read as $out"
    done
    out=$("$wine_run" "$printer" --value 'SOFTWARE\JavaSoft\JRE\2' JavaHome | tr -d '\r')
    [ "$out" = "[]" ] || fail "a missing key read as $out"
    ;;
LauncherTrace)
    # The real launcher writes its choice to the debug trace before it loads the VM library (an empty file
    # here, so the start itself fails afterwards).
    add_vms jdk7/jre/bin/client jdk7/jre/bin/server jre7/bin/client jdk-17/bin/server
    register <<'END'
Java Development Kit|1.7.0_45|jdk7
Java Runtime Environment|1.7.0_45|jre7
JDK|17.0.2|jdk-17
END
    cp "$launcher" "$work/Tool.exe"
    for max in "" 1.7.0_45; do
        rm -f "$work/trace.txt"
        printf 'movra.main.class=a.B\r\nmovra.debug.file=%s\r\nmovra.max.java.version=%s\r\n' \
            "$(win trace.txt)" "$max" >"$work/Tool.lap"
        "$wine_run" "$work/Tool.exe" >/dev/null 2>&1
        [ -f "$work/trace.txt" ] || fail "no debug trace written (max $max)"
        if [ -z "$max" ]; then
            jvm="$(win jdk-17/bin/server/jvm.dll),m_javaBundle=sdk,m_binJvmDir=server"
        else
            jvm="$(win jre7/bin/client/jvm.dll),m_javaBundle=jre,m_binJvmDir=client"
        fi
        line=$(head -n 1 "$work/trace.txt" | tr -d '\r')
        expected="The chosen JVM: m_jvmPath=$jvm,"
        [ "${line:0:${#expected}}" = "$expected" ] || fail "trace line: $line; expected it to begin: $expected"
    done
    ;;
Vendors)
    # Current vendors' kits, none of them under JavaSoft: ranked by the usual rules.
    register_vendors
    expect_record ms-21 sdk server 021.000.001.012.B1.D1. 21.0.1.12 bin
    expect_record temurin-17 sdk server 017.000.009.009.B1.D1. 17.0.9.9 bin max.java.version=17.9
    expect_record zulu-11 sdk server 011.000.021.000.B1.D1. 11.0.21 bin max.java.version=16
    expect_report "Error in Java launcher. No acceptable JVMs were found." java.bundle=require_jre
    ;;
VendorNumbers)
    # Keys named by installer version, homes whose release file says which Java they are: the limits judge the
    # release file's version, and the trace shows it.
    add_vms temurin-8/jre/bin/server temurin-17/bin/server ms-21/bin/server
    for home in temurin-8 temurin-17 ms-21; do
        mkdir -p "$work/$home/bin"
        echo x >"$work/$home/bin/javac.exe"
    done
    add_release temurin-8 1.8.0_392
    add_release temurin-17 17.0.9
    add_release ms-21 21.0.1
    register_msi 'HKLM\SOFTWARE\Eclipse Adoptium\JDK' 8.0.392.8 temurin-8
    register_msi 'HKLM\SOFTWARE\Eclipse Adoptium\JDK' 17.0.9.9 temurin-17
    register_msi 'HKLM\SOFTWARE\Microsoft\JDK' 21.0.1.12 ms-21
    expect_record ms-21 sdk server 021.000.001.000.B1.D1. 21.0.1 bin
    expect_record temurin-8 sdk server 001.008.000.392.B1.D1. 1.8.0_392 jre/bin min.java.version=1.8 \
        max.java.version=1.8.0_999
    expect_record temurin-17 sdk server 017.000.009.000.B1.D1. 17.0.9 bin max.java.version=17.0.9
    run_tool "movra.main.class=a.B" "movra.debug.file=$(win trace.txt)" "movra.max.java.version=17.0.9"
    tr -d '\r' <"$work/trace.txt" | grep -a '^JVM c' >"$work/lines"
    line() { # HOME VERSION VERDICT
        printf 'JVM candidate: source=HKEY_LOCAL_MACHINE\\SOFTWARE\\%s, home=%s, version=%s, bundle=sdk, type=server: %s\n' \
            "$1" "$(win "$2")" "$3" "$4"
    }
    {
        line 'Eclipse Adoptium\JDK' temurin-17 17.0.9 accepted
        line 'Eclipse Adoptium\JDK' temurin-8 1.8.0_392 accepted
        line 'Microsoft\JDK' ms-21 21.0.1 'refused, above movra.max.java.version=17.0.9'
        printf 'JVM choice: %s (HKEY_LOCAL_MACHINE\\SOFTWARE\\Eclipse Adoptium\\JDK)\n' "$(win temurin-17/bin/server/jvm.dll)"
    } >"$work/expected"
    diff "$work/expected" "$work/lines" >&2 || fail "the trace differs"
    ;;
UserAndFolder)
    # A per-user install, then a zip install with a release file and no key in Program Files\Java.
    add_vms jre-11/bin/server
    register_msi 'HKCU\SOFTWARE\Eclipse Adoptium\JRE' 11.0.21.9 jre-11
    expect_record jre-11 jre server 011.000.021.009.B2.D1. 11.0.21.9 bin
    java_folder=$("$wine_run" winepath -u 'C:\Program Files\Java' 2>/dev/null | tr -d '\r')
    [ -n "$java_folder" ] || fail "no Program Files folder in the prefix"
    name=movra-test-$$-$RANDOM
    folder_install="$java_folder/$name"
    mkdir -p "$folder_install/bin/server"
    echo x >"$folder_install/bin/server/jvm.dll"
    echo x >"$folder_install/bin/javac.exe"
    printf 'JAVA_VERSION="22.0.1"\n' >"$folder_install/release"
    home="C:\\Program Files\\Java\\$name"
    out=$("$wine_run" "$printer" | tr -d '\r')
    expected="m_jvmPath=$home\bin\server\jvm.dll,m_javaBundle=sdk,m_binJvmDir=server"
    expected+=",m_comparableVersion=022.000.001.000.B1.D1.,m_javaHomePath=$home,m_version=22.0.1"
    expected+=",m_jrePath=$home\bin\,m_acceptable=true"
    [ "$out" = "$expected" ] || fail "the folder install: chose $out; expected $expected"
    ;;
FailedTrace)
    # Limits that exclude everything: the trace tells each candidate and why; the box is the failure's text,
    # or that text and the question whether to open the download page.
    register_vendors
    register <<'END'
JDK|17.0.9|temurin-17
END
    lap=("movra.main.class=a.B" "movra.debug.file=$(win trace.txt)" "movra.min.java.version=99")
    run_tool "${lap[@]}"
    [ "$(sed -n 1p "$work/box")" = "text=Error in Java launcher. No acceptable JVMs were found." ] ||
        fail "box: $(cat "$work/box")"
    [ "$(sed -n 3p "$work/box")" = "style=48" ] || fail "box: $(cat "$work/box")"
    tr -d '\r' <"$work/trace.txt" >"$work/lines"
    candidate() { # SOURCE HOME VERSION VERDICT
        printf 'JVM candidate: source=%s, home=%s, version=%s, bundle=sdk, type=server: refused, %s\n' \
            "$1" "$(win "$2")" "$3" "$4"
    }
    {
        candidate 'HKEY_LOCAL_MACHINE\SOFTWARE\JavaSoft\JDK' temurin-17 17.0.9 'below movra.min.java.version=99'
        # Found again beside a twin the limits refused: ranked on its own.
        candidate 'HKEY_LOCAL_MACHINE\SOFTWARE\Eclipse Adoptium\JDK' temurin-17 17.0.9.9 'below movra.min.java.version=99'
        candidate 'HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\JDK' ms-21 21.0.1.12 'below movra.min.java.version=99'
        candidate 'HKEY_LOCAL_MACHINE\SOFTWARE\Azul Systems\Zulu' zulu-11 11.0.21 'below movra.min.java.version=99'
        echo 'JVM choice: none'
    } >"$work/expected"
    diff "$work/expected" "$work/lines" >&2 || fail "the trace differs"
    run_tool "${lap[@]}" "movra.java.download.url=https://example.invalid/java"
    expected_text='text=Error in Java launcher. No acceptable JVMs were found.'
    expected_text+=$'\n\nOpen https://example.invalid/java to download Java?'
    [ "$(head -n 3 "$work/box")" = "$expected_text" ] || fail "box: $(cat "$work/box")"
    [ "$(sed -n 5p "$work/box")" = "style=52" ] || fail "not a Yes/No box: $(cat "$work/box")"
    # The console program cannot ask: it writes the failure, then the address.
    cp "$console" "$work/Tool.exe"
    "$wine_run" "$work/Tool.exe" >/dev/null 2>"$work/err"
    # Each line ends in CR LF, the second as the first.
    printf 'Error in Java launcher. No acceptable JVMs were found.\r\nDownload Java: https://example.invalid/java\r\n' \
        >"$work/expected_err"
    cmp -s "$work/expected_err" "$work/err" || fail "console: $(od -c "$work/err" | head -n 8)"
    ;;
*) fail "unknown case" ;;
esac
echo "PASS ($case_name)"
