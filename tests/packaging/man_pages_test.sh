#!/usr/bin/env bash
# The manual pages: man renders each without a warning, and every option the commands' --help
# lists has an entry of its own in the command's page (a line that starts with it); the register
# map is a table, a row an entry of the map; each group of options has one heading; ENVIRONMENT
# names every variable the programs read.
#
# Usage: man_pages_test.sh MAN_DIR BIN_DIR DOCGEN SOURCE_DIR
set -uo pipefail
man_dir=$1 bin=$2 docgen=$3 source=$4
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

# A page's roff, as shipped.
roff() { zcat "$man_dir/$1.1.gz"; }

# No paragraph opened twice in a row (an empty paragraph, as before a block that opens its own).
for page in rq270 rq270-studio rq270ctl rq270-sim; do
  awk -v page="$page" 'prev ~ /^\.(PP|P|LP)$/ && $0 ~ /^\.(PP|P|LP|TP|SH|SS)/ {
      print "FAIL: " page ".1 line " NR ": " prev " then " $0; bad = 1 }
    { prev = $0 } END { exit bad }' <(roff "$page") || failures=$((failures + 1))
done

# The register map: a row of a table for each entry of the map (its table, its addresses, and
# the start of its text in a column of its own), both as man shows it and as groff with tbl
# sets it.
map_rows=$("$docgen" map)
[ "$(wc -l <<<"$map_rows")" -gt 10 ] || fail "rq270-docgen map gave no rows: $map_rows"
man_map=$(man -l "$man_dir/rq270ctl.1.gz" 2>/dev/null | col -bx | sed -n '/^MODBUS REGISTER MAP/,/^EXIT STATUS/p')
groff_map=$(roff rq270ctl | groff -t -man -Tutf8 2>&1 | col -bx | sed -n '/^MODBUS REGISTER MAP/,/^EXIT STATUS/p')
grep -Eq '^ +Table +Addresses +What$' <<<"$man_map" || fail "the register map has no head row"
while read -r row; do
  table=${row% *} addresses=${row##* }
  addresses=${addresses/-/–}
  for shown in man groff; do
    text=$man_map
    [ $shown = groff ] && text=$groff_map
    grep -Eq "^ {7}$table +$addresses +[A-Za-z(]" <<<"$text" ||
      fail "$shown: the register map has no row \"$table $addresses\""
  done
done <<<"$map_rows"

# Each heading of the options once, in rq270ctl --help and in its page.
repeated=$("$bin/rq270ctl" --help | grep -E '^[A-Z][^ ].*:$' | sort | uniq -d)
[ -z "$repeated" ] || fail "rq270ctl --help repeats the heading $repeated"
repeated=$(roff rq270ctl | grep '^\.SS' | sort | uniq -d)
[ -z "$repeated" ] || fail "rq270ctl.1 repeats the heading $repeated"

# ENVIRONMENT: every variable of ours that the programs read, in each page that reads it.
read_variables=$(grep -rhoE '"(RQ270|XDG)_[A-Z_]+"' "$source"/{platform,drivers,link,service,report,gateway,fleet,cli,sim,studio} |
  tr -d '"' | sort -u | grep -vx RQ270_TRACE_UNWRITABLE)
# RQ270_TRACE_UNWRITABLE is no setting: the libraries note in it, within one process, the
# trace file they could not open, so that they say it once.
environment() { roff "$1" | sed -n '/^\.SH ENVIRONMENT/,/^\.SH [^E]/p' | sed -n 's/^\.BR\? \([A-Z0-9_]*\).*/\1/p'; }
for variable in $read_variables; do
  environment rq270ctl | grep -qx "$variable" || fail "rq270ctl.1 ENVIRONMENT lacks $variable"
done
for row in "rq270 RQ270_PORT_MAP RQ270_TRACE XDG_CONFIG_HOME" \
  "rq270-studio RQ270_PORT_MAP RQ270_TRACE RQ270_LOCALEDIR XDG_CONFIG_HOME XDG_RUNTIME_DIR XDG_STATE_HOME" \
  "rq270-sim RQ270_LOCALEDIR"; do
  read -r page variables <<<"$row"
  for variable in $variables; do
    environment "$page" | grep -qx "$variable" || fail "$page.1 ENVIRONMENT lacks $variable"
  done
done

[ "$failures" -eq 0 ] || exit 1
echo "manual pages: no warnings, every option of --help has its entry, the register map a table, ENVIRONMENT complete"
