#!/usr/bin/env bash
# Whole measurements of the real program on a sound server's virtual card
# (a null sink: its clock is the system's, 0 ppm), as a user makes them: in
# the window (scripts/drive-measurement.sh) and with --measure. Each record
# must show the server's own clock (tests/e2e/check_server_truth.py): no
# rate error beyond 10 ppm, the playback average 20.000 +- 0.005 ms, no
# playback interval of 35 ms, level 10, measured by the server's own
# backend (the stack's name, as the stats give it). A measurement that the
# machine spoilt (the program's own wake-up watch saw it stalled, or the
# server said it lost sound) is made again, up to three times; three
# spoilt ones fail.
#   tests/e2e/server_truth_test.sh ORVENDA
# Needs DISPLAY and a sound stack (tests/stacks/on-stack.sh provides both).
# RUNS (default 1) measurements of each kind. The records and screenshots
# are kept in e2e-artifacts/server_truth/ in the test's working folder.
set -euo pipefail
orvenda=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[[ -n ${DISPLAY:-} ]] || { echo "server_truth_test: no DISPLAY"; exit 1; }
backend=${ORVENDA_SOUND_STACK:?names the stack, and so the backend}
runs=${RUNS:-1}

out="$PWD/e2e-artifacts/server_truth"
rm -rf "$out"
mkdir -p "$out"

measure() {  # kind, folder: one whole measurement; prints its record's path
  local kind=$1 dir=$2
  if [[ $kind == window ]]; then
    ANSWERS=Yes bash "$root/scripts/drive-measurement.sh" "$orvenda" "$dir" >"$dir.log" 2>&1 ||
      { tail -20 "$dir.log" >&2; return 1; }
    ls "$dir"/bin/*.json
  else
    "$orvenda" --measure --json --maker "オルヴェンダ電機" --model "Desk Pro 7" \
      --model-number "DP-7000" --output-dir "$dir" >/dev/null 2>"$dir.log" ||
      { tail -5 "$dir.log" >&2; return 1; }
    ls "$dir"/*.json
  fi
}

for ((i = 1; i <= runs; i++)); do
  for kind in window measure; do
    for attempt in 1 2 3; do
      record=$(measure "$kind" "$out/$kind-$i-$attempt")
      status=0
      python3 "$here/check_server_truth.py" "$backend" "$record" || status=$?
      ((status == 3)) || break
      echo "server_truth_test: the machine spoilt $kind measurement $i"
    done
    ((status == 0)) || { echo "server_truth_test: $kind measurement $i failed"; exit 1; }
  done
done
echo "server_truth_test: passed"
