#!/bin/sh
# Installs the built project into a fresh prefix and builds the example
# consumer against it with find_package and with pkg-config, then runs it.
set -eu
build=$1 src=$2 flags=${3:-}   # flags: the build's sanitizer flags, if any
prefix=$(mktemp -d /tmp/kvx-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
# The programs' event-source registrations stay in the prefix, never the machine's store.
KVX_REGISTRY_DIR=$prefix/registry
export KVX_REGISTRY_DIR
cmake --install "$build" --prefix "$prefix" >/dev/null
PATH="$prefix/bin:$PATH" cmake -S "$src/examples" -B "$prefix/example-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$prefix/example-build" >/dev/null
LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" "$prefix/example-build/hello_c" | grep -q "Hello from C"
LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" "$prefix/example-build/hello_cpp" | grep -q "Hello from C++"
# The typed headers' programs, each reading the catalog the example build compiled.
for p in backup_cpp backup_c; do
  KVXMSGS="$prefix/example-build/backup_messages" LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" \
    "$prefix/example-build/$p" | grep -q "^Backup of orders done in 42 s$"
done
# Run as built, each names its own catalog; with KVXMSGS naming a missing
# file, each prints its own texts, its warning still a warning (standard
# error under KVX_CONSOLE=split), and one line on standard error names the file.
for p in backup_cpp backup_c; do
  KVX_EVENTLOG=none LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" "$prefix/example-build/$p" 2>"$prefix/err" |
    grep -q "^Backup of orders done in 42 s$"
  [ ! -s "$prefix/err" ] || { cat "$prefix/err"; exit 1; }
  KVXMSGS="$prefix/none" KVX_CONSOLE=split KVX_EVENTLOG=none LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" \
    "$prefix/example-build/$p" >"$prefix/out" 2>"$prefix/err"
  grep -q "^Backup of orders done in 42 s$" "$prefix/out"
  grep -q "^Disk /dev/sda1 is 93% full$" "$prefix/err"
  if grep -q "Disk" "$prefix/out"; then exit 1; fi
  [ "$(grep -c "$prefix/none" "$prefix/err")" -eq 1 ] && [ "$(wc -l <"$prefix/err")" -eq 2 ] ||
    { cat "$prefix/err"; exit 1; }
done
# pkg-config: compile the C example by hand. The file names the configured
# prefix; this install went elsewhere, so the prefix is given.
pc() { PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --define-variable=prefix="$prefix" "$@" kvxlog; }
cc $flags $(pc --cflags) "$src/examples/hello.c" -o "$prefix/hello_pc" $(pc --libs)
LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" "$prefix/hello_pc" | grep -q "Hello from C"
echo "example consumer built and ran (find_package and pkg-config)"
