#!/usr/bin/env bash
# A whole measurement from the command line on the virtual sound card with
# real-time scheduling refused, as on a desktop without RealtimeKit and
# without the rights: no CAP_SYS_NICE (dropped where the test runs as root),
# RLIMIT_RTPRIO 0, no system bus. The summary names the cause, the record
# holds it with what it did to the run (the wake-up watch at normal
# priority), and the program's log says it once.
#   tests/e2e/realtime_refused_test.sh ORVENDA
# Needs a sound server (scripts/test.sh provides one); no display.
set -euo pipefail
orvenda=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/orvenda-rt-refused.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "realtime_refused_test: $*" >&2; exit 1; }
unset DISPLAY WAYLAND_DISPLAY

refuse=(prlimit --rtprio=0:0)
if ((EUID == 0)); then
  refuse=(setpriv --bounding-set=-sys_nice --inh-caps=-sys_nice "${refuse[@]}")
fi
measure() {  # output dir, extra arguments...
  local out=$1
  shift
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-such-bus" "${refuse[@]}" \
    "$orvenda" --measure --maker A --model B --model-number C --output-dir "$out" "$@"
}

status=0
measure "$work/out" >"$work/summary.txt" 2>"$work/log.txt" || status=$?
cat "$work/summary.txt"
# Without real time on a busy machine the run may well be disturbed: then
# it says so (status 4), and the findings are still there.
if [[ $status -eq 4 ]]; then
  grep -q "^測定中に次のことが起きました。$" "$work/summary.txt" \
    || fail "status 4, but the summary names no disturbance"
else
  [[ $status -eq 0 ]] || fail "exit status $status"
fi
grep -q "^  \[悪影響\] リアルタイム優先度: 録音・再生のスレッドにリアルタイム優先度が与えられず" \
  "$work/summary.txt" || fail "the summary does not name the refused real time"
grep -q "^このパソコンの設定と測定中の状態:$" "$work/summary.txt" || fail "no findings in the summary"
[[ $(grep -c "real-time scheduling refused" "$work/log.txt") -eq 1 ]] \
  || fail "the log does not say the refusal once"

json=$(ls "$work/out"/*.json)
python3 "$here/../validate_report_json.py" "$json"
python3 - "$json" <<'PY'
import json, sys
system = json.load(open(sys.argv[1]))["system"]
rt = system["realtime"]
assert rt["refused"] > 0 and rt["grantedDirectly"] == 0 and rt["grantedByRealtimeKit"] == 0, rt
assert rt["refusal"].startswith("SCHED_FIFO: "), rt["refusal"]
watch = system["wakeLateness"]
assert not watch["realtime"] and watch["wakes"] > 30000, (watch["realtime"], watch["wakes"])
finding = next(f for f in system["findings"] if f["check"] == "realtime")
assert finding["level"] == "harm" and finding["advice"], finding
effect = [e for e in finding["evidence"] if e.startswith("通常の優先度でのスレッドの起床の遅れ")]
assert effect, finding["evidence"]
print("refused:", rt["refusal"])
print("effect:", effect[0])
PY
echo "realtime_refused_test: passed"
