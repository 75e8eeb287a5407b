#!/usr/bin/env bash
# Usage: expect_output.sh EXPECTED COMMAND [ARGUMENT...]
# Passes when COMMAND exits 0 and prints exactly the line EXPECTED on standard output.
set -uo pipefail
expected=$1
shift
out=$("$@")
code=$?
[ "$code" -eq 0 ] || {
  echo "FAIL: $* exited $code" >&2
  exit 1
}
[ "$out" = "$expected" ] || {
  printf 'FAIL: %s printed\n%s\ninstead of\n%s\n' "$*" "$out" "$expected" >&2
  exit 1
}
