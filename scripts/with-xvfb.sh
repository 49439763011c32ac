#!/usr/bin/env bash
# Runs a command with a private virtual display (Xvfb) as DISPLAY, and stops
# the display afterwards. The command's exit status is the script's.
#   scripts/with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail

for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
done
: "${display:?no free display number}"

Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  sleep 0.05
done
export DISPLAY=":$display"
"$@"
