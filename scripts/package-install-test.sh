#!/usr/bin/env bash
# Installs the Debian package system-wide, as a user would
# (apt install ./orvenda_VERSION_amd64.deb), checks the installed program
# from outside, and removes it again. For CI's fresh machine (.ci/run): it
# changes the system, so scripts/test.sh does not run it; the package
# itself is checked without installing by tests/package/deb_test.sh.
#   scripts/package-install-test.sh [BUILD_DIR]     (default: build)
# Needs root or sudo, and a build (scripts/test.sh makes one).
#   - orvenda --version prints the project's version;
#   - man orvenda and man -L ja orvenda show the pages whole
#     (tests/package/man_page_check.sh);
#   - orvenda --measure --maker A --model B --model-number C on the virtual
#     sound card exits 0 and leaves its report in Orvenda in the documents
#     folder (a Japanese desktop's ~/ドキュメント), since /usr/bin takes none;
#   - the window's export, driven as a user would on a virtual display,
#     writes there too;
#   - F1 and the help button open the installed help page,
#     /usr/share/doc/orvenda/help/index.html (tests/e2e/help_page_test.sh);
#   - on a sound server that freezes, the installed program still ends at
#     once with status 0 when the window is closed
#     (tests/e2e/frozen_server_test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=$(realpath "${1:-build}")
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
fail() { echo "package-install-test: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/orvenda-install.XXXXXX")
cleanup() {
  "${sudo_cmd[@]}" apt-get remove -y -qq orvenda >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >/dev/null
deb="$work/orvenda_${version}_amd64.deb"
chmod 755 "$work"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$deb" >/dev/null
[[ $(command -v orvenda) == /usr/bin/orvenda ]] || fail "not installed in /usr/bin"
[[ $(orvenda --version | head -1) == "orvenda $version" ]] || fail "--version"
bash tests/package/man_page_check.sh /usr/share/man /usr/bin/orvenda || fail "the man pages"

# A home of the test's own, with a Japanese desktop's documents folder.
home="$work/home"
mkdir -p "$home/.config"
echo 'XDG_DOCUMENTS_DIR="$HOME/ドキュメント"' >"$home/.config/user-dirs.dirs"
export HOME=$home XDG_CONFIG_HOME=$home/.config
docs="$home/ドキュメント/Orvenda"

echo "== orvenda --measure (installed)"
status=0
bash scripts/virtual-sound-card.sh run orvenda --measure --maker A --model B --model-number C \
  >"$work/summary.txt" 2>"$work/progress.txt" || status=$?
cat "$work/summary.txt"
# A busy machine may disturb the run (status 4: measured and written, its
# rating not the card's clock); what this checks, the installed program's
# report and where it goes, holds either way.
case $status in
  0) ;;
  4) echo "package-install-test: the run was disturbed (status 4), as the summary says; its report is checked all the same" ;;
  *) cat "$work/progress.txt"; fail "--measure exited $status" ;;
esac
mapfile -t reports < <(ls "$docs"/*.txt 2>/dev/null)
[[ ${#reports[@]} -eq 1 ]] || fail "${#reports[@]} reports in $docs, not 1"
bash tests/e2e/check_report.sh "${reports[0]}" 1 A B C
grep -qF "レポート: ${reports[0]}" "$work/summary.txt" || fail "the summary does not name the report"
grep -q "^レベル" "$work/summary.txt" || fail "no verdict in the summary"
rm -f "$docs"/*.txt

echo "== the window's export (installed)"
IN_PLACE=1 ANSWERS="No" MAKER=A MODEL=B NUMBER=C bash scripts/virtual-sound-card.sh run \
  bash scripts/with-xvfb.sh bash scripts/drive-measurement.sh /usr/bin/orvenda "$work/drive"
mapfile -t reports < <(ls "$docs"/*.txt 2>/dev/null)
[[ ${#reports[@]} -eq 1 ]] || fail "the window wrote ${#reports[@]} reports in $docs, not 1"
bash tests/e2e/check_report.sh "${reports[0]}" 1 A B C
compgen -G "/usr/bin/*.txt" >/dev/null && fail "a report beside the installed program"

echo "== the help page (installed)"
(cd "$work" && bash "$repo/scripts/with-xvfb.sh" bash "$repo/tests/e2e/help_page_test.sh" \
  /usr/bin/orvenda | tee "$work/help.log") || fail "the installed program's help page"
grep -qF "(/usr/share/doc/orvenda/help/index.html)" "$work/help.log" \
  || fail "F1 did not open the installed help page"

echo "== a frozen sound server (installed)"
(cd "$work" && bash "$repo/scripts/with-xvfb.sh" bash "$repo/tests/e2e/frozen_server_test.sh" \
  /usr/bin/orvenda) || fail "the installed program on a frozen sound server"
echo "package-install-test: passed"
