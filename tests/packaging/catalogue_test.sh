#!/usr/bin/env bash
# A command's Czech catalogue has a translation of every text its source marks (Tr, Marked and
# the option tables), so that no marked text stays English under a Czech locale.
#
# Usage: catalogue_test.sh PO SOURCE... (run from the source folder)
set -uo pipefail
po=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xgettext --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=TrN:1,2 --keyword=Marked \
  --keyword=LineOption:3 \
  -o "$work/marked.pot" "$@" || exit 1
msgfmt --check -o /dev/null "$po" || exit 1
msgcmp "$po" "$work/marked.pot" || {
  echo "FAIL: $po lacks the translations named above"
  exit 1
}
echo "$po: every marked text has its translation"
