#!/bin/bash
# The case runner's interface (run-cases.sh TABLE PROGRAM [EMULATOR]) for the JSON check of a table, so that
# run-firmware-cases.sh can prepare its images and hand its table to this check as well.
exec python3 "$(dirname "$(realpath "$0")")/check-json.py" \
    "$(dirname "$(realpath "$0")")/../../../docs/qomcmd-output.schema.json" "$@"
