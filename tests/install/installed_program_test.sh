#!/usr/bin/env bash
# The installed tree and the installed program.
#
# Usage: installed_program_test.sh BUILD_DIR DRIVER_LIBRARY BINDIR PROGRAM_DIR DATAROOTDIR
#   (the last three relative to the prefix, as GNUInstallDirs gives them)
#
# 1. cmake --install into a temporary prefix; the tree holds exactly what it must: the
#    program folder the same files as build/bin and the marker that names the site's default
#    settings file, etc/rq270/W_rq270.ini as shipped, a relative link in BINDIR for each
#    command, the desktop entry (valid), the icon, the README and the example port map, the
#    copyright file and changelog, the manual pages, the bash completion, the metadata and
#    the Czech catalogues (which the installed commands find).
#    Installed with the prefix /usr (under DESTDIR), the site's default goes to /etc/rq270/.
# 2. The installed program, offscreen and driven from inside, with a site default that
#    selects the LAN converter of an installed rq270-sim: run by us (root, who may write
#    anywhere in the prefix) and, when we are root, by "nobody", each with a home of its
#    own. It connects, so it read the site's default, and closes; the settings land in the
#    user's own file, which keeps the site default's other lines, and nothing under the
#    prefix changes: no file, no temporary file, no folder's entries. A second run reads
#    the user's file, not the site's default; rq270ctl reads the site's default too.
set -euo pipefail
export LC_ALL=C  # the settings file is Windows-1250: compare bytes

build=$1 driver=$2 bindir=$3 programdir=$4 datadir=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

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
  echo "$datadir/applications/rq270-studio.desktop"
  echo "$datadir/icons/hicolor/scalable/apps/rq270.svg"
  echo "$datadir/icons/hicolor/scalable/apps/rq270-studio.svg"
  echo "$datadir/doc/rq270/README.md"
  echo "$datadir/doc/rq270/ports.map.example"
  echo "$datadir/doc/rq270/examples/rq270ctl-serve.service"
  echo "$datadir/doc/rq270/examples/rq270ctl-serve-serial.conf"
  echo "$datadir/doc/rq270/examples/rq270-tls.cnf"
  echo "$datadir/rq270/rq270.lua"
  echo "$datadir/doc/rq270/copyright"
  echo "$datadir/doc/rq270/changelog.Debian.gz"
  for page in rq270 rq270-studio rq270ctl rq270-sim; do echo "$datadir/man/man1/$page.1.gz"; done
  echo "$datadir/bash-completion/completions/rq270ctl"
  echo "$datadir/bash-completion/completions/rq270-sim"
  echo "$datadir/metainfo/rq270.metainfo.xml"
  echo "$datadir/lintian/overrides/rq270"
  echo "$datadir/locale/cs/LC_MESSAGES/rq270ctl.mo"
  echo "$datadir/locale/cs/LC_MESSAGES/rq270-sim.mo"
  echo "$programdir/installed"
  echo "etc/rq270/W_rq270.ini"
} | sort >"$expected"
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$work/installed"
diff -u "$expected" "$work/installed" ||
  fail "the installed tree differs from the expected one (+ installed, - in build/bin: a file left there by an older build?)"

for command in rq270 rq270-studio rq270-sim; do
  [ -L "$prefix/$bindir/$command" ] || fail "$bindir/$command is not a symbolic link"
done
# The commands find their Czech catalogues in the installed tree, through the links too.
if locale -a 2>/dev/null | grep -qi '^cs_CZ\.utf-\?8$'; then
  for command in rq270ctl rq270-sim; do
    help=$(LC_ALL=cs_CZ.UTF-8 "$prefix/$bindir/$command" --help)
    [[ $help == "Použití: "* ]] || fail "the installed $command does not speak Czech under cs_CZ.UTF-8"
  done
fi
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
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/$datadir/applications/rq270-studio.desktop" ||
    fail "desktop-file-validate rq270-studio.desktop"
fi
# The studio opens the recordings a file manager hands it.
grep -qx 'Exec=rq270-studio %F' "$prefix/$datadir/applications/rq270-studio.desktop" ||
  fail "Exec is not rq270-studio %F"
grep -qx 'MimeType=text/csv;' "$prefix/$datadir/applications/rq270-studio.desktop" ||
  fail "the studio does not offer to open CSV recordings"
[ "$(readlink "$prefix/$bindir/rq270-studio")" = "$(realpath --relative-to="$prefix/$bindir" "$prefix/$programdir")/rq270-studio" ] ||
  fail "rq270-studio does not link to the studio: $(readlink "$prefix/$bindir/rq270-studio")"

# The site's default as shipped, and the marker naming it relative to the program folder.
cmp -s "$prefix/etc/rq270/W_rq270.ini" "$source_dir/packaging/W_rq270.ini" ||
  fail "etc/rq270/W_rq270.ini is not packaging/W_rq270.ini"
marker=$(cat "$prefix/$programdir/installed")
[ "$marker" = "$(realpath -m --relative-to="$prefix/$programdir" "$prefix/etc/rq270/W_rq270.ini")" ] ||
  fail "the marker names $marker, not the site's default"
