#!/usr/bin/env bash
# --version and --help of the two desktop programs print and exit without a display: each runs
# with no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, where making a window would abort.
#
# Usage: desktop_info_test.sh RQ270 RQ270_STUDIO RQ270CTL
set -uo pipefail
version=$("$3" --version | cut -d' ' -f2)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
bare() { env -i PATH=/usr/bin:/bin HOME="$HOME" timeout 10 "$@"; }

for row in "rq270 $1" "rq270-studio $2"; do
  read -r name program <<<"$row"
  out=$(bare "$program" --version 2>&1)
  rc=$?
  [ $rc -eq 0 ] && [ "$out" = "$name $version" ] ||
    fail "$name --version exited $rc with \"$out\", not \"$name $version\""
  for option in --help -h; do
    out=$(bare "$program" $option 2>&1)
    rc=$?
    [ $rc -eq 0 ] && [[ $out == "Usage: $name "* ]] && grep -q -- '--version' <<<"$out" ||
      fail "$name $option exited $rc with \"$out\""
  done
  # A help that cannot be written is a failure, not a silent success.
  bare "$program" --help >/dev/full 2>/dev/null
  rc=$?
  [ $rc -eq 1 ] || fail "$name --help to a full disk exited $rc, not 1"
done
[ "$failures" -eq 0 ] || exit 1
echo "rq270 and rq270-studio: --version and --help without a display"
