#!/usr/bin/env bash
# The machine details dialog of the real program has an empty caption: its
# title bar shows nothing, neither the program's name nor the window
# manager's word for a window without a name. Checked on the window's
# properties (xprop) and on a screenshot of its title bar.
#   tests/e2e/details_caption_test.sh ORVENDA
# Needs DISPLAY with a window manager (scripts/with-xvfb.sh gives openbox).
set -euo pipefail
export LC_ALL=C.UTF-8
orvenda=$(realpath "$1")
[[ -n ${DISPLAY:-} ]] || { echo "details_caption_test: no DISPLAY"; exit 1; }
out="$PWD/e2e-artifacts/details_caption"
rm -rf "$out"
mkdir -p "$out"
# shellcheck source=scripts/window-driver.sh
source "$(dirname "$0")/../../scripts/window-driver.sh"
fail() { echo "details_caption_test: $*"; exit 1; }

"$orvenda" >"$out/orvenda.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
id=$(wait_window "" "$pid") || fail "no details dialog"
sleep 0.5
# A title that shows nothing: only blanks and zero-width characters.
shows_nothing() {
  [[ -z $(printf '%s' "$1" | LC_ALL=C sed 's/\xe2\x80\x8b//g; s/\xe2\x80\x8c//g; s/\xe2\x80\x8d//g; s/ //g') ]]
}
for prop in _NET_WM_NAME _NET_WM_VISIBLE_NAME; do
  line=$(xprop -id "$id" "$prop")
  echo "$line"
  [[ $line =~ =\ \"(.*)\"$ ]] || fail "$prop has no text: $line"
  shows_nothing "${BASH_REMATCH[1]}" || fail "$prop shows \"${BASH_REMATCH[1]}\""
done

# The title bar: between the window's icon and its buttons every column
# looks the same (a gradient from top to bottom, no letters).
import -window root "$out/screen.png"
info=$(xwininfo -id "$id")
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
w=$(sed -n 's/.*Width: *//p' <<<"$info")
top=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -E 's/.*= ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+).*/\3/')
((top > 4)) || fail "no title bar ($top px)"
convert "$out/screen.png" -crop "$((w - 120))x$((top - 4))+$((x + 40))+$((y - top + 2))" +repage "$out/title.png"
strip=$(convert "$out/title.png" -unique-colors -format '%w' info:)
column=$(convert "$out/title.png" -crop 1x+0+0 +repage -unique-colors -format '%w' info:)
echo "title bar: $strip colours across, $column in one column"
((strip == column)) || fail "the title bar shows something (see $out/title.png)"

escape_to_exit "$id" "$pid" || { cat "$out/orvenda.log"; fail "no clean end"; }
trap - EXIT
echo "details_caption_test: passed"
