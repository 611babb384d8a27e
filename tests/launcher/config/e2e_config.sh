#!/bin/bash
# One end-to-end case of the configuration reader: the real MovraLauncher, copied into a new folder beside a
# .lap written here (or none), run until its failure report.
#   Windows: e2e_config.sh CASE LAUNCHER_EXE WINE_RUN   (the box is read from Wine's relay trace)
#   Linux:   e2e_config.sh CASE LAUNCHER                (the report is the one line on standard error)
set -u
case_name=$1 launcher=$2 wine_run=${3:-}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d /tmp/movra-config-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app"
if [ -n "$wine_run" ]; then
    exe=$work/app/Tool.exe
    # The Windows form of a path of this machine (Wine's drive Z: is the root).
    native() { printf 'Z:%s' "$1" | tr / '\\'; }
else
    exe=$work/app/Tool
    native() { printf '%s' "$1"; }
fi
lap=$work/app/Tool.lap
# An existing file named as the VM library, so the selection takes it without looking any further.
touch "$work/jvm.dll"
refusal="Use the MovraConsole32.exe or MovraConsole64.exe for Windows services."
rc=0
text='' title='' style=''

fail() {
    echo "FAIL ($case_name): $*" >&2
    echo "--- .lap" >&2; cat "$lap" >&2 2>/dev/null
    echo "--- report" >&2; cat "$work/report" >&2
    exit 1
}
write_lap() { printf '%s\r\n' "$@" >"$lap"; }
# Lines that get the launcher past the JVM selection and then refused for naming a service.
refused_after_loading() { printf '%s\n' "movra.jvm.path=$(native "$work/jvm.dll")" "movra.service.name=Svc"; }

# Runs the launcher copy; sets rc, text, title and style from its one report.
run() {
    cp "$launcher" "$exe"
    if [ -n "$wine_run" ]; then
        bash "$here/messagebox.sh" "$wine_run" "$exe" >"$work/report" 2>"$work/stderr"
        rc=$?
        [ "$(grep -c '^text=' "$work/report")" -eq 1 ] || fail "not exactly one box"
        text=$(sed -n 's/^text=//p' "$work/report")
        title=$(sed -n 's/^title=//p' "$work/report")
        style=$(sed -n 's/^style=//p' "$work/report")
    else
        "$exe" >"$work/stdout" 2>"$work/report"
        rc=$?
        title=$exe style=48
        [ "$(wc -l <"$work/report")" -eq 1 ] || fail "not exactly one report line"
        local line
        line=$(cat "$work/report")
        [ "${line#"$exe: "}" != "$line" ] || fail "report line does not begin with the program's path"
        text=${line#"$exe: "}
    fi
}
expect_report() {
    [ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
    [ "$text" = "$1" ] || fail "text '$text', expected '$1'"
    [ "$title" = "$(native "$exe")" ] || fail "title '$title', expected '$(native "$exe")'"
    [ "$style" = 48 ] || fail "style $style, expected 48"
}

case $case_name in
NoLapBesideTheExe)
    run
    expect_report "Error in Java launcher. Could not open file $(native "$lap")"
    ;;
ShowDetailOff)
    write_lap "movra.error.show.detail=false" $(refused_after_loading)
    run
    expect_report "Error in Java launcher."
    ;;
DefaultTextSet)
    write_lap "movra.error.default.text=Tool could not start." $(refused_after_loading)
    run
    expect_report "Tool could not start. $refusal"
    ;;
DefaultTextAloneWithoutDetail)
    write_lap "movra.error.show.detail=no" "movra.error.default.text=Tool could not start." \
        $(refused_after_loading)
    run
    expect_report "Tool could not start."
    ;;
LongLineRefused)
    # The file is refused while it is read, before its own error text is applied.
    write_lap "movra.error.default.text=Tool could not start." "$(head -c 5000 /dev/zero | tr '\0' x)" \
        $(refused_after_loading)
    run
    expect_report "Error in Java launcher. Line 2 of $(native "$lap") is longer than 4999 characters."
    ;;
UnclosedReferenceKept)
    write_lap 'movra.error.default.text=Price ${CURRENCY' $(refused_after_loading)
    run
    expect_report "Price \${CURRENCY $refusal"
    ;;
VariablesInTheText)
    # The executable in a folder named bin: the home folder is its parent.
    mkdir -p "$work/app/bin"
    exe=$work/app/bin/${exe##*/}
    lap=$work/app/bin/Tool.lap
    write_lap 'movra.error.default.text=${SELF_HOME}|${ FOUND_EXE_FOLDER }|${unknown}.' $(refused_after_loading)
    run
    expect_report "$(native "$work/app")|$(native "$work/app/bin")|. $refusal"
    ;;
Latin1Text)
    # Windows reads the file as ISO 8859-1: the byte E9 is é.
    printf 'movra.error.default.text=Caf\xe9 failed.\r\n' >"$lap"
    refused_after_loading >>"$lap"
    run
    expect_report "Café failed. $refusal"
    ;;
Utf16Text)
    # A file saved as UTF-16LE with its byte-order mark (Windows PowerShell's default): its keys are read, and a
    # letter outside the ANSI code page shows as written.
    { printf '\377\376'; { printf 'movra.error.default.text=\xd0\x96 failed.\r\n'; refused_after_loading; } |
        iconv -f UTF-8 -t UTF-16LE; } >"$lap"
    run
    expect_report "Ж failed. $refusal"
    ;;
LateVariableNamesTheChosenHome)
    # A Java home of ours with a server VM library in its place (never loaded: the service is refused first).
    if [ -n "$wine_run" ]; then vm_folder=$work/home/bin/server; else vm_folder=$work/home/lib/server; fi
    mkdir -p "$vm_folder"
    touch "$vm_folder/jvm.dll" "$vm_folder/libjvm.so"
    write_lap 'movra.error.default.text=${FOUND_JAVA_HOME}' "movra.java.home.path=$(native "$work/home")" \
        "movra.bin.jvm.dir=server" "movra.service.name=Svc"
    run
    expect_report "$(native "$work/home") $refusal"
    ;;
DefaultTextInAFailureOfTheSelection)
    # The selection fails while the file is loaded, after the new text was applied.
    mkdir -p "$work/home"
    write_lap "movra.error.default.text=Tool could not start." "movra.java.home.path=$(native "$work/home")" \
        "movra.bin.jvm.dir=server"
    run
    expect_report "Tool could not start. The server JVM could not be found for Java home: $(native "$work/home")"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
