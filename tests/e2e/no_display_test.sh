#!/usr/bin/env bash
# The real program without a usable display, checked from outside: a
# display that is not there, none at all, and a frozen X server (an Xvfb
# stopped with SIGSTOP) each end the start with one line on stderr, in
# Japanese and English, and status 5 (a status of its own), at once or
# within the bounded wait for an answer; the offscreen platform still
# starts, and says nothing of Qt's.
#   tests/e2e/no_display_test.sh ORVENDA
# Needs Xvfb; uses display numbers of its own, whatever DISPLAY says.
set -euo pipefail
orvenda=$(realpath "$1")
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -n $xvfb_pid ]]; then
    kill -CONT "$xvfb_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "no_display_test: $*"; exit 1; }

free_display() {
  local n
  for n in $(seq 300 400); do
    if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then echo "$n"; return 0; fi
  done
  return 1
}

# Runs the program with the environment given (after a clean one) and
# fills status, seconds and the stderr file; a run that outlives `limit`
# seconds is stopped (status 124).
run() {  # limit, env assignments...
  local limit=$1; shift
  local start=$SECONDS
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u QT_QPA_PLATFORM "$@" \
    timeout -k 5 "$limit" "$orvenda" >"$work/out" 2>"$work/err" </dev/null || status=$?
  seconds=$((SECONDS - start))
}

# One line that names the display problem in both languages, status 5, no
# abort and nothing of Qt's.
expect_line() {  # case, Japanese part, English part, most seconds
  local name=$1
  [[ $status -eq 5 ]] || { cat "$work/err"; fail "$name: status $status, not 5"; }
  [[ $seconds -le $4 ]] || fail "$name: took $seconds s"
  [[ $(wc -l <"$work/err") -eq 1 ]] || { cat "$work/err"; fail "$name: not one line"; }
  grep -qF "$2" "$work/err" || { cat "$work/err"; fail "$name: no '$2'"; }
  grep -qF "$3" "$work/err" || { cat "$work/err"; fail "$name: no '$3'"; }
  if grep -qiE "qt|plugin|abort" "$work/err"; then cat "$work/err"; fail "$name: Qt's hints"; fi
  echo "no_display_test: $name: $(cat "$work/err")"
}

missing=$(free_display) || fail "no free display number"
run 20 DISPLAY=":$missing"
expect_line "display :$missing not there" "ディスプレイ :$missing に接続できません" \
  "cannot connect to the display :$missing" 5

run 20
expect_line "no DISPLAY" "DISPLAY が設定されていません" "DISPLAY is not set" 5

# A frozen X server: it takes the connection and never answers.
frozen=$(free_display) || fail "no free display number"
Xvfb ":$frozen" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  [[ -S /tmp/.X11-unix/X$frozen ]] && break
  sleep 0.05
done
[[ -S /tmp/.X11-unix/X$frozen ]] || fail "Xvfb :$frozen did not come up"
kill -STOP "$xvfb_pid"
run 60 DISPLAY=":$frozen"
# The wait for an answer is three seconds; the rest is room for a busy
# machine.
expect_line "frozen display :$frozen" "ディスプレイ :$frozen が応答しません" \
  "the display :$frozen does not answer" 15

# Qt itself finds no platform (no Wayland here): still the one line.
run 20 DISPLAY=":$missing" QT_QPA_PLATFORM=wayland
expect_line "no Wayland platform" "ウィンドウシステム (wayland) に接続できません" \
  "cannot connect to the window system (wayland)" 5

# Offscreen needs no display, even with a frozen one set: the program is
# still up, waiting in its details dialog, when it is stopped.
# Qt's own chatter stays out of standard error (without XDG_RUNTIME_DIR,
# QStandardPaths warns about it).
run 5 -u XDG_RUNTIME_DIR DISPLAY=":$frozen" QT_QPA_PLATFORM=offscreen
[[ $status -eq 124 ]] || { cat "$work/err"; fail "offscreen: ended with $status"; }
if grep -q "orvenda:" "$work/err"; then cat "$work/err"; fail "offscreen: refused"; fi
[[ ! -s $work/err ]] || { cat "$work/err"; fail "offscreen: Qt's messages on standard error"; }
echo "no_display_test: passed"
