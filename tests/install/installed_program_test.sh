#!/usr/bin/env bash
# The installed tree and the installed program.
#
# Usage: installed_program_test.sh BUILD_DIR DRIVER_LIBRARY BINDIR PROGRAM_DIR DATAROOTDIR
#   (the last three relative to the prefix, as GNUInstallDirs gives them)
#
# 1. cmake --install into a temporary prefix; the tree holds exactly what it must: the
#    program folder the same files as build/bin, a relative link in BINDIR for each command,
#    the desktop entry (valid), the icon, the README and the example port map.
# 2. A read-only copy of the prefix (run as "nobody" when we are root, who would write
#    anyway) with a site default W_rq270.ini beside the program that selects the LAN
#    converter of an installed rq270-sim: the installed rq270, offscreen and driven from
#    inside, connects to it and closes. The settings land in the per-user file, which keeps
#    the site default's other lines; the copy is unchanged.
set -euo pipefail
export LC_ALL=C  # the settings file is Windows-1250: compare bytes

build=$1 driver=$2 bindir=$3 programdir=$4 datadir=$5

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# ---- 1. the installed tree ------------------------------------------------------------------
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install"
}

# What must be there: build/bin's shipped files (not what a user put there) in the program
# folder, and a link for each command the build made.
expected=$work/expected
{
  for file in "$build"/bin/*; do
    name=${file##*/}
    case $name in W_rq270.ini | ports.map) continue ;; esac
    echo "$programdir/$name"
  done
  for link in "$build"/install-links/*; do echo "$bindir/${link##*/}"; done
  echo "$datadir/applications/rq270.desktop"
  echo "$datadir/icons/hicolor/scalable/apps/rq270.svg"
  echo "$datadir/doc/rq270/README.md"
  echo "$datadir/doc/rq270/ports.map.example"
} | sort >"$expected"
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$work/installed"
diff -u "$expected" "$work/installed" ||
  fail "the installed tree differs from the expected one (+ installed, - in build/bin: a file left there by an older build?)"

for command in rq270 rq270-sim; do
  [ -L "$prefix/$bindir/$command" ] || fail "$bindir/$command is not a symbolic link"
done
for link in "$prefix/$bindir"/*; do
  target=$(readlink "$link")
  case $target in /*) fail "${link##*/} links to an absolute path: $target" ;; esac
  [ -x "$link" ] || fail "${link##*/} does not lead to a program"
done
[ "$(readlink "$prefix/$bindir/rq270")" = "$(realpath --relative-to="$prefix/$bindir" "$prefix/$programdir")/W_RQ270" ] ||
  fail "rq270 does not link to the program: $(readlink "$prefix/$bindir/rq270")"
# Nothing of the tests: no test programs, no test libraries.
if find "$prefix" -name '*test*' -o -name '*bench*' -o -name '*fake*' | grep .; then
  fail "test files were installed"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/$datadir/applications/rq270.desktop" ||
    fail "desktop-file-validate"
fi
grep -qx 'Exec=rq270' "$prefix/$datadir/applications/rq270.desktop" || fail "Exec is not rq270"
grep -qx 'Icon=rq270' "$prefix/$datadir/applications/rq270.desktop" || fail "Icon is not rq270"

# ---- 2. the installed program from a read-only copy ------------------------------------------
copy=$work/readonly
cp -a "$prefix" "$copy"

"$copy/$bindir/rq270-sim" --udp-port 0 --log "$work/sim.log" </dev/null >"$work/sim.out" 2>&1 &
sim_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^ready udp=[^ ]*:\([0-9][0-9]*\).*/\1/p' "$work/sim.out")
  [ -n "$port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || {
  cat "$work/sim.out" >&2
  fail "the installed rq270-sim did not get ready"
}

# The site's default (Windows-1250: \370 is "ř", \355 is "í"), with a section of its own
# that the user's file must keep.
site=$copy/$programdir/W_rq270.ini
printf '[P\370ipojen\355]\r\nRozhran\355=RQ-1417\r\nAdresa=1\r\nRychlost=9600\r\n[RQ-1417]\r\nIP adresa=127.0.0.1\r\nUDP port=%s\r\nUDP timeout=1000\r\n[Site]\r\nnote=kept\r\n' \
  "$port" >"$site"
cp "$site" "$work/site.before"
chmod -R a-w "$copy"

home=$work/home
mkdir "$home"
cp "$driver" "$work/driver.so"
report=$work/report
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$home"
  touch "$report" && chown nobody "$report"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
status=0
env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen LD_PRELOAD="$work/driver.so" \
  RQ270_DRIVER_REPORT="$report" LANG=C.UTF-8 \
  timeout 60 "${as_user[@]}" "$copy/$bindir/rq270" >"$work/program.out" 2>&1 || status=$?
cat "$work/program.out"
cat "$report" 2>/dev/null || true
[ "$status" -eq 0 ] || fail "rq270 ended with status $status"
grep -q '^connected .*RQ-270' "$report" || fail "rq270 did not connect to rq270-sim"
grep -qx 'name rq270 desktop rq270 icon shown' "$report" ||
  fail "rq270 lacks its application name, desktop-file name or window icon"
grep -q ' udp 127.0.0.1:' "$work/sim.log" || fail "rq270-sim saw no request over UDP"

user_file=$home/.config/rq270/W_rq270.ini
[ -f "$user_file" ] || fail "no per-user settings file $user_file"
[ "$(stat -c %a "$home/.config/rq270")" = 700 ] || fail "the per-user folder is not private"
grep -aq "^Rozhran.*=RQ-1417" "$user_file" || fail "the per-user file lacks the interface"
grep -aq "^UDP port=$port" "$user_file" || fail "the per-user file lacks the port"
grep -aq '^note=kept' "$user_file" || fail "the per-user file lost the site default's lines"
cmp -s "$site" "$work/site.before" || fail "the site default beside the program changed"
if ls -A "$copy/$programdir" | grep -q '^\.W_rq270'; then fail "a temporary file was left"; fi
echo "installed tree and installed program: OK"
