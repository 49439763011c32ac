#!/usr/bin/env bash
# The main window's system menu, with its about item, opens on Shift+F10 and
# on the Menu key of the real window (one menu, at the window), as well as
# on the right click; its about item opens the about box.
#   tests/e2e/system_menu_keys_test.sh ORVENDA
# Needs DISPLAY (scripts/with-xvfb.sh); no sound device is used.
set -euo pipefail
orvenda=$(realpath "$1")
[[ -n ${DISPLAY:-} ]] || { echo "system_menu_keys_test: no DISPLAY"; exit 1; }
out="$PWD/e2e-artifacts/system_menu_keys"
rm -rf "$out"
mkdir -p "$out"
# shellcheck source=scripts/window-driver.sh
source "$(dirname "$0")/../../scripts/window-driver.sh"

fail() { echo "system_menu_keys_test: $*"; exit 1; }
windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
wait_windows() {  # count
  for _ in $(seq 100); do
    [[ $(windows) -eq $1 ]] && return 0
    sleep 0.1
  done
  return 1
}

"$orvenda" >"$out/orvenda.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
wait_windows 1 || fail "no details dialog"
details=$(xdotool search --onlyvisible --pid "$pid" | head -1)
sleep 0.5
xdotool windowfocus --sync "$details" 2>/dev/null || true
xdotool type --delay 40 a
xdotool key --delay 60 Tab
xdotool type --delay 40 b
xdotool key --delay 60 Tab
xdotool type --delay 40 c
xdotool key --delay 60 Return
main=$(wait_window "Orvenda \(") || fail "no main window"
wait_windows 1 || fail "the details dialog stayed"
sleep 0.5

# An empty part of the main window (291 x 320 dialog units): right of the
# input device line's row, above the recording row.
info=$(xwininfo -id "$main")
width=$(sed -n 's/.*Width: *//p' <<<"$info") height=$(sed -n 's/.*Height: *//p' <<<"$info")
empty_x=$((230 * width / 291)) empty_y=$((27 * height / 320))

# The input device line, a read-only edit field with a menu of its own on
# a right click.
device_x=$((150 * width / 291)) device_y=$((13 * height / 320))

for key in shift+F10 Menu Menu-in-an-edit right-click; do
  xdotool windowfocus --sync "$main" 2>/dev/null || true
  if [[ $key == right-click ]]; then
    xdotool mousemove --window "$main" "$empty_x" "$empty_y" click 3
  elif [[ $key == Menu-in-an-edit ]]; then
    xdotool mousemove --window "$main" "$device_x" "$device_y" click 1
    xdotool key Menu
  else
    xdotool key "$key"
  fi
  wait_windows 2 || fail "$key opened no menu"
  sleep 0.3
  [[ $(windows) -eq 2 ]] || fail "$key opened $(($(windows) - 1)) menus"
  import -window root "$out/menu-$key.png"
  xdotool key a  # the about item's mnemonic
  about=$(wait_window "ﾊﾞｰｼﾞｮﾝ情報") || fail "the about item of $key's menu opened no about box"
  sleep 0.3
  xdotool windowfocus --sync "$about" 2>/dev/null || true
  xdotool key Escape
  wait_windows 1 || fail "the about box stayed"
  kill -0 "$pid" 2>/dev/null || fail "the program ended"
done

escape_to_exit "$main" "$pid" || { cat "$out/orvenda.log"; fail "no clean end"; }
trap - EXIT
echo "system_menu_keys_test: passed; screenshots in $out"
