#!/usr/bin/env bash
# The man pages, English (man orvenda) and Japanese (man -L ja orvenda), as
# man shows them from MAN_ROOT: groff has nothing to say, every section is
# there, every option and exit status of the program's own --help is
# explained, each example stands on lines of its own and the copyright
# lines stay apart. A Japanese locale is made for man in a folder of the
# check's own when the system has none.
#   tests/package/man_page_check.sh MAN_ROOT ORVENDA
set -euo pipefail
man_root=$(realpath "$1") orvenda=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/orvenda-man.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "man_page_check: $*" >&2; exit 1; }
export MANWIDTH=80 MANPATH=$man_root
unset MANOPT

if ! LC_ALL=ja_JP.UTF-8 locale charmap 2>/dev/null | grep -qx UTF-8; then
  localedef -i ja_JP -f UTF-8 "$work/ja_JP.UTF-8" 2>/dev/null || fail "no Japanese locale"
  export LOCPATH=$work
fi

# lang, then what `man` needs to find that page.
check() {
  local lang=$1 locale=$2
  shift 2
  local shown="$work/$lang.txt" warnings="$work/$lang.warnings"
  LC_ALL=$locale man --warnings "$@" orvenda >"$shown" 2>"$warnings" || fail "man $* orvenda failed"
  [[ ! -s $warnings ]] || { cat "$warnings"; fail "groff's warnings on the $lang page"; }
  [[ $(man -w "$@" orvenda 2>/dev/null) == "$man_root/"*"man1/orvenda.1.gz" ]] \
    || fail "man $* found $(man -w "$@" orvenda) for the $lang page"
  local sections
  if [[ $lang == en ]]; then
    sections=(NAME SYNOPSIS DESCRIPTION "THE WINDOW" OPTIONS "EXIT STATUS" ENVIRONMENT FILES
      EXAMPLES "REPORTING BUGS" COPYRIGHT "SEE ALSO")
  else
    sections=(名前 書式 説明 ウィンドウ オプション 終了ステータス 環境変数 ファイル 例 バグ報告 著作権
      関連項目)
  fi
  for s in "${sections[@]}"; do
    grep -qx "$s" "$shown" || fail "the $lang page has no section $s"
  done
  # A section's text: from its heading to the next heading.
  section() { awk -v s="$1" '$0 == s {on = 1; next} /^[^ ]/ {on = 0} on' "$shown"; }

  # Every option of --help, in the language of the page.
  local help
  help=$(LC_ALL=$locale "$orvenda" --help)
  local options
  options=$(grep -oE '^  (-[a-z], )?--[a-z-]+' <<<"$help" | grep -oE -- '--[a-z-]+')
  for o in $options; do
    section "${sections[4]}" | grep -qE -- "(^|[ ,])$o( |,|$)" \
      || fail "the $lang page does not explain $o"
  done
  # Every exit status the help names, as an item of its own.
  local statuses
  statuses=$(awk '/^(Exit status|終了コード)/ {on = 1; next} on && /^$/ {on = 0} on' <<<"$help" |
    grep -oE '^ +[0-9]+ ' | grep -oE '[0-9]+' | sort -un)
  [[ -n $statuses ]] || fail "no exit status in --help"
  for n in $statuses; do
    section "${sections[5]}" | grep -qE "^       $n( |$)" || fail "the $lang page lacks exit status $n"
  done
  # Examples each on lines of their own; the copyright's lines apart.
  section "${sections[8]}" | grep -qE '^ +orvenda --list-devices$' \
    || fail "the $lang page's examples run together"
  [[ $(section "${sections[8]}" | grep -cE '^ +(ssh pc17 )?orvenda ') -ge 3 ]] \
    || fail "the $lang page's examples run together"
  section "${sections[10]}" | grep -qE '^ +Copyright \(C\) [0-9]{4} Orvenda developers\.$' \
    || fail "the $lang page's copyright runs into the licence"
  echo "man_page_check: the $lang page: ${#sections[@]} sections, options:" $options "; statuses:" $statuses
}

check en C.UTF-8
check ja C.UTF-8 -L ja
check ja ja_JP.UTF-8
echo "man_page_check: passed"
