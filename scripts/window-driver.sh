# shellcheck shell=bash
# Helpers that drive the program's windows as a user would, with xdotool
# on the current DISPLAY; sourced by scripts/drive-measurement.sh and the
# end-to-end tests. Coordinates are the main window's dialog units (its
# template is 291 x 320).

# The newest visible window whose name matches, of process PID if given
# (every condition must hold): its id; waits up to 20 s.
wait_window() {  # name regex, [pid] → window id
  local id match=(--name "$1")
  [[ -n ${2:-} ]] && match=(--all --pid "$2" --name "$1")
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible "${match[@]}" 2>/dev/null | tail -1) \
      && [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

keys() {  # window, keys...
  local win=$1
  shift
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --delay 60 "$@"
}

# Pixel position of dialog-unit coordinates in a window whose template is
# TW x TH units: prints "X Y".
dlu_to_px() {  # window, template width, template height, x, y
  local geo w h
  geo=$(xdotool getwindowgeometry --shell "$1")
  w=$(sed -n 's/^WIDTH=//p' <<<"$geo")
  h=$(sed -n 's/^HEIGHT=//p' <<<"$geo")
  echo "$(($4 * w / $2)) $(($5 * h / $3))"
}
click_dlu() {  # window, template width, template height, x, y
  local at
  read -ra at <<<"$(dlu_to_px "$@")"
  xdotool mousemove --window "$1" "${at[0]}" "${at[1]}" click 1
}

window_exists() { xdotool getwindowname "$1" >/dev/null 2>&1; }

# Whether the main window's progress bar is filled at dialog-unit x (20:
# a measurement has begun; 278: it is whole). The bar's chunk is the
# highlight colour: clearly bluer than it is red.
bar_at() {  # window, x
  local at pixel
  window_exists "$1" || return 1
  read -ra at <<<"$(dlu_to_px "$1" 291 320 "$2" 225)"
  # On a window gone meanwhile, import would wait for a click on another.
  pixel=$(timeout 10 import -window "$1" -crop "1x1+${at[0]}+${at[1]}" txt:- | tail -1)
  [[ $pixel =~ \(([0-9]+),([0-9]+),([0-9]+) ]] || return 1
  ((BASH_REMATCH[3] > BASH_REMATCH[1] + 80))
}
bar_full() { bar_at "$1" 278; }
# The measurement has ended once the progress bar is full. The window then
# sounds its one-second tone, and only after it shows the results and sets
# its buttons, so the wait goes on past the tone. Says so, and fails, when
# the bar is not full within the timeout.
wait_bar_full() {  # window, timeout in seconds
  local deadline=$((SECONDS + $2))
  until bar_full "$1"; do
    window_exists "$1" || { echo "the window closed before the measurement ended"; return 1; }
    ((SECONDS < deadline)) || { echo "the measurement did not end in $2 s"; return 1; }
    sleep 0.5
  done
  sleep 1.5
}

# Escape on the window: process PID (a child of this shell, so not to be
# called in a $(...) subshell) must end within 5 s, with status 0. Says
# why not, and fails, otherwise.
escape_to_exit() {  # window, pid
  local status=0
  keys "$1" Escape
  for _ in $(seq 50); do kill -0 "$2" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$2" 2>/dev/null && { echo "the program did not end on Escape"; return 1; }
  wait "$2" || status=$?
  ((status == 0)) || { echo "the program ended with status $status on Escape"; return 1; }
}

# Replaces the desktop's opener (xdg-open, xdg-email) for the program
# started from this shell with one that only records each call, one line
# "TOOL ARGS" a call, in DIR/opener.log; the stand-ins go to DIR/opener/,
# first on PATH.
record_opener() {  # dir
  local tool
  mkdir -p "$1/opener"
  for tool in xdg-open xdg-email; do
    printf '#!/bin/sh\nprintf "%%s %%s\\n" "%s" "$*" >>"%s"\n' "$tool" "$1/opener.log" \
      >"$1/opener/$tool"
    chmod +x "$1/opener/$tool"
  done
  : >"$1/opener.log"
  export PATH="$1/opener:$PATH"
}
