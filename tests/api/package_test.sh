#!/bin/sh
# The Debian packages as a user gets them: built with CPack, installed with
# dpkg, the installed tool run from an empty environment (its catalog, its map
# and the system log found with no variable set), the example consumer built
# against them with pkg-config and CMake, and removed again leaving nothing.
# Needs root (dpkg, and a private mount namespace whose /dev/log is a private
# rsyslogd's socket). Never touches a kvxlog already installed: it stops.
# Usage: tests/api/package_test.sh [BUILD-DIR]   (default build/pkg)
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build/pkg}
packages="kvxlog libkvxlog-dev libkvxlog0"
work=$(mktemp -d /tmp/kvx-pkg.XXXXXX)
installed=0 daemon=""
# A registry store already on the machine is set aside beside itself (one
# rename) and put back as it was: the purge below takes the package's folder.
store=/var/lib/kvxlog saved=/var/lib/kvxlog.kvx-pkg-test.$$
moved=0

cleanup() {
  status=$?
  [ -z "$daemon" ] || kill "$daemon" 2>/dev/null || true
  if [ $installed = 1 ]; then
    dpkg -P $packages >/dev/null 2>&1 || { echo "package: dpkg -P failed" >&2; status=1; }
  fi
  if [ $moved = 1 ]; then
    rm -rf "$store" && mv "$saved" "$store" || { echo "package: $store is left in $saved" >&2; status=1; }
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail() { echo "package: FAILED: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root (dpkg -i)"
for p in $packages; do
  ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed' ||
    fail "$p is already installed; remove it first"
done

if [ -e "$store" ] || [ -L "$store" ]; then
  mv "$store" "$saved" || fail "cannot set $store aside"
  moved=1
fi

echo "package: building and packing ($build)"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DKVX_TESTS=OFF -DKVX_WERROR=ON >"$work/configure.log" || { cat "$work/configure.log"; fail "configure"; }
cmake --build "$build" -j "${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}}" >"$work/build.log" || { cat "$work/build.log"; fail "build"; }
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/debs" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }

installed=1
dpkg -i "$work"/debs/*.deb >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
# What removal must take away: every file and link, and the folders of kvxlog's own.
owned=$(dpkg -L $packages | sort -u | while read -r f; do
  if [ -L "$f" ] || [ ! -d "$f" ]; then echo "$f"; else case "$f" in *kvxlog*) echo "$f" ;; esac; fi
done)
for f in /usr/bin/kvxlog /usr/share/kvxlog/kvxmsgs /usr/share/kvxlog/convmap.cp /usr/include/kvxlog.h \
  /usr/include/kvxlog.hpp /usr/include/kvxlog_directives.h \
  /usr/share/man/man1/kvxlog.1.gz /usr/share/man/man3/kvxlog.3.gz /usr/share/man/man3/msgd.3.gz \
  /usr/lib/systemd/catalog/kvxlog.catalog; do
  [ -e "$f" ] || fail "$f is not installed"
done
for p in $packages; do
  for f in copyright changelog.Debian.gz; do
    [ -f "/usr/share/doc/$p/$f" ] || fail "$p has no /usr/share/doc/$p/$f"
  done
  dpkg-deb -f "$work"/debs/"$p"_*.deb Maintainer | grep -qv localhost || echo "package: note: $p's maintainer is a placeholder"
done
[ -d /var/lib/kvxlog ] || fail "/var/lib/kvxlog, the registry store's folder, is not installed"
[ "$(env -i sh -c 'command -v kvxlog')" = /usr/bin/kvxlog ] || fail "kvxlog is not on the default PATH"
env -i kvxlog --version | grep -qx "kvxlog [0-9.]*" || fail "kvxlog --version"
# The manual names every option and command that --help lists, and the version.
manual=$(gzip -dc /usr/share/man/man1/kvxlog.1.gz | sed 's/\\-/-/g; s/\\f[BIR]//g')
echo "$manual" | grep -q "kvxlog $(kvxlog --version | cut -d' ' -f2)" || fail "kvxlog(1) names another version"
for word in $(kvxlog --help | grep -oE -- '--[a-z]+|^  [a-z]+ ' | sort -u); do
  echo "$manual" | grep -qE -- "(^|[^a-z-])$word([^a-z-]|$)" || fail "kvxlog(1) lacks $word"
done

# The three commands, from an empty environment and a folder with nothing in
# it. A private rsyslogd stands behind /dev/log in a mount namespace of the
# tool's own (a tmpfs over /dev holding the socket and null), since both
# messages below are reported as events. HOME, as any login shell has it:
# nothing may be written below it.
cat >"$work/rsyslog.conf" <<EOF
global(workDirectory="$work")
module(load="imuxsock" SysSock.Use="off")
input(type="imuxsock" Socket="$work/log.sock" RateLimit.Interval="0")
template(name="kvx" type="string" string="%syslogseverity-text%|%syslogtag%|%msg%\n")
*.* action(type="omfile" file="$work/syslog.out" template="kvx")
EOF
rsyslogd -n -f "$work/rsyslog.conf" -i "$work/rsyslogd.pid" >"$work/rsyslogd.log" 2>&1 &
daemon=$!
i=0
until [ -S "$work/log.sock" ]; do
  i=$((i + 1)); [ $i -lt 100 ] || { cat "$work/rsyslogd.log"; fail "rsyslogd did not open its socket"; }
  sleep 0.1
done
: >"$work/null"
mkdir "$work/home" "$work/empty"
cd "$work/empty"
logged() {
  unshare -m sh -ec '
    mount --make-rprivate /
    mount --bind /dev/null "$1/null"
    mount -t tmpfs kvx-dev /dev
    : >/dev/null; mount --bind "$1/null" /dev/null
    : >/dev/log; mount --bind "$1/log.sock" /dev/log
    w=$1; shift
    exec env -i HOME="$w/home" "$@"' sh "$work" "$@"
}
out=$(logged kvxlog msg 5194 X 2>&1) || fail "kvxlog msg 5194 X exited $?: $out"
[ "$out" = "Unable to find X in the current directory, the program's directory, the system directory or along PATH. (5194)" ] ||
  fail "kvxlog msg 5194 X printed: $out"
out=$(printf '\223\372\226\173\214\352' | env -i kvxlog convert --from SHIFT-JIS --to UTF-8 2>&1) ||
  fail "kvxlog convert exited $?: $out"
[ "$out" = "$(printf '\346\227\245\346\234\254\350\252\236')" ] || fail "kvxlog convert printed: $out"
out=$(logged kvxlog --level full say "%Whi from the package test" 2>&1) || fail "kvxlog say exited $?: $out"
[ "$out" = "hi from the package test" ] || fail "kvxlog say printed: $out"
i=0
until grep -q "hi from the package test" "$work/syslog.out" 2>/dev/null; do
  i=$((i + 1)); [ $i -lt 100 ] || fail "the event did not reach the system log: $(cat "$work/syslog.out" 2>/dev/null)"
  sleep 0.1
done
grep -q '^warning|KAVEX\[[0-9]*\]:|.*hi from the package test$' "$work/syslog.out" ||
  fail "the event is not a KAVEX warning: $(cat "$work/syslog.out")"
# A daemon's account, whose home does not exist and who cannot write the
# package's folder, and a wrong DLC: the events reach the log all the same.
for how in "HOME=/nonexistent" "DLC=/nonexistent"; do
  out=$(logged setpriv --reuid=nobody --regid=nogroup --clear-groups env "$how" \
    sh -c 'cd / && exec kvxlog --level full say "%Wfrom nobody with $0"' "$how" 2>&1) ||
    fail "kvxlog say as nobody with $how exited $?: $out"
  i=0
  until grep -q "from nobody with $how" "$work/syslog.out" 2>/dev/null; do
    i=$((i + 1)); [ $i -lt 100 ] || fail "no event from nobody with $how: $out"
    sleep 0.1
  done
done
[ -z "$(ls -A "$work/home")" ] || fail "files were written in the home: $(ls -A "$work/home")"

# The example consumer against the installed files: CMake, then pkg-config.
cmake -S "$src/examples" -B "$work/example" -G Ninja >"$work/example.log" || { cat "$work/example.log"; fail "example: configure"; }
cmake --build "$work/example" >>"$work/example.log" || { cat "$work/example.log"; fail "example: build"; }
# Here no /dev/log takes their events: what they say of it goes to the log.
env -i "$work/example/hello_c" 2>>"$work/example.log" | grep -q "Hello from C" || fail "example: hello_c"
env -i "$work/example/hello_cpp" 2>>"$work/example.log" | grep -q "Hello from C++" || fail "example: hello_cpp"
# shellcheck disable=SC2046
cc "$src/examples/hello.c" -o "$work/hello_pc" $(pkg-config --cflags --libs kvxlog) || fail "example: pkg-config build"
env -i "$work/hello_pc" 2>>"$work/example.log" | grep -q "Hello from C" || fail "example: hello_pc"

# Removal leaves nothing of what was installed.
cd /
dpkg -P $packages >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -P"; }
installed=0
for f in $owned $store; do
  [ ! -e "$f" ] && [ ! -L "$f" ] || fail "$f is left after removal"
done
echo "package: built, installed, ran from an empty environment, consumed (CMake, pkg-config) and removed"
