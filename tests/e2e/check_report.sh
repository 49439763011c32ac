#!/usr/bin/env bash
# Reads an Orvenda report the way the people who receive it will: decoded
# from Shift_JIS, line by line. Checks its structure and that its figures
# agree with each other.
#   tests/e2e/check_report.sh REPORT EXPORTS MAKER MODEL NUMBER
# EXPORTS: how many exports this run had made when the file was written.
set -uo pipefail
report=$1 exports=$2 maker=$3 model=$4 number=$5

fail() { echo "check_report: $*" >&2; exit 1; }

[[ -s $report ]] || fail "no report at $report"
text=$(iconv -f CP932 -t UTF-8 "$report") || fail "not valid Shift_JIS"
[[ $(tail -c 2 "$report" | od -An -c | tr -d ' ') != '\r\n' ]] || fail "ends with a line end"
[[ $(head -c 3 "$report" | od -An -tx1 | tr -d ' ') != efbbbf ]] || fail "has a byte-order mark"

# Every line ends in CR LF: no bare LF.
lf=$(tr -cd '\n' <"$report" | wc -c)
crlf=$(grep -c $'\r$' "$report")
[[ $lf -eq $crlf ]] || fail "$((lf - crlf)) lines end without CR"

printf '%s' "$text" | tr -d '\r' | awk -v exports="$exports" -v maker="$maker" -v model="$model" \
  -v number="$number" '
function die(msg) { print "check_report: line " NR ": " msg > "/dev/stderr"; bad = 1; exit 1 }
function abs(x) { return x < 0 ? -x : x }
function band(x) {  # 0 inside, 1 middle, 2 outer; boundary prints are ambiguous
  if (abs(x) >= 1.0) return 2
  if (abs(x) > 0.200001) return 1
  if (abs(x) < 0.199999) return 0
  return -1
}
function stamp(s) { s += 0; return s < 0 ? s + 4294967296 : s }
{ line[NR] = $0 }
END {
  if (bad) exit 1
  n = NR; i = 1
  if (line[i++] != "Orvenda V2.0.1") die("no title")
  if (line[i++] != "") die("no empty line after the title")
  if (line[i++] != "録音測定データ") die("no recording header")
  rec = 0
  while (line[i] ~ /^[0-9][0-9][0-9][0-9]   -?[0-9]+   -?[0-9]+$/) {
    split(line[i], f, "   ")
    rec++
    if (f[1] + 0 != rec) die("recording index " f[1] " where " rec " was due")
    rs[rec] = stamp(f[2]); rd[rec] = f[3] + 0
    if (rec > 1 && (rs[rec] - rs[rec - 1] + 4294967296) % 4294967296 != rd[rec]) die("interval disagrees with stamps")
    i++
  }
  if (rec != 1000) die("recording has " rec " lines, not 1000")
  if (line[i] !~ /^ゆらぎ度\(標準偏差\) = [0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9]$/) die("no jitter line: " line[i])
  i++
  if (line[i++] != "" || line[i++] != "") die("no two empty lines after the jitter line")
  if (line[i++] != "再生測定データ") die("no playback header")
  play = 0
  while (line[i] ~ /^[0-9][0-9][0-9][0-9]   -?[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]   -?[0-9]+$/) {
    split(line[i], f, "   ")
    play++
    if (f[1] + 0 != play) die("playback index " f[1] " where " play " was due")
    ps[play] = stamp(f[2]); pd[play] = f[3] + 0
    if (play > 1 && (ps[play] - ps[play - 1] + 4294967296) % 4294967296 != pd[play]) die("interval disagrees with stamps")
    i++
  }
  if (play < 500 || play > 1000) die("playback has " play " lines")
  for (k = 0; k < exports; k++) if (line[i++] != "") die("missing the empty line of export " k + 1)
  levelLine = line[i]
  if (levelLine !~ /^レベル/) die("no level line after " exports " empty lines: " levelLine)
  while (i <= n && line[i] != "") i++
  i++
  if (line[i++] != "パソコンメーカ： " maker) die("maker line")
  if (line[i++] != "機種名        ： " model) die("model line")
  if (line[i++] != "モデル名      ： " number) die("model number line")
  if (line[i++] !~ /^録音デバイス  ： /) die("input device line")
  if (line[i++] !~ /^再生デバイス  ： /) die("output device line")
  if (line[i++] != "") die("no empty line before the summary")
  if (split(line[i++], r, /[ =,]+/) < 4 || line[i - 1] !~ /^REC  = -?[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9] ms, -?[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9] ％$/) die("REC line: " line[i - 1])
  if (line[i] !~ /^PLAY = -?[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9] ms, -?[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9] ％$/) die("PLAY line: " line[i])
  split(line[i], p, /[ =,]+/)
  if (i != n) die("text after the PLAY line")
  # The printed averages agree with the first and last stamps (the first
  # interval line belongs to stamp 1; stamp 0 is back-computed from it).
  recTotal = (rs[rec] - (rs[1] - rd[1]) + 4294967296) % 4294967296
  playTotal = (ps[play] - (ps[1] - pd[1]) + 4294967296) % 4294967296
  recAvg = r[2] + 0; recErr = r[4] + 0; playAvg = p[2] + 0; playErr = p[4] + 0
  if (abs(recAvg - recTotal / rec) > 0.0001) die("REC average " recAvg " but stamps give " recTotal / rec)
  if (abs(playAvg - playTotal / play) > 0.0001) die("PLAY average " playAvg " but stamps give " playTotal / play)
  if (abs(recErr - (20 - recAvg) * 5) > 0.0001) die("REC error does not follow from its average")
  if (abs(playErr - (20 - playAvg) * 5) > 0.0001) die("PLAY error does not follow from its average")
  # The verdict cell the printed errors select.
  split("１０ ８ ６ ８ ６ ４ ６ ４ ２", levels, " ")
  br = band(recErr); bp = band(playErr)
  if (br >= 0 && bp >= 0) {
    want = "レベル" levels[br * 3 + bp + 1] "    (レベル１０～０の１１段階）"
    if (levelLine != want) die("level line " levelLine " where errors " recErr ", " playErr " give " want)
  }
  printf "report ok: %d recording and %d playback intervals, REC %.6f ms, PLAY %.6f ms, %s\n", rec, play, recAvg, playAvg, levelLine
}' || exit 1
