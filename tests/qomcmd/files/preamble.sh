# The start that the scripts of this folder share, sourced after `set -u`: the program (made absolute) and the
# emulator it runs under (empty natively), the shelf inventory, a scratch folder of the script's own that is
# removed on exit, the failure count with fail, and run, which runs the program in scratch/work on the
# library home scratch/home with its output in scratch/out.txt.
#
# usage: . preamble.sh NAME PROGRAM [EMULATOR]   (NAME names the scratch folder)

program=$(realpath "$2")
emulator=${3:+$(realpath "$3")}
inventory=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/inventories/shelf

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qomcmd-$1.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

run() {
    (cd "$scratch/work" && VRK_HOME=$scratch/home timeout 120 $emulator "$program" "$@") >"$scratch/out.txt" 2>&1
}
