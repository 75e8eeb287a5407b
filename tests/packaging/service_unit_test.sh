#!/usr/bin/env bash
# The example unit of the gateway and its serial drop-in: systemd-analyze verifies both without
# a remark (with ExecStart pointing at the built rq270ctl), every sandboxing directive of the
# tables below is there, the drop-in sets nothing else, the options of ExecStart are those of
# rq270ctl serve, and systemd-analyze security rates each no worse than measured.
#
# Usage: service_unit_test.sh UNIT DROP-IN RQ270CTL
set -uo pipefail
unit=$1 dropin=$2 ctl=$(realpath "$3")
name=rq270ctl-serve.service
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze is not installed"
  exit 77
fi

# What the unit must say, line for line: a lost line is a door opened.
required=(
  "DynamicUser=yes"
  "StateDirectory=rq270"
  "Environment=XDG_STATE_HOME=/var/lib"
  "ReadWritePaths=/run/lock"
  "UMask=0077"
  "CapabilityBoundingSet="
  "AmbientCapabilities="
  "NoNewPrivileges=yes"
  "PrivateUsers=yes"
  "ProtectSystem=strict"
  "ProtectHome=yes"
  "PrivateTmp=yes"
  "PrivateDevices=yes"
  "ProtectProc=invisible"
  "ProcSubset=pid"
  "ProtectKernelTunables=yes"
  "ProtectKernelModules=yes"
  "ProtectKernelLogs=yes"
  "ProtectControlGroups=yes"
  "ProtectClock=yes"
  "ProtectHostname=yes"
  "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX"
  "RestrictNamespaces=yes"
  "RestrictRealtime=yes"
  "RestrictSUIDSGID=yes"
  "PrivateIPC=yes"
  "PrivateMounts=yes"
  "RemoveIPC=yes"
  "KeyringMode=private"
  "LockPersonality=yes"
  "MemoryDenyWriteExecute=yes"
  "SystemCallArchitectures=native"
  "SystemCallFilter=@system-service"
  "SystemCallFilter=~@privileged @resources"
  "SystemCallErrorNumber=EPERM"
  "KillSignal=SIGTERM"
)
# What the serial drop-in says, and all it says: the serial lines and their group.
serial=(
  "PrivateDevices=no"
  "DevicePolicy=closed"
  "DeviceAllow=char-ttyS rw"
  "DeviceAllow=char-ttyUSB rw"
  "DeviceAllow=char-ttyACM rw"
  "SupplementaryGroups=dialout"
  "PrivateUsers=no"
)
# The exposure systemd-analyze security gives each (ten times its figure), as measured with
# systemd 252: the unit 1.1, with the drop-in 1.5.
threshold_unit=11
threshold_serial=15

directives() { grep -E '^[A-Za-z]+=' "$1"; }
for line in "${required[@]}"; do
  grep -Fxq -- "$line" "$unit" || fail "$unit lacks $line"
done
# A key of the table set again otherwise: the later line would win.
while read -r line; do
  key=${line%%=*}
  printf '%s\n' "${required[@]}" | grep -q "^$key=" || continue
  printf '%s\n' "${required[@]}" | grep -Fxq -- "$line" || fail "$unit also sets $line"
done < <(directives "$unit")
grep -q '^SupplementaryGroups=' "$unit" && fail "$unit has a supplementary group: only the serial drop-in needs one"
for line in "${serial[@]}"; do
  grep -Fxq -- "$line" "$dropin" || fail "$dropin lacks $line"
done
while read -r line; do
  printf '%s\n' "${serial[@]}" | grep -Fxq -- "$line" || fail "$dropin also sets $line"
done < <(directives "$dropin")
grep -Fxq '[Service]' "$dropin" || fail "$dropin has no [Service] section"

# The command line: the installed program, and only options rq270ctl serve knows.
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[[ $exec_start == "/usr/bin/rq270ctl "* ]] || fail "ExecStart does not start /usr/bin/rq270ctl: $exec_start"
help=$("$ctl" serve --help)
for option in $(grep -oE -- '--[a-z-]+' <<<"$exec_start"); do
  grep -Eq -- "^  $option( |$)" <<<"$help" || fail "ExecStart has $option, which rq270ctl serve does not know"
done

# systemd-analyze reads the unit from a folder of its own, the drop-in where systemd looks.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sed "s#^ExecStart=/usr/bin/rq270ctl #ExecStart=$ctl #" "$unit" >"$dir/$name"
check() { # WHAT THRESHOLD
  local what=$1 threshold=$2 remarks security
  if ! remarks=$(cd "$dir" && systemd-analyze verify "./$name" 2>&1); then
    fail "$what: systemd-analyze verify failed: $remarks"
  elif [ -n "$remarks" ]; then
    fail "$what: systemd-analyze verify remarks: $remarks"
  fi
  security=$(cd "$dir" && systemd-analyze security --offline=yes --threshold="$threshold" "./$name" 2>&1)
  local code=$?
  local overall
  overall=$(grep 'Overall exposure level' <<<"$security")
  echo "$what: ${overall:-no overall exposure level}"
  [ "$code" -eq 0 ] || fail "$what: exposure above $threshold/10 (or systemd-analyze security failed): $(grep '✗' <<<"$security")"
}
check "$name" "$threshold_unit"
mkdir "$dir/$name.d"
cp "$dropin" "$dir/$name.d/serial.conf"
check "$name with the serial drop-in" "$threshold_serial"

[ "$failures" -eq 0 ] || exit 1
echo "the unit and its serial drop-in: verified, every directive of the tables, exposure within bounds"
