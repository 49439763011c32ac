#!/usr/bin/env bash
# orvenda --summarize on a folder of made-up records (tests/make_up_records.cpp)
# with a truncated record and another program's JSON among them: the bad
# files are named on standard error and skipped (status 1), the others are
# one line each, the worst first, in a table whose columns line up on a
# terminal (a Japanese character takes two columns), or as CSV that reads
# back field for field.
#   tests/cli/summarize_test.sh ORVENDA MAKE_UP_RECORDS
set -uo pipefail
orvenda=$(realpath "$1") make_up=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/orvenda-summary.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY LC_MESSAGES
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 LANG=C.UTF-8
failed=0
fail() { echo "FAIL: $*"; failed=1; }

records=$work/records
mkdir -p "$records"
"$make_up" "$records" || { echo "FAIL: no records made"; exit 1; }
head -c 300 "$records/20261224120001.json" >"$records/broken.json"
echo '{"format": "other", "version": 3}' >"$records/other.json"
echo "not a record, not .json" >"$records/notes.txt"

# The folder: every .json in it.
"$orvenda" --summarize "$records" >"$work/table.txt" 2>"$work/errors.txt"
status=$?
cat "$work/table.txt" "$work/errors.txt"
[[ $status -eq 1 ]] || fail "status $status with bad files, not 1"
for bad in broken.json other.json; do
  grep -q "^orvenda: $records/$bad: not a run record; skipped" "$work/errors.txt" || fail "$bad not named"
done
grep -q notes.txt "$work/errors.txt" && fail "a file not .json in the folder was read"
[[ $(wc -l <"$work/table.txt") -eq 5 ]] || fail "not a header and four lines"
python3 - "$work/table.txt" <<'PY' || failed=1
import sys, unicodedata
def width(s):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in s)
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
header, rows = lines[0], lines[1:]
# Worst first: levels 2, 6, 8, 10.
levels = [int(r.split()[0]) for r in rows]
if levels != [2, 6, 8, 10]:
    sys.exit(f"FAIL: levels in the order {levels}")
# Each column begins in the same column of the terminal on every line: the
# file names (the last column) all start where the header's File does.
start = width(header[:header.index("File")])
for r in rows:
    at = r.index("/") if "/" in r else -1
    if width(r[:at]) != start:
        sys.exit(f"FAIL: the file column of {r!r} starts at {width(r[:at])}, not {start}")
if "オルベンダ電機" not in lines[-1] or "20261224120001.json" not in lines[-1]:
    sys.exit(f"FAIL: the best line is {lines[-1]!r}")
print("ok: the table, worst first, its columns lined up")
PY

# CSV of the good records: status 0, every field back as written.
"$orvenda" --summarize --csv "$records"/2026*.json >"$work/table.csv" 2>"$work/errors.txt"
status=$?
[[ $status -eq 0 ]] || fail "status $status with only records, not 0: $(cat "$work/errors.txt")"
python3 - "$work/table.csv" <<'PY' || failed=1
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8", newline="")))
if [r["level"] for r in rows] != ["2", "6", "8", "10"]:
    sys.exit(f"FAIL: CSV levels {[r['level'] for r in rows]}")
tower = rows[1]
if (tower["maker"], tower["model"], tower["modelNumber"]) != ("富士山", 'Tower, "Pro"', "T-1"):
    sys.exit(f"FAIL: CSV fields {tower}")
if (rows[0]["recordingErrorPercent"], rows[0]["playbackErrorPercent"], rows[0]["jitterMs"]) != ("1.2", "-1.4", "15"):
    sys.exit(f"FAIL: CSV figures {rows[0]}")
if rows[0]["latencyMs"] != "":
    sys.exit("FAIL: a latency where none was measured")
print("ok: CSV, worst first, fields whole")
PY

# Japanese headers; the arguments' rules.
LC_ALL=ja_JP.UTF-8 "$orvenda" --summarize "$records"/2026*.json | head -1 | grep -q "^レベル" \
  || fail "no Japanese header"
out=$("$orvenda" --summarize 2>&1); [[ $? -eq 1 && $out == *"--summarize needs at least one record file"* ]] \
  || fail "--summarize without files: $out"
out=$("$orvenda" --csv 2>&1); [[ $? -eq 1 && $out == *"--csv goes with --summarize"* ]] \
  || fail "--csv alone: $out"
out=$("$orvenda" --summarize "$work/none.json" 2>&1); [[ $? -eq 1 && $out == *"none.json: cannot be read; skipped"* ]] \
  || fail "a missing file: $out"
[[ $failed -eq 0 ]] && echo "summarize_test: passed"
exit $failed
