#!/usr/bin/env bash
# The manual pages: man renders each without a warning, and every option the commands' --help
# lists has an entry of its own in the command's page (a line that starts with it).
#
# Usage: man_pages_test.sh MAN_DIR BIN_DIR
set -uo pipefail
man_dir=$1 bin=$2
export MANWIDTH=80 LC_ALL=C.UTF-8
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for page in rq270 rq270-studio rq270ctl rq270-sim; do
  file=$man_dir/$page.1.gz
  [ -s "$file" ] || {
    fail "$file is missing"
    continue
  }
  warnings=$(man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1 has warnings: $warnings"
  man -l "$file" 2>/dev/null | head -1 | grep -qi "^$page(1)" || fail "$page.1 does not start with its name"
done

# The options that a help lists: "  --name" at the start of a line, and its other spelling.
listed_options() {
  sed -n 's/^  \(--[a-z][a-z-]*\)\(, \(-[a-z]\)\)\?.*/\1 \3/p' | tr ' ' '\n' | sed '/^$/d'
}
# The page as text: each option entry starts a line, indented by seven blanks.
page_text() { man -l "$man_dir/$1.1.gz" 2>/dev/null | col -b; }

check_options() { # PAGE HELP-TEXT
  local page=$1 help=$2 text option count=0
  text=$(page_text "$page")
  while read -r option; do
    count=$((count + 1))
    grep -Eq -- "^ {7}(--[a-z-]+, )?$option([ ,]|$)" <<<"$text" ||
      fail "$page.1 has no entry for $option"
  done < <(listed_options <<<"$help")
  [ "$count" -gt 0 ] || fail "no options found in the help for $page"
}

ctl_help=$("$bin/rq270ctl" --help)
for command in info scan "config show" "config backup" "config restore" "config diff" \
  "config set" read write clear-status calibrate report; do
  # shellcheck disable=SC2086
  ctl_help+=$'\n'$("$bin/rq270ctl" $command --help)
done
check_options rq270ctl "$ctl_help"
check_options rq270-sim "$("$bin/rq270-sim" --help)"
# The version in each page's title is the programs' own.
version=$("$bin/rq270ctl" --version | cut -d' ' -f2)
for page in rq270 rq270-studio rq270ctl rq270-sim; do
  man -l "$man_dir/$page.1.gz" 2>/dev/null | tail -1 | grep -q "rq270 $version" ||
    fail "$page.1 does not carry version $version"
done

[ "$failures" -eq 0 ] || exit 1
echo "manual pages: no warnings, every option of --help has its entry"
