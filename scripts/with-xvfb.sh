#!/usr/bin/env bash
# Runs a command with a private virtual display (Xvfb) as DISPLAY, with a
# small window manager (openbox) on it so that windows have their title bars
# as on a desktop, and stops both afterwards. The command's exit status is
# the script's.
#   scripts/with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail

for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
done
: "${display:?no free display number}"

Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
wm_pid=
trap 'kill $wm_pid "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  sleep 0.05
done
export DISPLAY=":$display"
if command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
fi
"$@"
