#!/bin/sh
# Unpacks the Windows zip into a fresh folder and builds a program from it
# alone, with the compiler line of its README and with its CMake package;
# each runs under Wine from a folder of its own, DLC unset and the kit along
# PATH, and finds its catalog in the folder of kvxlog.dll.
set -eu
zip=$1 src=$2 cc=$3 toolchain=$4 wine=$5
work=$(mktemp -d /tmp/kvx-kit.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
cmake -E tar xf "$zip"
kit=$(echo "$work"/kvxlog-*-win32)
mkdir line
"$cc" "$src/tests/api/kit_program.c" -I "$kit" -L "$kit" -lkvxlog -o line/kit_program.exe
mkdir package
cat >package/CMakeLists.txt <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(kit_program C)
find_package(kvxlog REQUIRED)
add_executable(kit_program "$src/tests/api/kit_program.c")
target_link_libraries(kit_program PRIVATE kvxlog::kvxlog)
CMAKE
cmake -S package -B package/build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dkvxlog_DIR="$kit" >package.log 2>&1 ||
  { cat package.log; exit 1; }
cmake --build package/build >>package.log 2>&1 || { cat package.log; exit 1; }
if command -v pkg-config >/dev/null; then
  PKG_CONFIG_PATH="$kit" pkg-config --cflags --libs kvxlog | grep -q -- "-L$kit -lkvxlog"
fi
winKit=$(winepath -w "$kit" 2>/dev/null || echo "$kit")
for exe in line/kit_program.exe package/build/kit_program.exe; do
  (cd "$(dirname "$exe")" && env -u DLC -u KVXMSGS WINEPATH="$winKit" KVX_EVENTLOG=none "$wine" kit_program.exe) >out 2>err ||
    { cat out err; exit 1; }
  tr -d '\r' <out >out.txt
  grep -q "^Hello from the kit$" out.txt || { cat out.txt err; exit 1; }
  grep -q "^Unable to find NONE.DLL" out.txt || { cat out.txt err; exit 1; }
done
echo "a program built from the unpacked kit alone ran under Wine and found its catalog"
