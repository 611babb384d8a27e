#!/bin/bash
# One end-to-end case of the JVM selection on Linux: the selection of the real system, with the Java homes of
# /usr/lib/jvm, chooses what the rules give. Usage: e2e_linux.sh CASE PRINT_JVM_CHOICE LAUNCHER CLASSES
set -u
case_name=$1 printer=$2 launcher=$3 classes=$4
root=/usr/lib/jvm

fail() {
    echo "FAIL ($case_name): $*" >&2
    exit 1
}

# The real Java homes (folders, not links) with a release file, as "version<TAB>home", lowest version first.
homes() {
    for home in "$root"/*; do
        [ -d "$home" ] && [ ! -L "$home" ] && [ -f "$home/release" ] || continue
        version=$(sed -n 's/^JAVA_VERSION="\(.*\)"$/\1/p' "$home/release")
        [ -n "$version" ] && printf '%s\t%s\n' "$version" "$home"
    done | sort -V
}

expect_choice() { # HOME VERSION, then the printer's settings
    local home=$1 version=$2
    shift 2
    out=$("$printer" "$@") || fail "the selection failed: $out"
    expected="m_jvmPath=$home/lib/server/libjvm.so,m_javaBundle=sdk,m_binJvmDir=server,"
    [ "${out:0:${#expected}}" = "$expected" ] || fail "chose: $out; expected it to begin: $expected"
    case "$out" in
    *",m_javaHomePath=$home,m_version=$version,m_jrePath=$home/lib/,m_acceptable=true") ;;
    *) fail "unexpected record: $out" ;;
    esac
}

[ -n "$(homes)" ] || fail "no Java home in $root"
highest=$(homes | tail -n 1)
lowest=$(homes | head -n 1)

case $case_name in
NoConfiguration)
    expect_choice "$(cut -f2 <<<"$highest")" "$(cut -f1 <<<"$highest")"
    "$printer" | grep -q 'java-1\.' && fail "an alias link was chosen"
    ;;
Limits)
    # A maximum at the lowest version leaves only that home.
    expect_choice "$(cut -f2 <<<"$lowest")" "$(cut -f1 <<<"$lowest")" "max.java.version=$(cut -f1 <<<"$lowest")"
    out=$("$printer" "min.java.version=999")
    [ $? -eq 1 ] || fail "a minimum above every version was accepted"
    [ "$out" = "REPORT: Error in Java launcher. No acceptable JVMs were found." ] || fail "reported: $out"
    ;;
RequireClientFails)
    # Current Linux builds have no client VM.
    out=$("$printer" "bin.jvm.dir=require_client")
    [ $? -eq 1 ] || fail "a client VM was found: $out"
    [ "$out" = "REPORT: Error in Java launcher. No acceptable JVMs were found." ] || fail "reported: $out"
    home=$(cut -f2 <<<"$highest")
    out=$("$printer" "java.home.path=$home" "bin.jvm.dir=require_client")
    [ "$out" = "REPORT: Error in Java launcher. The client JVM could not be found for Java home: $home" ] ||
        fail "reported: $out"
    ;;
LauncherNoConfiguration)
    # The real launcher with nothing but the program to run starts the highest installed Java.
    work=$(mktemp -d /tmp/movra-jvm-e2e-XXXXXX)
    trap 'rm -rf "$work"' EXIT
    cp "$launcher" "$work/Tool"
    printf '%s\n' "movra.main.class=movra.jvmtest.ShowJavaHome" "-Djava.class.path=$classes" \
        "movra.debug.file=$work/trace.txt" >"$work/Tool.lap"
    out=$("$work/Tool" 2>"$work/err") || fail "the launcher failed: $(cat "$work/err")"
    home=$(cut -f2 <<<"$highest")
    [ "$out" = "java.home=$home"$'\n'"java.version=$(cut -f1 <<<"$highest")" ] ||
        fail "ran: $out; expected the Java of $home"
    expected="The chosen JVM: m_jvmPath=$home/lib/server/libjvm.so,m_javaBundle=sdk,m_binJvmDir=server,"
    [ "$(head -c ${#expected} "$work/trace.txt")" = "$expected" ] || fail "trace: $(head -n 1 "$work/trace.txt")"
    ;;
LauncherUtf16Lap)
    # A .lap saved as UTF-16 with its byte-order mark (Windows PowerShell's default), either byte order, with
    # CR LF line ends: the keys are read and the program starts.
    work=$(mktemp -d /tmp/movra-jvm-e2e-XXXXXX)
    trap 'rm -rf "$work"' EXIT
    cp "$launcher" "$work/Tool"
    home=$(cut -f2 <<<"$highest")
    for form in UTF-16LE UTF-16BE; do
        mark=$([ "$form" = UTF-16LE ] && printf '\377\376' || printf '\376\377')
        { printf '%s' "$mark"; printf '%s\r\n' "movra.main.class=movra.jvmtest.ShowJavaHome" \
            "-Djava.class.path=$classes" "movra.java.home.path=$home" | iconv -f UTF-8 -t "$form"; } >"$work/Tool.lap"
        [ "$(head -c 2 "$work/Tool.lap" | od -An -tx1 | tr -d ' ')" = "$([ "$form" = UTF-16LE ] && echo fffe || echo feff)" ] ||
            fail "$form: the file does not begin with its mark"
        out=$("$work/Tool" 2>"$work/err") || fail "$form: the launcher failed: $(cat "$work/err")"
        [ "$out" = "java.home=$home"$'\n'"java.version=$(cut -f1 <<<"$highest")" ] || fail "$form: ran: $out"
    done
    ;;
LauncherFailedChoice)
    # Nothing fits: the trace tells each home of /usr/lib/jvm and why it was refused; the failure is the usual
    # line, followed by the download address when the key is set.
    work=$(mktemp -d /tmp/movra-jvm-e2e-XXXXXX)
    trap 'rm -rf "$work"' EXIT
    cp "$launcher" "$work/Tool"
    lap=("movra.main.class=movra.jvmtest.ShowJavaHome" "movra.debug.file=$work/trace.txt"
        "movra.min.java.version=999")
    printf '%s\n' "${lap[@]}" >"$work/Tool.lap"
    "$work/Tool" >/dev/null 2>"$work/err" && fail "the launcher did not fail"
    [ "$(cat "$work/err")" = "$work/Tool: Error in Java launcher. No acceptable JVMs were found." ] ||
        fail "reported: $(cat "$work/err")"
    homes | while IFS=$'\t' read -r version home; do
        bundle=jre
        [ -f "$home/bin/javac" ] && bundle=sdk
        printf 'JVM candidate: source=%s, home=%s, version=%s, bundle=%s, type=server: refused, %s\n' \
            "$root" "$home" "$version" "$bundle" "below movra.min.java.version=999"
    done | sort >"$work/expected"
    echo "JVM choice: none" >>"$work/expected"
    { grep '^JVM candidate' "$work/trace.txt" | sort; grep -v '^JVM candidate' "$work/trace.txt"; } >"$work/lines"
    diff "$work/expected" "$work/lines" >&2 || fail "the trace differs"
    printf '%s\n' "${lap[@]}" "movra.java.download.url=https://example.invalid/java" >"$work/Tool.lap"
    "$work/Tool" >/dev/null 2>"$work/err" && fail "the launcher did not fail"
    expected="$work/Tool: Error in Java launcher. No acceptable JVMs were found."$'\n'
    expected+="Download Java: https://example.invalid/java"
    [ "$(cat "$work/err")" = "$expected" ] || fail "reported: $(cat "$work/err")"
    ;;
*) fail "unknown case" ;;
esac
echo "PASS ($case_name)"
