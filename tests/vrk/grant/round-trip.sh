#!/bin/bash
# The privilege workflow end to end through the real programs, with a trusted key configured: the host writes a
# request (GenerateClearPrivilegeFile), the grantor signs it with vrkgrant, the host points SetPrivPath at the
# grant and qomcmd shows the privilege granted; the same grant changed in one byte gives the lowest privilege,
# says why on standard error and in the log, and Format is no longer offered; so do trusted keys that every
# user may change.
#
# usage: round-trip.sh QOMCMD VRKGRANT [EMULATOR]
#   EMULATOR runs both programs (the build's wine-run for the Windows programs)
set -u

qomcmd=$(realpath "$1")
vrkgrant=$(realpath "$2")
emulator=${3:+$(realpath "$3")}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vrk-grant.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/trust" "$scratch/grantor"
cat >"$scratch/home/vrkinventory.json" <<'EOF'
{"devices": [
  {"opsName": "gen4sas", "deviceName": "drive0", "drivePrivilege": 4,
   "info": {"vendorId": "ACME", "productId": "S100", "serialNumber": "SN0", "driveType": "sasSsd",
            "sectorSize": 512, "supportedSectorSizes": [512], "supportedDifLevels": ["dif0"],
            "usableCapacityInSectors": 2000, "defaultCapacityInSectors": 2000}}
]}
EOF
export VRK_HOME=$scratch/home
export VRK_TRUSTED_KEYS=$scratch/trust/trusted-keys
cd "$scratch" || exit 1

passed=0
failed=0

run() {
    if [ -n "$emulator" ]; then
        "$emulator" "$@"
    else
        "$@"
    fi
}

# check WHAT EXPECTED ACTUAL: one assertion; Wine's CR LF line ends are compared as LF.
check() {
    local actual=${3//$'\r'/}
    if [ "$2" = "$actual" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$actual"
    fi
}

# contains WHAT NEEDLE HAYSTACK
contains() {
    case $3 in
    *"$2"*) passed=$((passed + 1)) ;;
    *)
        failed=$((failed + 1))
        printf 'FAIL %s: no "%s" in\n%s\n' "$1" "$2" "$3"
        ;;
    esac
}

host_privilege() {
    printf 'Results for GetHostPrivilege\n                     operationResult = Success\n                       hostPrivilege = %s' "$1"
}

expires=$(date -u -d '+30 days' +%F)

run "$vrkgrant" keygen grantor/grantor.key >"$scratch/keygen.out" 2>"$scratch/keygen.err"
check "keygen exit code" 0 $?
run "$vrkgrant" keygen grantor/grantor.key >/dev/null 2>"$scratch/again.err"
check "keygen refuses to overwrite" 1 $?
if [ -z "$emulator" ]; then
    check "secret key readable by its owner only" 600 "$(stat -c %a grantor/grantor.key)"
    check "public key readable by every user" 644 "$(stat -c %a grantor/grantor.key.pub)"
fi
# A public key file already there: keygen makes nothing, not even the secret key.
echo "someone else's" >grantor/taken.key.pub
run "$vrkgrant" keygen grantor/taken.key >/dev/null 2>"$scratch/taken.err"
check "keygen refuses an existing .pub" 1 $?
contains "keygen names the .pub" "cannot create grantor/taken.key.pub (it must not exist yet)" "$(cat "$scratch/taken.err")"
check "no secret key without its public key" "" "$(ls grantor/taken.key 2>/dev/null)"
check "the .pub there is kept" "someone else's" "$(cat grantor/taken.key.pub)"
cp grantor/grantor.key.pub trust/trusted-keys

check "request" "$(printf 'Results for GenerateClearPrivilegeFile\n                     operationResult = Success')" \
    "$(run "$qomcmd" GenerateClearPrivilegeFile filename=request.json 2>&1)"
check "host privilege before the grant" "$(host_privilege user)" "$(run "$qomcmd" GetHostPrivilege 2>/dev/null)"

if [ -z "$emulator" ]; then
    # A secret key others can read is refused, as ssh refuses it, naming the mode.
    cp -p grantor/grantor.key grantor/open.key
    chmod 644 grantor/open.key
    run "$vrkgrant" sign request.json --key grantor/open.key --privilege 3 --expires "$expires" \
        --output open.json 2>"$scratch/open-key.err"
    check "sign refuses a key others can read" 1 $?
    contains "sign names the mode" "the secret key file grantor/open.key has mode 0644: others can read it" \
        "$(cat "$scratch/open-key.err")"
    check "nothing signed with it" "" "$(ls open.json 2>/dev/null)"
fi
run "$vrkgrant" sign request.json --key grantor/grantor.key --privilege 3 --expires "$expires" --output granted.json
check "sign exit code" 0 $?
verified=$(run "$vrkgrant" verify granted.json --trusted trust/trusted-keys)
check "verify exit code" 0 $?
contains "verify names the grant" "host privilege 3, expires $expires" "$verified"

check "SetPrivPath" "$(printf 'Results for SetPrivPath\n                     operationResult = Success')" \
    "$(run "$qomcmd" SetPrivPath path=granted.json 2>&1)"
check "host privilege granted" "$(host_privilege fae)" "$(run "$qomcmd" GetHostPrivilege 2>&1)"
check "drive privilege granted" \
    "$(printf 'Results for GetDrivePrivilege\n                     operationResult = Success\n                              target = gen4sas:drive0\n                      drivePrivilege = fae')" \
    "$(run "$qomcmd" GetDrivePrivilege target=gen4sas:drive0 2>&1)"

# One byte changed: privilege 3 becomes 4.
cp granted.json granted.orig
sed -i 's/"hostPrivilege": 3/"hostPrivilege": 4/' granted.json
check "changed grant" "$(host_privilege user)" "$(run "$qomcmd" GetHostPrivilege 2>"$scratch/changed.err")"
contains "changed grant: why, on standard error" \
    "qomcmd: host privilege 1: the privilege file" "$(cat "$scratch/changed.err")"
contains "changed grant: why, on standard error" \
    "granted.json does not match its signature (it was changed after signing)" "$(cat "$scratch/changed.err")"
contains "changed grant: why, in the log" "vrk: host privilege 1: the privilege file" "$(cat home/vrklogfile.txt)"
check "Format is not offered" "Format: subcommand not found" \
    "$(run "$qomcmd" Format target=gen4sas:drive0 sectorSize=512 2>/dev/null)"
run "$vrkgrant" verify granted.json >/dev/null 2>"$scratch/verify.err"
check "verify refuses the changed grant" 1 $?
contains "verify says why" "does not match its signature" "$(cat "$scratch/verify.err")"

# Trusted keys that every user may change are refused (under Wine the access list follows the Unix mode).
cp granted.orig granted.json
chmod 666 trust/trusted-keys
check "keys others can write" "$(host_privilege user)" "$(run "$qomcmd" GetHostPrivilege 2>"$scratch/open.err")"
contains "keys others can write: why" "trusted-keys are refused: " "$(cat "$scratch/open.err")"
chmod 644 trust/trusted-keys
check "keys put right" "$(host_privilege fae)" "$(run "$qomcmd" GetHostPrivilege 2>&1)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
