#!/bin/bash
# Runs a table of end-to-end cases against the real qomcmd and compares what each run printed, its exit code
# and the files it wrote with expected files written by hand. See README.md beside this script.
#
# usage: run-cases.sh TABLE PROGRAM [EMULATOR]
#   TABLE     a cases file; its folder holds expected/ and, optionally, inventories/
#   PROGRAM   the qomcmd program (qomcmd or qomcmd.exe)
#   EMULATOR  a command that runs PROGRAM (the build's wine-run for qomcmd.exe); empty to run it directly
set -u

table=$(realpath "$1")
program=$(realpath "$2")
emulator=${3:+$(realpath "$3")}
family_dir=$(dirname "$table")
shared_inventories=$(dirname "$(realpath "$0")")/inventories
expected_dir=$family_dir/expected

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qomcmd-cases.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
cases=0
run=""

trim() {
    local text=$1
    text=${text#"${text%%[![:space:]]*}"}
    text=${text%"${text##*[![:space:]]}"}
    printf '%s' "$text"
}

fail() {
    echo "FAIL $case_name: $*"
    failures=$((failures + 1))
}

# A fresh run folder: home/ (VRK_HOME, a copy of the inventory) and work/ (the current directory).
prepare_run() {
    local inventory=$1
    local source=$family_dir/inventories/$inventory
    [ -d "$source" ] || source=$shared_inventories/$inventory
    if [ ! -d "$source" ]; then
        fail "no inventory folder named '$inventory'"
        return 1
    fi
    run=$scratch/$case_name
    mkdir -p "$run/work"
    cp -R "$source" "$run/home"
}

# What the program printed, with the run folder written as @RUN@ (also in its Windows form under Wine, where
# the separators after it become "/").
# The real host name (as hostname prints it) is written as @HOST@ on the overview's host line. Under Wine the program's own path (its
# word 0) is written as qomcmd, as natively, and lines written with CR LF (text mode) are compared as LF.
normalise() {
    local windows_run="Z:${run//\//\\}"
    local line_ends='s/\r$//'
    [ -n "$emulator" ] || line_ends=''
    local windows_program="Z:${program//\//\\}"
    sed -E -e "$line_ends" -e "s|${windows_program//\\/\\\\}|qomcmd|g" -e "s|$run|@RUN@|g" -e "s|${windows_run//\\/\\\\}|@RUN@|g" \
        -e ':again' -e 's|(@RUN@[^ \x27]*)\\|\1/|' -e 't again' \
        -e "s|^Host Name   : $(hostname)\$|Host Name   : @HOST@|"
}

while IFS= read -r line || [ -n "$line" ]; do
    case $(trim "$line") in '' | '#'*) continue ;; esac
    IFS='|' read -r f_name f_inventory f_exit f_words f_checks <<<"$line"
    case_name=$(trim "$f_name")
    inventory=$(trim "$f_inventory")
    expected_exit=$(trim "$f_exit")
    cases=$((cases + 1))

    if [ "$inventory" = "^" ]; then
        if [ -z "$run" ]; then
            fail "'^' needs an earlier case to continue"
            continue
        fi
    else
        prepare_run "$inventory" || continue
    fi

    # Checks: absent=PATH (relative to the run folder) must not exist after the run; unchanged=DIR (home or
    # work) must be byte for byte what it was before the run; stdout=FILE sends the
    # program's standard output there instead of comparing it (stdout=/dev/full: a write that fails;
    # stdout=closed-pipe: a pipe nobody reads).
    absent=()
    unchanged=()
    rm -rf "$scratch/before" && mkdir -p "$scratch/before"
    output_target=""
    for check in $(trim "$f_checks"); do
        case $check in
        absent=*) absent+=("${check#absent=}") ;;
        unchanged=*)
            unchanged+=("${check#unchanged=}")
            cp -R "$run/${check#unchanged=}" "$scratch/before/${check#unchanged=}"
            ;;
        stdout=*) output_target=${check#stdout=} ;;
        *) fail "unknown check '$check'" ;;
        esac
    done

    words=()
    if [ -n "$(trim "$f_words")" ]; then
        mapfile -d '' words < <(xargs printf '%s\0' <<<"$f_words")
    fi

    actual=$scratch/$case_name.out
    run_program() {
        cd "$run/work" || exit 125
        export VRK_HOME=$run/home
        if [ -n "$emulator" ]; then
            exec timeout 120 "$emulator" "$program" "$@"
        else
            exec timeout 120 bash -c 'exec -a qomcmd "$0" "$@"' "$program" "$@"
        fi
    }
    if [ "$output_target" = "closed-pipe" ]; then
        # A pipe whose reading end is closed before the program starts: every write fails.
        rm -f "$scratch/pipe" && mkfifo "$scratch/pipe"
        exec {keeper}<>"$scratch/pipe" {writer}>"$scratch/pipe" {keeper}<&-
        (run_program "${words[@]}") </dev/null >&"$writer" 2>"$scratch/$case_name.err"
        status=$?
        exec {writer}>&-
        : >"$actual"
    elif [ -n "$output_target" ]; then
        (run_program "${words[@]}") </dev/null >"$output_target" 2>"$scratch/$case_name.err"
        status=$?
        : >"$actual"
    else
        (run_program "${words[@]}") </dev/null 2>"$scratch/$case_name.err" | normalise >"$actual"
        status=${PIPESTATUS[0]}
    fi

    if [ "$status" != "$expected_exit" ]; then
        fail "exit code $status, expected $expected_exit"
        sed 's/^/    stderr: /' "$scratch/$case_name.err"
    fi
    if [ ! -f "$expected_dir/$case_name.out" ]; then
        fail "no expected output $expected_dir/$case_name.out"
    elif ! diff -u --label expected --label actual "$expected_dir/$case_name.out" "$actual" >"$scratch/diff"; then
        fail "standard output differs"
        cat "$scratch/diff"
    fi
    # Standard error as the Windows build writes it, where it differs (the system's reasons), is <case>.windows.err.
    expected_err=$expected_dir/$case_name.err
    [ -n "$emulator" ] && [ -f "$expected_dir/$case_name.windows.err" ] && expected_err=$expected_dir/$case_name.windows.err
    if [ -f "$expected_err" ]; then
        normalise <"$scratch/$case_name.err" >"$scratch/$case_name.err.normal"
        if ! diff -u --label expected --label actual "$expected_err" "$scratch/$case_name.err.normal" >"$scratch/diff"; then
            fail "standard error differs"
            cat "$scratch/diff"
        fi
    fi
    if [ -d "$expected_dir/$case_name.files" ]; then
        while IFS= read -r -d '' expected_file; do
            relative=${expected_file#"$expected_dir/$case_name.files/"}
            if [ ! -f "$run/$relative" ]; then
                fail "file $relative was not written"
            elif ! cmp -s "$expected_file" "$run/$relative"; then
                fail "file $relative differs"
                diff -u --label expected --label actual "$expected_file" "$run/$relative" | head -40
            fi
        done < <(find "$expected_dir/$case_name.files" -type f -print0 | sort -z)
    fi
    for relative in "${unchanged[@]}"; do
        diff -r "$scratch/before/$relative" "$run/$relative" >"$scratch/diff" ||
            { fail "$relative changed"; head -20 "$scratch/diff"; }
    done
    for relative in "${absent[@]}"; do
        [ -e "$run/$relative" ] && fail "$relative exists but should not"
    done
done <"$table"

echo "$cases cases, $failures failures ($(basename "$family_dir")/$(basename "$table"))"
[ "$cases" -gt 0 ] && [ "$failures" -eq 0 ]
