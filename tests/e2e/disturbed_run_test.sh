#!/usr/bin/env bash
# What the command line says of a run that was disturbed or could not be
# written, on the real program and private sound servers of the test's own
# (scripts/virtual-sound-card.sh), checked from outside:
# - the server frozen (SIGSTOP) for 0.6 s in the middle of the playback:
#   status 4, the record on standard output names the disturbance in its
#   `disturbances`, the report is written, and standard error says that the
#   rating does not show the card's clock;
# - the report's folder taken away during the recording: status 3, and the
#   summary is printed all the same, saying that no report was written.
#   tests/e2e/disturbed_run_test.sh ORVENDA
# Needs no display; the suite's own server is left alone.
set -euo pipefail
orvenda=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
card="$root/scripts/virtual-sound-card.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvenda-disturbed.XXXXXX")
unset DISPLAY WAYLAND_DISPLAY

servers=() pids=()
cleanup() {
  local p d
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  for d in "${servers[@]}"; do
    kill -CONT "$(cat "$d/pid" 2>/dev/null)" 2>/dev/null || true
    bash "$card" stop "$d" || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "disturbed_run_test: $*" >&2; exit 1; }
log() { echo "disturbed_run_test: $*"; }

# Starts a private server and the measurement on it, in the background:
# `name` names its files; the server's pid in server_pid, the program's in
# run_pid.
start_run() {  # name, extra arguments...
  local name=$1
  shift
  local env
  env=$(bash "$card" start) || fail "no private sound server"
  (
    eval "$env"
    exec "$orvenda" --measure --maker A --model B --model-number C "$@" \
      >"$work/$name.out" 2>"$work/$name.err"
  ) &
  run_pid=$!
  pids+=("$run_pid")
  local dir
  dir=$(eval "$env"; echo "$ORVENDA_VIRTUAL_SOUND_CARD")
  servers+=("$dir")
  server_pid=$(cat "$dir/pid")
}
wait_line() {  # file, line, seconds
  local deadline=$((SECONDS + $3))
  until grep -qx "$2" "$1" 2>/dev/null; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

mkdir -p "$work/frozen-out" "$work/gone"
start_run frozen --output-dir "$work/frozen-out" --json
frozen_pid=$run_pid frozen_server=$server_pid
start_run gone --output-dir "$work/gone"
gone_pid=$run_pid

# The folder goes, and a file takes its name, while the recording runs.
wait_line "$work/gone.err" "recording 500/1001" 60 || fail "gone: the recording did not run"
rm -rf "$work/gone"
: >"$work/gone"
# The server stops for 0.6 s while the playback runs.
wait_line "$work/frozen.err" "playback 300/1001" 90 || fail "frozen: the playback did not run"
kill -STOP "$frozen_server"
sleep 0.6
kill -CONT "$frozen_server"
log "server frozen for 0.6 s at playback 300"

status=0
wait "$frozen_pid" || status=$?
cat "$work/frozen.err" | grep -v "/1001$" || true
[[ $status -eq 4 ]] || fail "frozen: status $status, not 4"
python3 "$here/../validate_report_json.py" "$work/frozen.out"
python3 - "$work/frozen.out" <<'PY'
import json, sys
record = json.load(open(sys.argv[1]))
kinds = [(d["direction"], d["kind"]) for d in record["disturbances"]]
assert any(direction == "playback" for direction, _ in kinds), kinds
assert record["reportFile"], "no report named"
print("disturbed_run_test: frozen: disturbances", kinds)
PY
ls "$work/frozen-out"/*.txt >/dev/null || fail "frozen: no report written"
grep -q "the measurement was disturbed: its rating does not show the sound card's clock" \
  "$work/frozen.err" || fail "frozen: standard error does not say so"

status=0
wait "$gone_pid" || status=$?
cat "$work/gone.err" | grep -v "/1001$" || true
[[ $status -eq 3 ]] || fail "gone: status $status, not 3"
grep -q "^録音: 1000 回, " "$work/gone.out" || { cat "$work/gone.out"; fail "gone: no figures"; }
grep -q "^再生: " "$work/gone.out" || { cat "$work/gone.out"; fail "gone: no playback figures"; }
grep -q "^レベル" "$work/gone.out" || { cat "$work/gone.out"; fail "gone: no verdict"; }
grep -qx "レポート: 書き出せませんでした" "$work/gone.out" \
  || { cat "$work/gone.out"; fail "gone: the summary does not say the report is missing"; }
grep -q "measured, but the report could not be written" "$work/gone.err" \
  || fail "gone: standard error does not say so"
log "passed"
