#!/usr/bin/env bash
# A whole measurement from the command line (orvenda --measure) on the
# virtual sound card, checked from outside: exit status 0, one report of the
# window's form (tests/e2e/check_report.sh), the JSON record agreeing with
# it, and the input device named by --input-device being the one measured:
# a PCM of the test's own that passes the card's sound through and keeps a
# copy of what was recorded.
#   tests/e2e/measure_cli_test.sh ORVENDA
# Needs a sound server (scripts/test.sh provides one); no display.
set -euo pipefail
orvenda=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/orvenda-measure.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "measure_cli_test: $*" >&2; exit 1; }

# The test's PCM, in a home of its own: ALSA reads ~/.asoundrc.
mkdir -p "$work/home"
cat >"$work/home/.asoundrc" <<ASOUND
pcm.orvenda_tap {
  type file
  slave.pcm "pulse"
  file "$work/tap.raw"
  format "raw"
}
ASOUND
export HOME="$work/home"
unset DISPLAY WAYLAND_DISPLAY

# The device list names what can be measured: on a sound server, the
# server's own sink and its monitor by the server's names (what the
# server's backend opens), not ALSA's null plugin, which opens but passes
# sound at no pace. A name only ALSA knows (the tap, null) still reaches
# ALSA.
"$orvenda" --list-devices >"$work/devices.txt" || fail "--list-devices: status $?"
grep -q "^  orvenda_null.monitor " "$work/devices.txt" \
  || { cat "$work/devices.txt"; fail "no monitor in the list"; }
grep -q "^  orvenda_null " "$work/devices.txt" || { cat "$work/devices.txt"; fail "no sink"; }
! grep -q "^  null " "$work/devices.txt" || { cat "$work/devices.txt"; fail "null is listed"; }
status=0
"$orvenda" --measure --maker A --model B --model-number C --input-device null \
  --output-dir "$work/null" >/dev/null 2>"$work/null.err" || status=$?
[[ $status -eq 2 ]] || fail "--input-device null: status $status, not 2"
grep -q 'cannot record from "null": not a sound card' "$work/null.err" \
  || { cat "$work/null.err"; fail "--input-device null: not said"; }

maker="オルヴェンダ電機" model="Desk Pro 7" number="DP-7000/ＪＰ"
status=0
"$orvenda" --measure --maker "$maker" --model "$model" --model-number "$number" \
  --input-device orvenda_tap --output-dir "$work/out" --json >"$work/record.json" \
  2>"$work/progress.log" || status=$?
cat "$work/progress.log"
[[ $status -eq 0 ]] || fail "exit status $status"

mapfile -t reports < <(ls "$work/out"/*.txt)
[[ ${#reports[@]} -eq 1 ]] || fail "${#reports[@]} reports, not 1"
bash "$here/check_report.sh" "${reports[0]}" 1 "$maker" "$model" "$number"

# Progress as plain lines: standard error is not a terminal here.
grep -qx "recording 1001/1001" "$work/progress.log" || fail "no progress line for the recording"
grep -qx "writing the report" "$work/progress.log" || fail "no line for the export"

# The chosen input was measured: the tap holds the 1001 buffers of 320
# bytes that the recording took (and perhaps a period more), and the
# report's input device line names it.
size=$(stat -c %s "$work/tap.raw" 2>/dev/null || echo 0)
((size >= 320320)) || fail "the chosen device recorded $size bytes, not the measurement's 320320"
iconv -f CP932 -t UTF-8 "${reports[0]}" | grep -q "^録音デバイス  ： DEVICE NAME : ALSA orvenda_tap " \
  || fail "the report does not name the chosen input device"

# The record on standard output: the one written beside the report
# (docs/report-json.md), valid by its schema, with the report's figures.
cmp "$work/record.json" "${reports[0]%.txt}.json" || fail "stdout is not the record beside the report"
python3 "$here/../validate_report_json.py" "$work/record.json"
python3 - "$work/record.json" "${reports[0]}" <<'PY'
import json, os, re, sys
record = json.load(open(sys.argv[1]))
text = open(sys.argv[2], encoding="cp932").read()
assert record["reportFile"] == os.path.basename(sys.argv[2]), record["reportFile"]
rec = re.search(r"REC  = ([-0-9.]+) ms, ([-0-9.]+) ％", text)
play = re.search(r"PLAY = ([-0-9.]+) ms, ([-0-9.]+) ％", text)
assert rec.group(1) == record["recording"]["reported"]["averageMs"], record["recording"]["reported"]
assert play.group(2) == record["playback"]["reported"]["errorPercent"], record["playback"]["reported"]
assert record["machine"]["maker"] == "オルヴェンダ電機"
assert record["devices"]["input"]["line"].startswith("DEVICE NAME : ALSA orvenda_tap ")
print("record ok:", rec.group(1), play.group(1))
PY
echo "measure_cli_test: passed"
