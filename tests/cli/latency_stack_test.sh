#!/usr/bin/env bash
# orvenda --latency on a sound server's virtual card (PulseAudio, or
# PipeWire through its PulseAudio server): the sink's monitor is the
# default source, so the output comes back. Three runs measure, each record
# validates, and they agree within 2 ms (below). A source with
# no loop (the monitor of a second null sink) gives no number within the
# measurement's 15 s, with and without a silent stream that keeps that sink
# rendering as a microphone runs: no echo (exit status 6) or lost sound
# (4, or 2 for a device that stopped), and no echo in at least one of the two. PulseAudio's null sink with
# no client renders in blocks of seconds, which stalls its monitor; on
# PipeWire the silent stream's 10 ms latency changes the graph's quantum
# mid-run, which may underrun the output.
#   tests/cli/latency_stack_test.sh ORVENDA
# Needs the stack's server up (scripts/test.sh starts it) and pactl.
set -uo pipefail
orvenda=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/orvenda-latency.XXXXXX")
module="" keeper=""
default_source=$(pactl get-default-source)
cleanup() {
  [[ -n $keeper ]] && kill "$keeper" 2>/dev/null
  pactl set-default-source "$default_source" 2>/dev/null
  [[ -n $module ]] && pactl unload-module "$module" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "latency_stack_test: $*" >&2
  exit 1
}
unset DISPLAY WAYLAND_DISPLAY
export LC_ALL=C.UTF-8

for run in 1 2 3; do
  status=0
  "$orvenda" --latency --json >"$work/run$run.json" 2>"$work/run$run.log" || status=$?
  [[ $status -eq 0 ]] || { cat "$work/run$run.log" >&2; fail "run $run: exit status $status"; }
  python3 "$here/../validate_report_json.py" "$work/run$run.json" || fail "run $run: not valid"
done
# The runs agree: each one's sound path and round trip within 2 ms of their
# mid-range, on either server (each through the server's own backend, whose
# positions are the server's timing).
python3 - "$work"/run*.json <<'PY' || fail "the runs do not agree"
import json, sys
runs = [json.load(open(p))["latency"] for p in sys.argv[1:]]
for name in ("soundPath", "roundTrip"):
    means = [r[name]["meanMs"] for r in runs if r[name] is not None]
    print(f"{name}: " + ", ".join(f"{m:.2f}" for m in means) + " ms")
    if len(means) != len(runs) or max(means) - min(means) > 4:
        sys.exit(1)
PY
# A source that hears nothing of the output: a null sink's monitor.
module=$(pactl load-module module-null-sink sink_name=orvenda_quiet \
  sink_properties=device.description=Quiet) || fail "no second null sink"
for ((i = 0; i < 100; i++)); do
  pactl set-default-source orvenda_quiet.monitor 2>/dev/null &&
    [[ $(pactl get-default-source) == orvenda_quiet.monitor ]] && break
  sleep 0.1
done
[[ $(pactl get-default-source) == orvenda_quiet.monitor ]] || fail "the quiet source is not the default"
# quiet NAME STATUS...: a run on the quiet source ends within the limit
# with one of the statuses, its text on standard error, a record without
# figures on standard output.
quiet() {
  local name=$1 start took status=0
  shift
  start=$(date +%s%N)
  "$orvenda" --latency --json >"$work/quiet.json" 2>"$work/quiet.log" || status=$?
  took=$((($(date +%s%N) - start) / 1000000))
  cat "$work/quiet.log"
  python3 - "$work/quiet.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))["latency"]
print(d["outcome"], d["devices"]["input"], d["devices"]["output"])
sys.exit(d["roundTrip"] is not None or d["soundPath"] is not None)
PY
  (($? == 0)) || fail "$name: a figure in the record"
  [[ " $* " == *" $status "* ]] || fail "$name: exit status $status, not one of $*"
  case $status in
    6) grep -q "No echo was found" "$work/quiet.log" || fail "$name: the no-echo text is missing" ;;
    4) grep -q "broke off or stood still" "$work/quiet.log" || fail "$name: no text for it" ;;
  esac
  ((took <= 15500)) || fail "$name: took $took ms"
  echo "$name: status $status in $took ms"
  [[ $status -eq 6 ]] && no_echo=1
  return 0
}
no_echo=0
quiet "no loop, no client" 6 4 2
pacat --playback --device=orvenda_quiet --raw --format=s16le --rate=8000 --channels=1 \
  --latency-msec=10 </dev/zero >/dev/null 2>&1 &
keeper=$!
# As the virtual card's own keeper does: once the sink renders in small
# steps, the block it rendered ahead plays out within 2.2 s.
for ((i = 0; i < 100; i++)); do
  latency=$(pactl list sinks | sed -nE '/Name: orvenda_quiet$/,/Latency:/s/.*configured ([0-9]+) usec.*/\1/p')
  [[ -n $latency ]] && ((latency <= 50000)) && break
  sleep 0.1
done
sleep 2.2
quiet "no loop" 6 4 2
((no_echo)) || fail "no loop: neither run gave the no-echo result"
