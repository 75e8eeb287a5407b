#!/usr/bin/env bash
# What the gateway did, as strace -f wrote it down, is what the unit's sandbox lets it do:
# every system call is one of the unit's SystemCallFilter= (its groups as systemd-analyze
# expands them, less the groups after ~), every socket one of RestrictAddressFamilies=, and no
# memory made writable and executable at once or executable later (MemoryDenyWriteExecute=).
#
# Usage: unit_allows_trace.sh UNIT TRACE
set -uo pipefail
unit=$1 trace=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The names of a list of system calls and @groups, groups expanded to their members.
declare -A seen
expand() {
  local item
  for item in "$@"; do
    if [[ $item == @* ]]; then
      [ -n "${seen[$item]:-}" ] && continue
      seen[$item]=1
      # shellcheck disable=SC2046
      expand $(systemd-analyze syscall-filter "$item" | sed -n 's/^    \([-@a-z0-9_]\+\)$/\1/p')
    else
      echo "$item"
    fi
  done
}
allowed=$(expand $(sed -n 's/^SystemCallFilter=\([^~].*\)$/\1/p' "$unit") | sort -u)
seen=()
denied=$(expand $(sed -n 's/^SystemCallFilter=~\(.*\)$/\1/p' "$unit") | sort -u)
[ -n "$allowed" ] || fail "$unit allows no system call, or systemd-analyze syscall-filter failed"
allowed=$(comm -23 <(echo "$allowed") <(echo "$denied"))

used=$(sed -n 's/^[0-9]\+ \+\([a-z0-9_]\+\)(.*/\1/p' "$trace" | sort -u)
[ -n "$used" ] || fail "$trace holds no system call"
outside=$(comm -23 <(echo "$used") <(echo "$allowed"))
[ -z "$outside" ] || fail "system calls the unit does not allow: $(echo $outside)"

families=$(sed -n 's/^RestrictAddressFamilies=//p' "$unit")
for family in $(grep -oE ' socket\(AF_[A-Z0-9]+' "$trace" | sed 's/.*(//' | sort -u); do
  [[ " $families " == *" $family "* ]] || fail "a socket of $family, which the unit does not allow"
done

if grep -q '^MemoryDenyWriteExecute=yes$' "$unit"; then
  grep -E ' (mmap|mmap2)\(.*PROT_WRITE\|PROT_EXEC|PROT_EXEC\|PROT_WRITE' "$trace" &&
    fail "memory mapped writable and executable"
  grep -E ' (mprotect|pkey_mprotect)\(.*PROT_EXEC' "$trace" && fail "memory made executable later"
fi

[ "$failures" -eq 0 ] || exit 1
echo "$(wc -l <<<"$used") system calls, all within the unit's filter; sockets of $(grep -oE ' socket\(AF_[A-Z0-9]+' "$trace" | sed 's/.*(//' | sort -u | tr '\n' ' ')"
