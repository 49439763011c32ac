#!/usr/bin/env bash
# F1 in the details dialog and in the main window, and the main window's
# button "ヘルプとお願い", open the help page that comes with the real
# program with the desktop's opener: the copy beside it in a build tree
# (help/index.html), or the installed one (../share/doc/orvenda/help/ from
# its folder). The opener is replaced by one that records what it is
# given; the page it names must be there, with its pictures.
#   tests/e2e/help_page_test.sh ORVENDA
# Needs DISPLAY (scripts/with-xvfb.sh); no sound device is used.
set -euo pipefail
export LC_ALL=C.UTF-8
orvenda=$(realpath "$1")
[[ -n ${DISPLAY:-} ]] || { echo "help_page_test: no DISPLAY"; exit 1; }
out="$PWD/e2e-artifacts/help_page"
rm -rf "$out"
mkdir -p "$out"
# shellcheck source=scripts/window-driver.sh
source "$(dirname "$0")/../../scripts/window-driver.sh"
fail() { echo "help_page_test: $*"; exit 1; }

folder=$(dirname "$orvenda")
page=$folder/help/index.html
[[ -f $page ]] || page=$(realpath -m "$folder/../share/doc/orvenda/help/index.html")
[[ -f $page ]] || fail "no help page beside $orvenda nor installed"

record_opener "$out"

# Waits for the opener's call number N, which must open the page.
opened() {  # N, what was pressed
  for _ in $(seq 50); do
    [[ $(wc -l <"$out/opener.log") -ge $1 ]] && break
    sleep 0.1
  done
  local line
  line=$(sed -n "${1}p" "$out/opener.log")
  [[ $line == "xdg-open $page" ]] || fail "$2 opened \"$line\", not $page"
  echo "$2: $line"
}

"$orvenda" >"$out/orvenda.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
details=$(wait_window "" "$pid") || fail "no details dialog"
sleep 0.5
keys "$details" F1
opened 1 "F1 in the details dialog"

xdotool type --delay 40 a
keys "$details" Tab
xdotool type --delay 40 b
keys "$details" Tab
xdotool type --delay 40 c
keys "$details" Return
main=$(wait_window "Orvenda \(") || fail "no main window"
sleep 0.5
keys "$main" F1
opened 2 "F1 in the main window"
click_dlu "$main" 291 320 119 305  # ヘルプとお願い
opened 3 "the help button"
import -window root "$out/main.png"
[[ $(wc -l <"$out/opener.log") -eq 3 ]] || fail "more was opened: $(cat "$out/opener.log")"

# The page names only pictures and a style sheet that stand beside it.
grep -o 'src="[^"]*"\|href="[^":#]*"' "$page" | sed 's/^[a-z]*="//; s/"$//' | sort -u |
  while read -r file; do
    [[ -f $(dirname "$page")/$file ]] || fail "the page's $file is missing"
  done

escape_to_exit "$main" "$pid" || { cat "$out/orvenda.log"; fail "no clean end"; }
trap - EXIT
echo "help_page_test: passed ($page)"
