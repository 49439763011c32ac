#!/usr/bin/env bash
# Runs one whole measurement of the real program as a user would, with keys
# and clicks only (xdotool), on the current DISPLAY and default sound device:
# the details dialog (first refused empty, then filled), the main window,
# recording, playback, the timing details window (from the system menu,
# closed with Escape), two exports (the question answered No, then Yes).
# Leaves a screenshot of each step and the program's report files in OUTDIR.
#   scripts/drive-measurement.sh ORVENDA OUTDIR
# The report is written beside the executable, so ORVENDA is copied into
# OUTDIR/bin first, unless IN_PLACE is set: then ORVENDA runs where it is
# (an installed program, whose reports go where it puts them). The
# desktop's opener (xdg-open, xdg-email) is replaced by one that only
# records its calls in OUTDIR/opener.log.
# Environment: MAKER, MODEL, NUMBER (the details typed); ANSWERS, the answers
# to the export's question, one export each (default "No Yes"); STRAY_KEYS=1
# presses Return and Space in every state of the main window and checks that
# they change nothing there.
set -euo pipefail
export LC_ALL=C.UTF-8  # characters, not bytes, in the text to type
orvenda=$1 out=$2
: "${MAKER:=オルヴェンダ電機}" "${MODEL:=Desk Pro 7}" "${NUMBER:=DP-7000/ＪＰ}"
: "${ANSWERS:=No Yes}"
: "${MEASURE_TIMEOUT:=90}"
: "${STRAY_KEYS:=0}"

mkdir -p "$out/bin" "$out/shots"
program="$out/bin/orvenda"
if [[ -n ${IN_PLACE:-} ]]; then
  program=$orvenda
else
  cp "$orvenda" "$out/bin/orvenda"
fi
rm -f "$out"/bin/*.txt

# shellcheck source=scripts/window-driver.sh
source "$(dirname "$0")/window-driver.sh"
record_opener "$out"
log() { echo "drive: $*"; }
shot() { import -window root "$out/shots/$1.png"; log "screenshot $1"; }
type_text() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool type --delay 40 "$2"
}
# xdotool types a character the keyboard map lacks by remapping a spare key
# on the fly, and the program can miss a key whose map it has not taken in
# yet. So every character to be typed gets a key of its own before the
# program starts.
bind_keys() {
  local text="$MAKER$MODEL$NUMBER" code=200 ch k
  local -A bound=()
  for ((k = 0; k < ${#text}; k++)); do
    ch=${text:k:1}
    (($(printf '%d' "'$ch") < 128)) && continue
    [[ -n ${bound[$ch]:-} ]] && continue
    bound[$ch]=1
    xmodmap -e "keycode $code = $(printf 'U%04X' "'$ch") $(printf 'U%04X' "'$ch")"
    code=$((code + 1))
  done
}
bind_keys

# Return and Space in a state where neither may act: the program runs on,
# shows no new window, opens nothing; in a state with a full bar (Recorded,
# Finished) the bar stays full, so no measurement started.
stray_keys() {  # window, state name
  ((STRAY_KEYS)) || return 0
  local before after
  before=$(wc -l <"$out/opener.log")
  log "stray Return and Space in $2"
  keys "$1" Return space KP_Enter
  sleep 1.5
  kill -0 "$pid" 2>/dev/null || { log "the program ended on a stray key in $2"; exit 1; }
  [[ $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l) -eq 1 ]] \
    || { log "a stray key in $2 opened a window"; exit 1; }
  after=$(wc -l <"$out/opener.log")
  [[ $after -eq $before ]] || { log "a stray key in $2 opened something"; exit 1; }
  case $2 in
    recorded | finished) bar_full "$1" || { log "a stray key in $2 started a measurement"; exit 1; } ;;
  esac
  shot "stray-$2"
}

"$program" >"$out/orvenda.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

details=$(wait_window "" "$pid") || { log "no details dialog"; exit 1; }
sleep 0.5
shot 01-details

# An empty field is refused.
keys "$details" Return
refusal=$(wait_window "入力エラー項目") || { log "no refusal box"; exit 1; }
shot 02-refused
keys "$refusal" Return
sleep 0.5

type_text "$details" "$MAKER"
keys "$details" Tab
type_text "$details" "$MODEL"
keys "$details" Tab
type_text "$details" "$NUMBER"
shot 03-details-filled
keys "$details" Return

main=$(wait_window "Orvenda \(") || { log "no main window"; exit 1; }
sleep 0.5
shot 04-main

log "recording"
keys "$main" Return
stray_keys "$main" recording
sleep 5
shot 05-recording
wait_bar_full "$main" "$MEASURE_TIMEOUT" || exit 1
shot 06-recorded
stray_keys "$main" recorded

log "playing"
click_dlu "$main" 291 320 39 78
stray_keys "$main" playing
sleep 5
shot 07-playing
wait_bar_full "$main" "$MEASURE_TIMEOUT" || exit 1
# A disturbed run says so in a box of its own ("Orvenda"), which the user
# closes; the run goes on as any other, and the screenshot keeps the box.
for _ in $(seq 20); do
  disturbed=$(xdotool search --onlyvisible --all --pid "$pid" --name '^Orvenda$' 2>/dev/null | tail -1) \
    && [[ -n $disturbed ]] && break
  sleep 0.1
done
if [[ -n ${disturbed:-} ]]; then
  shot 08-disturbed
  log "the run was disturbed (the box is in the screenshot 08-disturbed)"
  keys "$disturbed" Return
  sleep 0.5
fi
shot 08-finished
stray_keys "$main" finished

log "timing details"
# The system menu by a right click on an empty spot (openbox keeps
# Alt+Space for its own window menu), then the item's mnemonic.
read -ra at <<<"$(dlu_to_px "$main" 291 320 20 58)"
xdotool mousemove --window "$main" "${at[0]}" "${at[1]}" click 3
sleep 0.5
shot 09-system-menu
xdotool key t
details=$(wait_window "タイミングの詳細") || { log "no timing details window"; exit 1; }
sleep 1
timeout 10 import -window "$details" "$out/shots/10-timing-details.png"
log "screenshot 10-timing-details"
keys "$details" Escape
sleep 0.5
if xdotool search --onlyvisible --name "タイミングの詳細" >/dev/null 2>&1; then
  log "Escape did not close the timing details"
  exit 1
fi

step=11
for answer in $ANSWERS; do
  log "exporting, answering $answer"
  click_dlu "$main" 291 320 43 305
  question=$(wait_window "ファイル出力") || {
    shot "$(printf '%02d' $step)-no-question"
    log "no question"
    exit 1
  }
  sleep 0.3
  shot "$(printf '%02d' $step)-question"
  step=$((step + 1))
  case $answer in
    Yes) keys "$question" Return ;;
    *) keys "$question" Escape ;;
  esac
  sleep 1.2  # a new second, so the next report gets a name of its own
done
shot "$(printf '%02d' $step)-after-export"

escape_to_exit "$main" "$pid" || { cat "$out/orvenda.log"; exit 1; }
trap - EXIT
[[ -n ${IN_PLACE:-} ]] || ls "$out"/bin/*.txt
