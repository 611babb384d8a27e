#!/bin/bash
# Runs the firmware and configuration image cases: makes the images and configuration files they read (a
# valid image, a 6 MiB one, a corrupted and a truncated one, a padded one and copies of it short of some of
# its last zero bytes, configuration files of 300 and 513 bytes) with vrkimage into a copy of the family
# folder, then runs its table with the case runner.
#
# usage: run-firmware-cases.sh FAMILY_DIR RUNNER PROGRAM VRKIMAGE [EMULATOR]
#   EMULATOR runs PROGRAM and VRKIMAGE (the build's wine-run for the Windows programs)
set -eu

family=$1
runner=$2
program=$3
vrkimage=$4
emulator=${5:-}

copy=$(mktemp -d "${TMPDIR:-/tmp}/qomcmd-firmware.XXXXXX")
trap 'rm -rf "$copy"' EXIT
cp -R "$family/cases.txt" "$family/expected" "$family/inventories" "$copy/"
images=$copy/inventories/images

wrap() {
    if [ -n "$emulator" ]; then
        "$emulator" "$vrkimage" "$@"
    else
        "$vrkimage" "$@"
    fi
}

printf 'vrk firmware 2.0.0 payload\n' >"$images/fw.payload"
wrap "$images/fw.payload" "$images/fw.img" 2.0.0
yes 'a line of a large firmware payload' | head -c $((6 * 1024 * 1024)) >"$images/big.payload"
wrap "$images/big.payload" "$images/big.img" 3.0.0
# Firmware padding: the payload ends in zero bytes, as a heap block's slack may too.
{
    printf 'vrk firmware 2.1.0 payload\n'
    head -c 4096 /dev/zero
} >"$images/padded.payload"
wrap "$images/padded.payload" "$images/padded.img" 2.1.0
rm "$images/fw.payload" "$images/big.payload" "$images/padded.payload"
padded_size=$(stat -c %s "$images/padded.img")
for missing in 1 2 8 16 3000; do
    head -c $((padded_size - missing)) "$images/padded.img" >"$images/padded-short-$missing.img"
done

# The last payload byte changed: the checksum no longer matches.
size=$(stat -c %s "$images/fw.img")
cp "$images/fw.img" "$images/corrupt.img"
printf 'X' | dd of="$images/corrupt.img" bs=1 seek=$((size - 1)) conv=notrunc status=none
# Twenty bytes short of what the header claims (more than a heap block rounds up).
head -c $((size - 20)) "$images/fw.img" >"$images/truncated.img"

# Images of 2 GiB and of more than 4 GiB: fw.img with zero bytes after it, sparse, kept outside the inventory
# folder (each case copies that) and linked into it.
mkdir "$copy/sparse"
for name in over-2-gib:$((2 * 1024 * 1024 * 1024 + 4096)) over-4-gib:$((4 * 1024 * 1024 * 1024 + 1)); do
    cp "$images/fw.img" "$copy/sparse/${name%%:*}.img"
    truncate -s "${name#*:}" "$copy/sparse/${name%%:*}.img"
    ln -s "$copy/sparse/${name%%:*}.img" "$images/${name%%:*}.img"
done

{
    printf 'serialNumber=CFG300\n'
    head -c 280 /dev/zero | tr '\0' '\n'
} >"$images/config300.txt"
head -c 513 "$images/big.img" >"$images/config513.txt"

bash "$runner" "$copy/cases.txt" "$program" $emulator
