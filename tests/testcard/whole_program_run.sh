#!/usr/bin/env bash
# The whole program on the test card, driven as a user would (keys and
# clicks under a virtual display, scripts/drive-measurement.sh): for each
# truth, a private ALSA configuration makes the card ALSA's "default", a
# whole measurement runs, and the report's figures are held to what the
# ideal stamper makes of the card's log: both clock errors within 0.01
# points, the recording jitter within 0.05 ms, and the same level (at a
# band's bound, either side's), and no stamp later than the machine let
# any stamper be. Beside the program, testcard_ideal --watch watches the
# machine's wake-ups on the CPU of the program's sound threads throughout
# the run, and a plain stamper stamps on a card of its own there: the
# ideal stamper may lag the card's completions by as much as the machine
# woke a thread late then, or as the plain stamper lagged, and the
# program's hand-over budget after that; its figures at every such lag are
# the truth.
#   tests/testcard/whole_program_run.sh ORVENDA PLUGIN TESTCARD_IDEAL [CASE...]
# CASE is name:ppm:jitter_us (default: the three truths below). Needs
# DISPLAY. Leaves each run's report, log and screenshots in
# e2e-artifacts/testcard/ in the working folder.
set -euo pipefail
orvenda=$(realpath "$1") plugin=$(realpath "$2") ideal=$(realpath "$3")
shift 3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[[ -n ${DISPLAY:-} ]] || { echo "whole_program_run: no DISPLAY"; exit 1; }
cases=("$@")
((${#cases[@]})) || cases=(plus2000ppm:2000:0 minus1000ppm:-1000:0 zero_jitter4ms:0:4000)

artifacts="$PWD/e2e-artifacts/testcard"
rm -rf "$artifacts"
mkdir -p "$artifacts"
failed=0
for c in "${cases[@]}"; do
  IFS=: read -r name ppm jitter <<<"$c"
  dir="$artifacts/$name"
  mkdir -p "$dir/home/.config"
  cat >"$dir/home/.asoundrc" <<ASOUNDRC
pcm_type.orvenda_testcard { lib "$plugin" }
pcm.!default { type orvenda_testcard ppm $ppm jitter_us $jitter pointer period seed 3 log "$dir/card.log" }
pcm.beside { type orvenda_testcard ppm 0 jitter_us 0 pointer period seed 5 log "$dir/beside.log" }
ASOUNDRC
  echo "== $name: $ppm ppm, jitter $jitter us"
  # The driver runs its own copy of the program (drive-measurement.sh).
  # A plain stamper on a card of its own beside it: what any stamper lagged
  # on this machine then (tests/testcard/bare_stamper.h).
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" "$ideal" --watch "$dir/run/bin/orvenda" \
    "$dir/watch.txt" beside "$dir/beside.log" "$dir/beside.txt" >"$dir/watch.log" 2>&1 &
  watcher=$!
  # No sound server in the way: ALSA's default is the card alone.
  if ! env -u PULSE_SERVER -u PULSE_CLIENTCONFIG -u PIPEWIRE_REMOTE HOME="$dir/home" \
    XDG_CONFIG_HOME="$dir/home/.config" ANSWERS=No \
    bash "$root/scripts/drive-measurement.sh" "$orvenda" "$dir/run" >"$dir/drive.log" 2>&1; then
    kill "$watcher" 2>/dev/null || true
    tail -20 "$dir/drive.log"
    echo "$name: the measurement did not complete"
    failed=1
    continue
  fi
  if ! wait "$watcher"; then
    cat "$dir/watch.log"
    echo "$name: the machine was not watched beside the program"
    failed=1
    continue
  fi
  report=$(ls "$dir"/run/bin/*.txt | head -1)
  # The program's figures from its report, and its stamps, buffer 1 on, for
  # the lag of each against the ideal.
  read -r recJitter recErr playErr playLines level < <(iconv -f CP932 -t UTF-8 "$report" | tr -d '\r' |
    awk -v recFile="$dir/rec-stamps.txt" -v playFile="$dir/play-stamps.txt" '
    /^ゆらぎ度\(標準偏差\) = / { split($0, f, " = "); jitter = f[2] }
    /^REC  = / { split($0, f, /[ =,]+/); rec = f[4] }
    /^PLAY = / { split($0, f, /[ =,]+/); play = f[4] }
    /^録音測定データ$/ { out = recFile; next }
    /^再生測定データ$/ { out = playFile; inPlay = 1; next }
    out && /^[0-9][0-9][0-9][0-9]   / { print $2 + 0 > out; if (inPlay) lines++ }
    /^レベル/ && !level { level = $0; sub(/^レベル/, "", level); sub(/ .*/, "", level) }
    END { print jitter, rec, play, lines, level }')
  # The level line is written in full-width digits.
  level=$(sed 's/１０/10/; s/８/8/; s/６/6/; s/４/4/; s/２/2/' <<<"$level")
  "$ideal" "$dir/card.log" 1001 $((playLines + 1)) "$dir/rec-stamps.txt" "$dir/play-stamps.txt" \
    "$dir/watch.txt" "$dir/beside.txt" >"$dir/ideal.txt"
  ideal_of() { awk -v k="$1" '$1 == k { print $2 }' "$dir/ideal.txt"; }
  band_of() { awk -v k="$1" '$1 == k { print $2 " " $3 }' "$dir/ideal.txt"; }
  ideal_levels=$(awk '$1 == "levels" { $1 = ""; print }' "$dir/ideal.txt")
  echo "program: rec error $recErr, rec jitter $recJitter, play error $playErr, $((playLines + 1)) play stamps, level $level"
  echo "ideal:   rec error $(ideal_of rec_error), rec jitter $(ideal_of rec_jitter), play error $(ideal_of play_error), level $(ideal_of level)"
  ideal_text() { sed -n "s/^$1 //p" "$dir/ideal.txt"; }
  echo "$(ideal_text machine) ($(cat "$dir/watch.log"))"
  echo "lagging up to $(ideal_of truth_lag_us) us after the machine let it wake: rec error $(band_of rec_error_band), rec jitter $(band_of rec_jitter_band), play error $(band_of play_error_band) (on a machine that woke it on time: $(ideal_text alone))"
  echo "a plain stamper beside it on a card of its own: $(ideal_text beside_lag)"
  grep -E '^(rec|play)_lag ' "$dir/ideal.txt" || true
  verdict=$(awk -v re="$recErr" -v rj="$recJitter" -v pe="$playErr" -v lv="$level" \
    -v bre="$(band_of rec_error_band)" -v brj="$(band_of rec_jitter_band)" -v bpe="$(band_of play_error_band)" \
    -v ilv="$(ideal_of level)" -v ilvs="$ideal_levels" -v rx="$(ideal_of rec_xrun)" -v px="$(ideal_of play_xrun)" \
    -v rs="$(ideal_of rec_stray)" -v ps="$(ideal_of play_stray)" -v rst="$(ideal_text rec_stray_text)" \
    -v pst="$(ideal_text play_stray_text)" '
    # Outside the band [low, high] by more than the tolerance.
    function off(v, band, tol,   b) { split(band, b, " "); return v < b[1] - tol - 1e-6 || v > b[2] + tol + 1e-6 }
    BEGIN {
      if (off(re, bre, 0.01)) print "recording error " re " where the ideal lies in " bre
      if (off(rj, brj, 0.05)) print "recording jitter " rj " where the ideal lies in " brj
      if (off(pe, bpe, 0.01)) print "playback error " pe " where the ideal lies in " bpe
      # At a bound of a band, the level of either side (testcard_ideal prints them).
      n = split(ilvs, allowed, " "); ok = 0
      for (i = 1; i <= n; i++) if (allowed[i] == lv) ok = 1
      if (!ok) print "level " lv " where the ideal is " ilv
      if (rs != 0) print "recording: " rst
      if (ps != 0) print "playback: " pst
      if (rx) print "the card overran during the recording"
      if (px) print "the card underran during the playback"
    }')
  if [[ -n $verdict ]]; then
    echo "$name: FAILED"
    echo "$verdict"
    failed=1
  else
    echo "$name: passed"
  fi
done
exit $failed
