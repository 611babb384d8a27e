#!/bin/bash
# Every file-producing subcommand against a symbolic link planted at its output name, as another user of a
# shared folder would plant one: a link to a file elsewhere (which must keep its bytes) and a link to a name
# where nothing is (which must stay nothing). The command succeeds, the link is replaced by the output file,
# and no new file is left beside it. Then a device at the output name (a twin of /dev/null, made where root
# can) takes the bytes in place and stays a device.
#
# usage: planted-links.sh PROGRAM [EMULATOR]
set -u

. "$(dirname "$0")/preamble.sh" links "$@"

# The subcommands, each with its target; FinishTrace needs a trace started first.
commands=(
    "GetLog target=gen4sas:drive0"
    "GetDefects target=gen4sas:drive0"
    "FinishTrace target=gen4sas:drive0"
    "CreateSmartCsv target=gen4sas:drive0"
    "CaptureFieldData target=gen4sas:drive0"
    "CaptureFieldData target=gen4sas:self"
    "GenerateClearPrivilegeFile"
    "GenerateFaeClearPrivilegeFile"
)

for command in "${commands[@]}"; do
    for planted in file nothing; do
        rm -rf "$scratch/home" "$scratch/work" "$scratch/elsewhere"
        cp -R "$inventory" "$scratch/home"
        mkdir "$scratch/work" "$scratch/elsewhere"
        [ "$planted" = file ] && printf 'kept\n' >"$scratch/elsewhere/target"
        ln -s "$scratch/elsewhere/target" "$scratch/work/out.bin"
        read -r -a words <<<"$command"
        [ "${words[0]}" = FinishTrace ] && run StartTrace "${words[1]}"
        if ! run "${words[@]}" filename=out.bin; then
            fail "$command (link to $planted): exit code $?"
            cat "$scratch/out.txt"
        fi
        if [ "$planted" = file ] && [ "$(cat "$scratch/elsewhere/target")" != kept ]; then
            fail "$command wrote through the link to the file it points to"
        fi
        if [ "$planted" = nothing ] && [ -e "$scratch/elsewhere/target" ]; then
            fail "$command created the file a dangling link points to"
        fi
        if [ -L "$scratch/work/out.bin" ] || [ ! -s "$scratch/work/out.bin" ]; then
            fail "$command (link to $planted) did not replace the link by its output"
        fi
        leftovers=$(find "$scratch/work" -name 'out.bin.new-*')
        [ -z "$leftovers" ] || fail "$command left $leftovers"
    done
done

# A device at the output name is written in place (a null device: the bytes vanish, the device stays).
if [ "$(id -u)" = 0 ] && mknod "$scratch/null" c 1 3 2>/dev/null; then
    rm -rf "$scratch/home" && cp -R "$inventory" "$scratch/home"
    for command in "GetLog target=gen4sas:drive0" "GenerateFaeClearPrivilegeFile"; do
        read -r -a words <<<"$command"
        if ! run "${words[@]}" filename=../null; then
            fail "$command into a device: exit code $?"
            cat "$scratch/out.txt"
        fi
        [ -c "$scratch/null" ] || fail "$command replaced the device at its output name"
    done
fi

echo "${#commands[@]} commands, $failures failures (planted links)"
[ "$failures" -eq 0 ]