# The prefix /usr keeps its site default in /etc, named absolutely.
staged=$work/staged
DESTDIR=$staged cmake --install "$build" --prefix /usr >"$work/install-usr.log" || {
  cat "$work/install-usr.log" >&2
  fail "cmake --install --prefix /usr"
}
[ -f "$staged/etc/rq270/W_rq270.ini" ] || fail "the prefix /usr has no /etc/rq270/W_rq270.ini"
[ ! -e "$staged/usr/etc" ] || fail "the prefix /usr made usr/etc"
[ "$(cat "$staged/usr/$programdir/installed")" = /etc/rq270/W_rq270.ini ] ||
  fail "the marker of the prefix /usr names $(cat "$staged/usr/$programdir/installed")"

# ---- 2. the installed program, as root and as a user ------------------------------------------
"$prefix/$bindir/rq270-sim" --udp-port 0 --log "$work/sim.log" </dev/null >"$work/sim.out" 2>&1 &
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
site=$prefix/etc/rq270/W_rq270.ini
site_settings() {
  printf '[P\370ipojen\355]\r\nRozhran\355=RQ-1417\r\nAdresa=1\r\nRychlost=9600\r\n[RQ-1417]\r\nIP adresa=127.0.0.1\r\nUDP port=%s\r\nUDP timeout=1000\r\n[Site]\r\nnote=kept\r\n' "$1"
}
site_settings "$port" >"$site"

# Everything under the prefix: each entry's type, mode, owner, size and time of change, and
# the bytes of each file. A folder's time changes with its entries, also when a temporary
# file comes and goes.
snapshot() {
  (cd "$prefix" && find . -printf '%y %m %u %s %C@ %p\n' | sort &&
    find . -type f -exec md5sum {} + | sort -k 2)
}
cp "$driver" "$work/driver.so"
chmod 755 "$work/driver.so"

# run_as WHO HOME: the installed rq270 run by WHO ("" for us), offscreen, driven from inside.
run_as() {
  local who=$1 home=$2 report=$work/report.$RANDOM
  local as_user=()
  mkdir -p "$home"
  touch "$report"
  if [ -n "$who" ]; then
    chown "$who" "$home" "$report"
    as_user=(setpriv --reuid="$who" --regid="$(id -gn "$who")" --clear-groups)
  fi
  local before status=0
  before=$(snapshot)
  env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen LD_PRELOAD="$work/driver.so" \
    RQ270_DRIVER_REPORT="$report" LANG=C.UTF-8 \
    timeout 60 "${as_user[@]}" "$prefix/$bindir/rq270" >"$work/program.out" 2>&1 || status=$?
  echo "--- rq270 run by ${who:-$(id -un)}:"
  cat "$work/program.out" "$report"
  [ "$status" -eq 0 ] || fail "rq270 ended with status $status"
  grep -q '^connected .*RQ-270' "$report" || fail "rq270 did not connect to rq270-sim"
  grep -qx 'name rq270 desktop rq270 icon shown' "$report" ||
    fail "rq270 lacks its application name, desktop-file name or window icon"
  if grep '^message' "$report"; then fail "rq270 showed a message when closing"; fi
  diff -u <(echo "$before") <(snapshot) >&2 || fail "rq270 run by ${who:-us} wrote under the prefix"

  local user_file=$home/.config/rq270/W_rq270.ini
  [ -f "$user_file" ] || fail "no per-user settings file $user_file"
  [ "$(stat -c %a "$home/.config/rq270")" = 700 ] || fail "the per-user folder is not private"
  [ -z "$who" ] || [ "$(stat -c %U "$user_file")" = "$who" ] || fail "$user_file is not $who's"
  grep -aq "^Rozhran.*=RQ-1417" "$user_file" || fail "the per-user file lacks the interface"
  grep -aq "^UDP port=$port" "$user_file" || fail "the per-user file lacks the port"
  grep -aq '^note=kept' "$user_file" || fail "the per-user file lost the site default's lines"
}

run_as "" "$work/home"
if [ "$(id -u)" -eq 0 ]; then
  run_as nobody "$work/home-nobody"
  # rq270ctl, by the same rule, connects through the site's default.
  env -i PATH=/usr/bin:/bin HOME="$work/home-ctl" LANG=C.UTF-8 \
    timeout 60 setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups \
    "$prefix/$bindir/rq270ctl" info >"$work/ctl.out" 2>&1 || {
    cat "$work/ctl.out" >&2
    fail "rq270ctl info through the site's default"
  }
  grep -q 'RQ-270' "$work/ctl.out" || fail "rq270ctl info shows no module: $(cat "$work/ctl.out")"
fi
grep -q ' udp 127.0.0.1:' "$work/sim.log" || fail "rq270-sim saw no request over UDP"

# Once the user has a file, the site's default is no longer read: with a port nobody serves
# there, the next run still connects through the user's own file.
site_settings 9 >"$site"
run_as "" "$work/home"
echo "installed tree and installed program: OK"
