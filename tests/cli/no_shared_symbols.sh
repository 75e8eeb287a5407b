#!/usr/bin/env bash
# Usage: no_shared_symbols.sh NM LIBRARY PROGRAM
# Passes when PROGRAM defines none of the functions and objects LIBRARY (an archive) defines,
# that is, when nothing of LIBRARY was linked into PROGRAM.
set -uo pipefail
nm=$1 library=$2 program=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Defined text and data symbols; inline functions and templates (weak, W/V) may come from any
# header and are left out, as are the compiler's own.
defined() { "$nm" --defined-only "$@" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ {print $3}' | sort -u; }
defined "$library" > "$work/library" || exit 1
defined "$program" > "$work/program" || exit 1
[ -s "$work/library" ] || { echo "FAIL: $library defines nothing"; exit 1; }
[ -s "$work/program" ] || { echo "FAIL: $program defines nothing"; exit 1; }
comm -12 "$work/library" "$work/program" > "$work/both"
if [ -s "$work/both" ]; then
  echo "FAIL: $program carries these of $library:"
  c++filt < "$work/both" | head -40
  exit 1
fi
echo "$program carries none of the $(wc -l < "$work/library") symbols $library defines"
