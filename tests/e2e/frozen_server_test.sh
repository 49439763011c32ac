#!/usr/bin/env bash
# The real program on a sound server that freezes (SIGSTOP), checked from
# outside: closed with Escape mid-recording and mid-playback, the process
# ends with status 0 no more than 1.5 s later than it ends on a live server
# (measured first, on this build and this machine as they are now); frozen
# while the details dialog is up, the main window still comes, no more
# than 1 s (the bound of an open) and that allowance later than on a live
# server, and the program still ends so. The test starts private
# PulseAudio servers of its own (scripts/virtual-sound-card.sh), one per
# freeze, and thaws and stops each; the suite's server is left alone.
#   tests/e2e/frozen_server_test.sh ORVENDA
# Needs DISPLAY (scripts/with-xvfb.sh).
set -euo pipefail
orvenda=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
card="$root/scripts/virtual-sound-card.sh"
# shellcheck source=scripts/window-driver.sh
source "$root/scripts/window-driver.sh"
[[ -n ${DISPLAY:-} ]] || { echo "frozen_server_test: no DISPLAY"; exit 1; }

out="$PWD/e2e-artifacts/frozen_server"
rm -rf "$out"
mkdir -p "$out"
# A device that does not answer holds the program half a second at its
# close; the rest is room for a busy machine. A run that outlives
# `give_up` seconds counts as held.
allowance_ms=1500 give_up=30 live_ms='' live_open_ms=''

server_dir='' server_pid='' pid=''
fail() { echo "frozen_server_test: $*"; exit 1; }
log() { echo "frozen_server_test: $*"; }
ms() { echo $(($(date +%s%N) / 1000000)); }

start_server() {
  local env
  env=$(bash "$card" start) || fail "no private sound server"
  eval "$env"
  server_dir=$ORVENDA_VIRTUAL_SOUND_CARD
  server_pid=$(cat "$server_dir/pid")
}
stop_server() {
  kill -CONT "$server_pid" 2>/dev/null || true
  bash "$card" stop "$server_dir" || true
  server_dir='' server_pid=''
}
freeze() { kill -STOP "$server_pid"; log "server frozen"; }
cleanup() {
  [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null || true
  [[ -n $server_dir ]] && stop_server
  return 0
}
trap cleanup EXIT

# A new measurement empties the bar before it fills it again.
bar_restarted() { ! bar_at "$1" 278 && bar_at "$1" 20; }
wait_until() {  # seconds, command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# Starts the program and fills its details dialog; the main window's id
# in `main`. `before_main` runs with the details filled, before Return.
open_main() {  # case name, before_main command
  "$orvenda" >"$out/$1.log" 2>&1 &
  pid=$!
  local details
  details=$(wait_window "" "$pid") || fail "$1: no details dialog"
  sleep 0.5
  for text in A B C; do
    keys "$details" "$text" Tab
  done
  "$2"
  keys "$details" Return
  local opening
  opening=$(ms)
  main=$(wait_window "Orvenda \(" "$pid") || fail "$1: no main window"
  opened=$(($(ms) - opening))
  log "$1: main window open ${opened} ms after the details"
  # An open that gets no answer is given up after a second.
  if [[ -n $live_open_ms ]] && ((opened > live_open_ms + 1000 + allowance_ms)); then
    fail "$1: the main window took ${opened} ms, against ${live_open_ms} ms on a live server"
  fi
  sleep 0.5
}

# Escape on the main window: the process must end with status 0, on a
# frozen server within the allowance after the live close's time.
close_and_expect_exit() {  # case name
  keys "$main" Escape
  local closing status=0
  closing=$(ms)
  while kill -0 "$pid" 2>/dev/null && (($(ms) - closing <= give_up * 1000)); do sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && { cat "$out/$1.log"; fail "$1: still running ${give_up} s after Escape"; }
  took=$(($(ms) - closing))
  wait "$pid" || status=$?
  pid=
  [[ $status -eq 0 ]] || { cat "$out/$1.log"; fail "$1: exit status $status"; }
  log "$1: ended ${took} ms after Escape, status 0"
  if [[ -n $live_ms ]] && ((took > live_ms + allowance_ms)); then
    fail "$1: ${took} ms, more than ${allowance_ms} ms over the ${live_ms} ms of a live close"
  fi
}

nothing() { :; }

start_server
open_main live nothing
keys "$main" Return
wait_until 20 bar_at "$main" 20 || fail "live: the recording did not start"
sleep 1
close_and_expect_exit live
live_ms=$took live_open_ms=$opened

open_main mid-recording nothing
keys "$main" Return
wait_until 20 bar_at "$main" 20 || fail "mid-recording: the recording did not start"
sleep 1
freeze
sleep 0.5
close_and_expect_exit mid-recording
stop_server

start_server
open_main mid-playback nothing
keys "$main" Return
wait_bar_full "$main" 90 || fail "mid-playback: the recording did not end"
click_dlu "$main" 291 320 39 78
wait_until 20 bar_restarted "$main" || fail "mid-playback: the playback did not start"
sleep 1
freeze
sleep 0.5
close_and_expect_exit mid-playback
stop_server

start_server
open_main before-main freeze
close_and_expect_exit before-main
stop_server

echo "frozen_server_test: passed"
