#!/usr/bin/env bash
# The command line as a user meets it, on the real program: each row is the
# arguments, the exit status, and a text the output must hold. Help,
# version, the device list and every refusal need no display: the test
# runs with none, and with Qt told to use X, so that a window would fail.
#   tests/cli/arguments_test.sh ORVENDA VERSION SOURCE_DIR
set -uo pipefail
orvenda=$(realpath "$1") version=$2 source=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/orvenda-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LC_MESSAGES

failed=0
# row STATUS WANTED [ARGS...]: WANTED must appear in stdout+stderr.
row() {
  local want=$1 text=$2
  shift 2
  local out status
  out=$(timeout 20 "$orvenda" "$@" 2>&1)
  status=$?
  if [[ $status -ne $want || $out != *"$text"* ]]; then
    echo "FAIL: orvenda $* -> $status (wanted $want and \"$text\"):"
    sed 's/^/  | /' <<<"$out" | head -20
    failed=1
  else
    echo "ok: orvenda $* -> $status"
  fi
}

measure=(--measure --maker A --model B --model-number C)

# What prints and ends at once.
row 0 "Usage: orvenda" --help
row 0 "--input-device NAME" -h
row 0 "the latency measurement found no echo (no number is given; what to try is" --help
row 0 "orvenda $version" --version
# No sound server here: only devices that open are listed, so none.
row 0 "Capture devices (--input-device NAME):"$'\n'"  (none)" --list-devices
LC_ALL=ja_JP.UTF-8 row 0 "使い方: orvenda" --help
LC_ALL=ja_JP.UTF-8 row 1 "使い方は orvenda --help" --bogus
# Qt's own parse errors, in the user's language.
LC_ALL=ja_JP.UTF-8 row 1 "orvenda: 不明なオプションです: bogus" --bogus
LC_ALL=ja_JP.UTF-8 row 1 "orvenda: --input-device の後に値がありません" --input-device

# Every exit status the program has (app/exit_status.h) is explained by
# the help in both languages, one a line (and so in the man pages, which
# tests/package/man_page_check.sh holds to the help).
for lang in C.UTF-8 ja_JP.UTF-8; do
  help=$(LC_ALL=$lang "$orvenda" --help)
  for status in $(sed -nE 's/.*kExit[A-Za-z]+ = ([0-9]+);.*/\1/p' "$source/app/exit_status.h"); do
    if grep -qE "^  $status  " <<<"$help"; then
      echo "ok: the help ($lang) explains exit status $status"
    else
      echo "FAIL: the help ($lang) does not explain exit status $status (app/exit_status.h)"
      failed=1
    fi
  done
done

# The help in either language within 80 columns of a terminal (a wide
# Japanese character takes two).
for lang in C.UTF-8 ja_JP.UTF-8; do
  wide=$(LC_ALL=$lang "$orvenda" --help | python3 -c '
import sys, unicodedata
for n, line in enumerate(sys.stdin, 1):
    w = sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line.rstrip("\n"))
    if w > 80:
        print(f"line {n}, {w} columns: {line.rstrip()}")')
  if [[ -n $wide ]]; then
    echo "FAIL: the help ($lang) is wider than 80 columns:"
    sed 's/^/  | /' <<<"$wide"
    failed=1
  else
    echo "ok: the help ($lang) within 80 columns"
  fi
done

# Bad arguments: 1, and a line that says what is wrong.
row 1 "Unknown option 'bogus'" --bogus
row 1 "unexpected argument: extra" extra
row 1 "Missing value after '--input-device'" --input-device
row 1 "empty device name for --output-device" --output-device ""
row 1 "empty folder name for --output-dir" "${measure[@]}" --output-dir ""
LC_ALL=ja_JP.UTF-8 row 1 "--output-dir のフォルダ名が空です" "${measure[@]}" --output-dir ""
row 1 "--maker goes with --measure" --maker A
row 1 "--json goes with --measure" --json
row 1 "needs all of --maker, --model and --model-number" --measure --maker A --model B
row 1 "needs all of" --measure --maker "" --model B --model-number C
row 1 "--measure and --list-devices cannot be used together" --list-devices --measure
row 1 "--list-devices takes no --input-device" --list-devices --input-device default
row 1 "--latency takes no --maker" --latency --maker A
row 1 "--measure and --latency cannot be used together" "${measure[@]}" --latency
LC_ALL=ja_JP.UTF-8 row 1 "--measure には --maker, --model, --model-number が必要です" \
  --measure --maker A
row 1 "cannot write into the folder: /proc/orvenda" "${measure[@]}" --output-dir /proc/orvenda

# A device that cannot be opened: said on standard error, the run fails as
# a device's failure (2), with no report, and the window's no-device text.
row 2 'cannot open the capture device "orvenda_no_such_pcm"' "${measure[@]}" \
  --input-device orvenda_no_such_pcm --output-dir "$work"
row 2 "サウンドデバイスが見つからないため、測定できません" "${measure[@]}" \
  --output-device orvenda_no_such_pcm --output-dir "$work"
row 2 "The input device would not open." --latency --input-device orvenda_no_such_pcm
row 2 'cannot open the playback device "orvenda_no_such_pcm"' --latency --output-device orvenda_no_such_pcm
# Nothing of ALSA's or Qt's own on standard error ("ALSA lib pcm.c:...",
# QStandardPaths' warning without XDG_RUNTIME_DIR): the program's lines only.
out=$(env -u XDG_RUNTIME_DIR timeout 20 "$orvenda" "${measure[@]}" \
  --input-device orvenda_no_such_pcm --output-dir "$work" 2>&1)
if grep -E "^ALSA lib|QStandardPaths" <<<"$out"; then
  echo "FAIL: ALSA's or Qt's own lines reach standard error"
  failed=1
fi
if compgen -G "$work/*.txt" >/dev/null; then
  echo "FAIL: a failed run left a report"
  failed=1
fi

exit $failed
