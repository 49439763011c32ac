#!/usr/bin/env bash
# The Debian package, built from the build tree and checked without
# installing it: lintian reports no error, the AppStream data and the
# desktop entry validate, and the unpacked tree (dpkg-deb -x) holds a
# stripped program that prints its version, the icons, the man pages in
# English and Japanese (tests/package/man_page_check.sh), the
# copyright, the changelog and the help page with its pictures; the
# dependencies come from the libraries.
#   tests/package/deb_test.sh BUILD_DIR VERSION
# Installing it system-wide is scripts/package-install-test.sh (CI).
set -euo pipefail
build=$(realpath "$1") version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/orvenda-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "deb_test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/orvenda_${version}_amd64.deb"
[[ -f $deb ]] || fail "no $(basename "$deb"): $(ls "$work")"

lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v "running with root privileges" | tee "$work/lintian.log" || true
! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libasound2 libc6 qt6-qpa-plugins; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib"
done
[[ $(dpkg-deb -f "$deb" Description | wc -l) -gt 3 ]] || fail "no extended description"

root="$work/root"
dpkg-deb -x "$deb" "$root"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.orvenda.metainfo.xml"
desktop-file-validate "$root/usr/share/applications/orvenda.desktop"
grep -qx "Categories=AudioVideo;Audio;" "$root/usr/share/applications/orvenda.desktop" \
  || fail "desktop entry categories"
grep -q "^Keywords\[ja\]=.*音声通話" "$root/usr/share/applications/orvenda.desktop" \
  || fail "the desktop entry has no Japanese keywords"
# Every paragraph of the AppStream description in Japanese too.
metainfo=$root/usr/share/metainfo/org.example.orvenda.metainfo.xml
[[ $(grep -c '<p>' "$metainfo") -eq $(grep -c '<p xml:lang="ja">' "$metainfo") ]] \
  || fail "an AppStream paragraph has no Japanese"
[[ -s $root/usr/share/doc-base/orvenda ]] || fail "the help page is not registered (doc-base)"

file "$root/usr/bin/orvenda" | grep -q ", stripped" || fail "the program is not stripped"
[[ $("$root/usr/bin/orvenda" --version | head -1) == "orvenda $version" ]] || fail "--version"
bash "$(dirname "$0")/man_page_check.sh" "$root/usr/share/man" "$root/usr/bin/orvenda" \
  || fail "the man pages"
for f in icons/hicolor/scalable/apps/orvenda.svg icons/hicolor/48x48/apps/orvenda.png \
  icons/hicolor/256x256/apps/orvenda.png doc/orvenda/copyright doc/orvenda/changelog.gz \
  doc/orvenda/help/index.html doc/orvenda/help/style.css; do
  [[ -s $root/usr/share/$f ]] || fail "no /usr/share/$f"
done
# The help page, where the program looks from /usr/bin, with its pictures.
help=$root/usr/share/doc/orvenda/help
[[ $(realpath -m "$root/usr/bin/../share/doc/orvenda/help/index.html") == "$help/index.html" ]]
grep -o 'src="[^"]*"' "$help/index.html" | sed 's/^src="//; s/"$//' | while read -r picture; do
  [[ -s $help/$picture ]] || fail "the help page's $picture is not in the package"
done
# F1 in the unpacked program's windows opens that page.
here=$(cd "$(dirname "$0")/../.." && pwd)
(cd "$work" && bash "$here/scripts/with-xvfb.sh" bash "$here/tests/e2e/help_page_test.sh" \
  "$root/usr/bin/orvenda") | tee "$work/help.log" || fail "the packaged program's help page"
grep -qF "($help/index.html)" "$work/help.log" || fail "F1 did not open the packaged help page"
zcat "$root/usr/share/doc/orvenda/changelog.gz" | head -1 | grep -q "^orvenda ($version)" \
  || fail "the changelog's version is not $version"
for added in "timing details window" "run record" "command line" "help page" "man pages"; do
  zcat "$root/usr/share/doc/orvenda/changelog.gz" | tr -s ' \n' ' ' | grep -q "$added" \
    || fail "the changelog does not name the $added"
done
echo "deb_test: passed ($(basename "$deb"))"
