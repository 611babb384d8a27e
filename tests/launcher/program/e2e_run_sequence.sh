#!/bin/bash
# End-to-end cases of the run sequence on the real launcher: the service refusal, and where the home folder and
# the caller's directory are (shown through the default error text, which the configuration may build from
# them). Under Wine the message box is read from the relay trace of MessageBoxW; natively the box is one line on
# standard error.
#
# usage: e2e_run_sequence.sh <case> <launcher> [<wine-run>]
set -u
case_name=$1 launcher=$2 wine_run=${3:-}

# A short folder of its own: Wine's trace cuts strings of more than about 300 characters, and the box text
# holds two paths. Kept for a look when the case fails.
work=$(mktemp -d /tmp/movra-run-XXXXXX) || exit 1
fail() { echo "FAIL ($case_name): $* (files in $work)" >&2; exit 1; }

refusal="Use the MovraConsole32.exe or MovraConsole64.exe for Windows services."
case $case_name in
    ServiceRefused) exe_folder=app expected_home=app expected_prefix="Error in Java launcher." ;;
    BinFolderIsNotHome) exe_folder=app/bin expected_home=app ;;
    CapitalBinFolderIsHome) exe_folder=app/BIN expected_home=app/BIN ;;
    *) fail "unknown case" ;;
esac

mkdir -p "$work/$exe_folder" "$work/caller" || fail "cannot make $work"
work=$(cd "$work" && pwd -P)
if [ -n "$wine_run" ]; then
    exe="$work/$exe_folder/MovraLauncher.exe"
    lap_file="$work/$exe_folder/MovraLauncher.lap"
    # Windows paths of the folders as Wine shows them: drive Z: is the Linux root.
    windows_path() { local p="Z:$1"; echo "${p//\//\\}"; }
    line_end=$'\r'
else
    exe="$work/$exe_folder/MovraLauncher"
    lap_file="$exe.lap"
    windows_path() { echo "$1"; }
    line_end=""
fi
cp "$launcher" "$exe" || fail "cannot copy the launcher"

# A VM library named relative to the home folder: the selection then needs no installed Java, and it is found
# only when the configuration is read from the home folder.
: > "$work/$expected_home/jvm.dll"
if [ "$case_name" = ServiceRefused ]; then
    printf '%s\n' "movra.jvm.path=jvm.dll$line_end" "movra.service.name=x$line_end" > "$lap_file"
else
    printf '%s\n' "movra.jvm.path=jvm.dll$line_end" \
        'movra.error.default.text=home=${SELF_HOME} caller=${CALLER_DIR}'"$line_end" \
        "movra.service.name=x$line_end" > "$lap_file"
    expected_prefix="home=$(windows_path "$work/$expected_home") caller=$(windows_path "$work/caller")"
fi
expected_text="$expected_prefix $refusal"
expected_title=$(windows_path "$exe")

cd "$work/caller" || fail "cannot enter the caller folder"
if [ -n "$wine_run" ]; then
    # The prefix's RelayInclude is shared by every test running at the same time: the same union of functions
    # as the other end-to-end tests of the launcher, so that none takes another's away.
    "$wine_run" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
        /d 'user32.MessageBoxW;user32.CreateWindowExW;user32.DestroyWindow' /f >/dev/null 2>&1 ||
        fail "cannot set RelayInclude"
    WINEDEBUG=+relay "$wine_run" "$exe" > "$work/stdout.txt" 2> "$work/relay.txt"
    code=$?
    mapfile -t calls < <(grep -a ':Call user32.MessageBoxW(' "$work/relay.txt")
    [ "${#calls[@]}" -eq 1 ] || fail "expected one message box, saw ${#calls[@]}"
    pattern='MessageBoxW\(([0-9a-f]+),[0-9a-f]+ L"(.*)",[0-9a-f]+ L"(.*)",([0-9a-f]+)\) ret='
    [[ ${calls[0]} =~ $pattern ]] || fail "unreadable trace line: ${calls[0]}"
    owner=${BASH_REMATCH[1]} text=${BASH_REMATCH[2]} title=${BASH_REMATCH[3]} style=${BASH_REMATCH[4]}
    # The relay trace doubles every backslash.
    text=${text//\\\\/\\} title=${title//\\\\/\\}
    [ $((16#$owner)) -eq 0 ] || fail "the box has an owner window: $owner"
    [ $((16#$style)) -eq 48 ] || fail "style $((16#$style)), expected 48"
else
    "$exe" > "$work/stdout.txt" 2> "$work/stderr.txt"
    code=$?
    mapfile -t lines < "$work/stderr.txt"
    [ "${#lines[@]}" -eq 1 ] || fail "expected one line on standard error, saw ${#lines[@]}: ${lines[*]}"
    title=${lines[0]%%: *} text=${lines[0]#*: }
fi
[ "$code" -eq 1 ] || fail "exit code $code, expected 1"
[ "$text" = "$expected_text" ] || fail "text '$text', expected '$expected_text'"
[ "$title" = "$expected_title" ] || fail "title '$title', expected '$expected_title'"
[ ! -s "$work/stdout.txt" ] || fail "unexpected standard output: $(cat "$work/stdout.txt")"
rm -rf "$work"
echo "ok ($case_name)"
