#!/usr/bin/env bash
# The virtual sound card starts under a user's own language: the script
# reads pactl's output, which pactl translates (German here, from a locale
# the test makes for itself).
#   tests/e2e/card_locale_test.sh ORVENDA (unused: the card is the test's)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
card="$here/../../scripts/virtual-sound-card.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvenda-locale.XXXXXX")
trap 'rm -rf "$work"' EXIT
localedef -i de_DE -f UTF-8 "$work/de_DE.UTF-8" 2>/dev/null || {
  echo "card_locale_test: no German locale could be made"
  exit 1
}
status=0
LOCPATH=$work LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 timeout 60 bash "$card" run true || status=$?
[[ $status -eq 0 ]] || { echo "card_locale_test: the card did not start under de_DE (status $status)"; exit 1; }
echo "card_locale_test: passed"
