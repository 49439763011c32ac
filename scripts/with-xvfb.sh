#!/usr/bin/env bash
# Runs a command with a private virtual display (Xvfb) as DISPLAY, with a
# small window manager (openbox) on it so that windows have their title bars
# as on a desktop, and stops both afterwards. The command's exit status is
# the script's.
#   scripts/with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail

# Xvfb chooses a free display number itself and writes it to a descriptor
# once it accepts connections (-displayfd), so two runs never race for one.
tmp=$(mktemp -d)
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xvfb_pid=$!
wm_pid=
trap 'kill $wm_pid "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$tmp"' EXIT
display=
read -r -t 30 display <"$tmp/display" || true
[[ $display =~ ^[0-9]+$ ]] || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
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
