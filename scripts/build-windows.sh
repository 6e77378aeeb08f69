#!/usr/bin/env bash
# Builds the card, or any program on zarn, for 64-bit Windows with Debian's
# MinGW-w64:
#   bash scripts/build-windows.sh [--tests]
#     build-windows/card.exe and the rest of the build tree
#     build-windows/card-windows.zip   card.exe, the DLLs it needs with their
#       licences, licenses/ for what is built into it, and assets/; unzipped
#       anywhere, card.exe runs on Windows with nothing installed
#   bash scripts/build-windows.sh --project DIR
#     DIR/build-windows/<target>-windows.zip, the same for each target of
#     DIR's CMakeLists.txt made with zarn_windows_package; DIR finds zarn
#     with find_package(zarn), here the Windows build of it installed in
#     build-windows/zarn-prefix.
# --tests also builds the test programs (run under Wine by test-windows.sh).
# Installs what it needs from Debian first (MinGW-w64, Wine). The C
# libraries are built from Debian's source packages into a cache that every
# checkout on the machine reuses (ZARN_WINDOWS_DEPS, by default
# ~/.cache/zarn/windows-deps; see windows-deps.sh). ZARN_WINDOWS_OUT
# changes zarn's build folder.
set -euo pipefail

usage="usage: bash scripts/build-windows.sh [--tests | --project DIR]"
tests=OFF
project=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tests) tests=ON; shift ;;
    --project)
      [ $# -ge 2 ] && [ -n "$2" ] || { echo "build-windows.sh: --project needs a folder ($usage)" >&2; exit 2; }
      project=$2
      shift 2 ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *) echo "build-windows.sh: unknown argument '$1' ($usage)" >&2; exit 2 ;;
  esac
done
if [ -n "$project" ]; then
  [ "$tests" = OFF ] || { echo "build-windows.sh: --tests builds zarn's own tests, not a project's ($usage)" >&2; exit 2; }
  [ -d "$project" ] || { echo "build-windows.sh: the project folder $project does not exist" >&2; exit 2; }
  [ -f "$project/CMakeLists.txt" ] || { echo "build-windows.sh: $project has no CMakeLists.txt" >&2; exit 2; }
  project=$(cd "$project" && pwd)
fi

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out="${ZARN_WINDOWS_OUT:-$root/build-windows}"
cache="${ZARN_WINDOWS_DEPS:-$HOME/.cache/zarn/windows-deps}"
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6

# shellcheck source=deps-common.sh
source "$root/scripts/deps-common.sh"
install_missing_packages wine wine64 cmake make pkg-config binutils-mingw-w64-x86-64
bash "$root/scripts/windows-deps.sh" "$cache"
prefix="$(cd "$cache" && pwd)/prefix"

# Release flags; the project's CMakeLists keeps assert() live in it. One
# run at a time builds in the folder, and a run that fails leaves no
# package of an earlier tree behind.
mkdir -p "$out"
exec 8> "$out/.lock"
flock -n 8 || { echo "waiting for another build in $out"; flock 8; }
# Libraries built anew can need other link lines than CMake found and
# cached, so a changed cache configures afresh.
deps_sum=$(cat "$cache/stamps/"* | sha1sum | cut -c1-12)
[ "$(cat "$out/.deps-built" 2> /dev/null)" = "$deps_sum" ] || rm -f "$out/CMakeCache.txt"
zarn_prefix="$out/zarn-prefix"
if [ -z "$project" ]; then
  rm -f "$out/card-windows.zip"
  mode=(-DZARN_BUILD_TESTS="$tests" -DZARN_INSTALL=OFF)
else
  # Installed for the project; the tests stay as the tree has them (a
  # test run may be using them).
  mode=(-DZARN_INSTALL=ON -DCMAKE_INSTALL_PREFIX="$zarn_prefix")
  [ -f "$out/CMakeCache.txt" ] || mode+=(-DZARN_BUILD_TESTS=OFF)
fi
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows/mingw-w64.cmake" \
  -DZARN_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DZARN_BUILD_BENCH=OFF -DZARN_BUILD_EXAMPLES=ON "${mode[@]}" > "$out/configure.log" 2>&1 ||
  { configure_errors "$out/configure.log"; exit 1; }
echo "$deps_sum" > "$out/.deps-built"

if [ -n "$project" ]; then
  # The project builds against an installed zarn, as it would anywhere else.
  cmake --build "$out" --target zarn zarn_ufbx track_export -j "$jobs"
  cmake --install "$out" > "$out/install.log" 2>&1 || { cat "$out/install.log"; exit 1; }
  pbuild="$project/build-windows"
  mkdir -p "$pbuild"
  rm -f "$pbuild"/*-windows.zip "$pbuild/cmake/zarn-windows-packages.txt"
  [ "$(cat "$pbuild/cmake/.deps-built" 2> /dev/null)" = "$deps_sum" ] || rm -f "$pbuild/cmake/CMakeCache.txt"
  # The toolchain searches packages only under the Windows prefixes, so
  # zarn's is named outright.
  cmake -S "$project" -B "$pbuild/cmake" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows/mingw-w64.cmake" \
    -DZARN_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -Dzarn_DIR="$zarn_prefix/lib/cmake/zarn" \
    -DZARN_WINDOWS_OUTPUT_DIR="$pbuild" > "$pbuild/configure.log" 2>&1 ||
    { configure_errors "$pbuild/configure.log"; exit 1; }
  echo "$deps_sum" > "$pbuild/cmake/.deps-built"
  cmake --build "$pbuild/cmake" -j "$jobs"
  zips=()
  [ -f "$pbuild/cmake/zarn-windows-packages.txt" ] && mapfile -t zips < "$pbuild/cmake/zarn-windows-packages.txt"
  if [ ${#zips[@]} -eq 0 ]; then
    echo "build-windows.sh: $project makes no Windows package: call zarn_windows_package(<target> ASSETS <folder>) in its CMakeLists.txt" >&2
    exit 1
  fi
  for zip in "${zips[@]}"; do
    [ -f "$zip" ] || { echo "build-windows.sh: the build made no $zip" >&2; exit 1; }
    echo "Wrote $zip ($(stat -c %s "$zip") bytes)"
  done
  exit 0
fi

if [ "$tests" = ON ]; then
  cmake --build "$out" -j "$jobs"
else
  cmake --build "$out" --target card -j "$jobs"
fi

# What the card loads, as the card names it.
card_assets=(BDAY.ogg pelko.png texture.png wrapped_present.fbx)
bash "$root/cmake/zarn-windows-zip.sh" "$out/card.exe" "$out/card-windows.zip" "$prefix" "$root/assets" "${card_assets[@]}"
