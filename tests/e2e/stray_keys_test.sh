#!/usr/bin/env bash
# The whole run of the real program with Return, keypad Enter and Space
# pressed in each state of the main window after its measurement button went
# off (Recording after Enter, Recorded, Playing after a click, Finished):
# the keys change nothing, and the run ends as usual with two reports.
#   tests/e2e/stray_keys_test.sh ORVENDA
# Needs DISPLAY and a sound server (scripts/test.sh provides both).
set -euo pipefail
orvenda=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[[ -n ${DISPLAY:-} ]] || { echo "stray_keys_test: no DISPLAY"; exit 1; }

out="$PWD/e2e-artifacts/stray_keys"
rm -rf "$out"
export STRAY_KEYS=1 ANSWERS="No Yes"
bash "$root/scripts/drive-measurement.sh" "$orvenda" "$out"
[[ $(ls "$out"/bin/*.txt | wc -l) -eq 2 ]] || { echo "stray_keys_test: not 2 reports"; exit 1; }
echo "stray_keys_test: passed; screenshots in $out/shots"
