#!/usr/bin/env bash
# A whole run of the real program as a user makes it, in a real X window on
# the virtual sound card, checked from outside: the screen (screenshots),
# the desktop opener's calls and the report files.
#   tests/e2e/whole_run_test.sh ORVENDA
# Needs DISPLAY and a sound server (scripts/test.sh provides both). The
# screenshots are kept in e2e-artifacts/ in the test's working folder.
set -euo pipefail
orvenda=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[[ -n ${DISPLAY:-} ]] || { echo "whole_run_test: no DISPLAY"; exit 1; }

out="$PWD/e2e-artifacts/whole_run"
rm -rf "$out"

# Japanese and ASCII details; the question answered No, then Yes. The
# driver replaces the desktop's opener by one that records its arguments.
export MAKER="オルヴェンダ電機" MODEL="Desk Pro 7" NUMBER="DP-7000/ＪＰ" ANSWERS="No Yes"
bash "$root/scripts/drive-measurement.sh" "$orvenda" "$out"

mapfile -t reports < <(ls "$out"/bin/*.txt)
[[ ${#reports[@]} -eq 2 ]] || { echo "whole_run_test: ${#reports[@]} report files, not 2"; exit 1; }
for r in "${reports[@]}"; do
  [[ $(basename "$r") =~ ^20[0-9]{12}\.txt$ ]] || { echo "bad report name $r"; exit 1; }
done
bash "$here/check_report.sh" "${reports[0]}" 1 "$MAKER" "$MODEL" "$NUMBER"
bash "$here/check_report.sh" "${reports[1]}" 2 "$MAKER" "$MODEL" "$NUMBER"

# Beside each report, with its name: the record, valid against the schema
# and with the listing's stamps, and the picture of the timing details.
[[ -s $out/shots/10-timing-details.png ]] || { echo "no screenshot of the timing details"; exit 1; }
for r in "${reports[@]}"; do
  json=${r%.txt}.json png=${r%.txt}.png
  [[ -s $json && -s $png ]] || { echo "no .json or .png beside $r"; exit 1; }
  [[ $(head -c 8 "$png" | od -An -tx1 | tr -d ' ') == 89504e470d0a1a0a ]] || { echo "$png is no PNG"; exit 1; }
  python3 "$root/tests/validate_report_json.py" "$json" || { echo "$json does not validate"; exit 1; }
  python3 "$here/check_record_stamps.py" "$r" "$json" || exit 1
done

# The opener showed each report, and the mail was opened only after the Yes.
cat "$out/opener.log"
grep -qxF "xdg-open ${reports[0]}" "$out/opener.log" || { echo "first report not opened"; exit 1; }
grep -qxF "xdg-open ${reports[1]}" "$out/opener.log" || { echo "second report not opened"; exit 1; }
[[ $(grep -c '^xdg-email mailto:' "$out/opener.log") -eq 1 ]] || { echo "mail not opened once"; exit 1; }
[[ $(sed -n 3p "$out/opener.log") == "xdg-email mailto:"* ]] || { echo "mail not after the Yes"; exit 1; }
echo "whole_run_test: passed; screenshots in $out/shots"
