#!/usr/bin/env bash
# The bash completion of rq270ctl and rq270-sim as bash runs it: each script is sourced, and
# each case puts a command line into COMP_LINE with the cursor at its end (COMP_POINT), the
# words blank-separated, and compares the completions offered, sorted, with the expected ones
# (what bash puts in place of the text after the word's last break character).
# completion_pty.py presses Tab in a real interactive bash.
#
# Usage: completion_test.sh COMPLETION_DIR
set -uo pipefail
dir=$1
# shellcheck source=/dev/null
source "$dir/rq270ctl" || exit 1
# shellcheck source=/dev/null
source "$dir/rq270-sim" || exit 1

# Files to complete to, in a folder of their own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch module7.txt notes.csv

failures=0
# check "EXPECTED, sorted, one blank between" WORD... (the last word is completed)
check() {
  local expected=$1
  shift
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  case $1 in
    rq270ctl) _rq270ctl ;;
    rq270-sim) _rq270_sim ;;
  esac
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  got=${got% }
  if [ "$got" != "$expected" ]; then
    echo "FAIL: [$*] offers \"$got\", expected \"$expected\""
    failures=$((failures + 1))
  fi
}

# Commands, and the two words of config and fleet.
check "audit calibrate clear-status config doctor fleet info read report scan serve verify write" rq270ctl ""
check "config" rq270ctl con
check "backup diff restore set show" rq270ctl config ""
check "backup" rq270ctl --com 1 config b
check "backup diff discover info read report restore verify-history" rq270ctl fleet ""
check "ain din status" rq270ctl fleet read ""
check "--inventory" rq270ctl fleet backup --inv
check "--bundle" rq270ctl --com 1 doctor --bu
check "module7.txt" rq270ctl fleet restore --inventory plant.ini mo
# Operands: what to read, what to write, the kind of calibration, files.
check "ain din status" rq270ctl read ""
check "din" rq270ctl --com 1 --address 7 read d
check "dout" rq270ctl write ""
check "current voltage" rq270ctl calibrate 2 ""
check "module7.txt" rq270ctl config restore mo
check "module7.txt" rq270ctl --json config backup m
check "" rq270ctl read ain ""
# Options: the whole line's everywhere, a command's own after it; their values.
check "--com --count --csv" rq270ctl read ain --c
check "--com" rq270ctl --c
check "--net-margin" rq270ctl scan --n
check "--max-clients --modbus-tcp --modbus-tls --mqtt --mqtt-cert --mqtt-key --mqtt-login --mqtt-tls" rq270ctl serve --m
check "--reference" rq270ctl report r.pdf --re
check "--site" rq270ctl report --si
check "module7.txt" rq270ctl report r.pdf --reference mo
check "module7.txt" rq270ctl report mo
check "cs en" rq270ctl report r.pdf --lang ""
check "" rq270ctl report r.pdf --site ""
check "--version" rq270ctl --vers
check "--keep-address" rq270ctl config restore module7.txt --k
check "--lock-wait" rq270ctl config set address=1 --lo
check "--lock-wait" rq270ctl fleet restore --lo
check "--module" rq270ctl audit --mo
check "--since" rq270ctl audit --si
check "115200 1200 19200" rq270ctl --baud 1
check "9600" rq270ctl scan --baud 96
check "all" rq270ctl scan --bauds a
check "notes.csv" rq270ctl read ain --csv no
check "" rq270ctl --lan ""
check "" rq270ctl --com ""
# config set: the keys, then a key's values after "=".
check "ain.0.range=" rq270ctl config set ain.0.r
check "cal.5.current= cal.5.voltage=" rq270ctl config set address=1 cal.5.
check "0-20mA 0.5V 10V 1V 2V 4-20mA 5V" rq270ctl config set ain.3.range=
check "4-20mA" rq270ctl config set ain.3.range=4
check "% V,mA" rq270ctl config set ain.0.unit=
check "115200 1200 19200" rq270ctl config set baud=1
check "" rq270ctl config set dout.initial=
check "mem." rq270ctl config set me
check "mem.60= mem.61= mem.62= mem.63= mem.6=" rq270ctl config set mem.6
# An IP:PORT before the command.
check "info" rq270ctl --lan 127.0.0.1:45002 inf
check "ain din status" rq270ctl --lan 127.0.0.1:45002 read ""
# rq270-sim: its options and the values that have names.
check "--module-name --module-version" rq270-sim --module-
check "--version" rq270-sim --vers
check "0 1 2 3 4 5 6 7 8" rq270-sim --baud-code ""
check "module7.txt" rq270-sim --config mo
check "notes.csv" rq270-sim --log n
check "" rq270-sim --udp-port ""

# Both are bound to their commands.
complete -p rq270ctl | grep -q -- '-F _rq270ctl rq270ctl$' || {
  echo "FAIL: rq270ctl is not bound"
  failures=$((failures + 1))
}
complete -p rq270-sim | grep -q -- '-F _rq270_sim rq270-sim$' || {
  echo "FAIL: rq270-sim is not bound"
  failures=$((failures + 1))
}
[ "$failures" -eq 0 ] || exit 1
echo "completion: every case offered what it should"
