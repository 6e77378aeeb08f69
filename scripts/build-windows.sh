#!/usr/bin/env bash
# Builds the card for 64-bit Windows with Debian's MinGW-w64:
#   bash scripts/build-windows.sh [--tests]
#     build-windows/card.exe and the rest of the build tree
#     build-windows/card-windows.zip   card.exe, the DLLs it needs with their
#       licences, licenses/ for what is built into it, and assets/; unzipped
#       anywhere, card.exe runs on Windows with nothing installed
# --tests also builds the test programs (run under Wine by test-windows.sh).
# Installs what it needs from Debian first (MinGW-w64, Wine). The C
# libraries are built from Debian's source packages into a cache that every
# checkout on the machine reuses (ZARN_WINDOWS_DEPS, by default
# ~/.cache/zarn/windows-deps; see windows-deps.sh). ZARN_WINDOWS_OUT
# changes the build folder.
set -euo pipefail

usage="usage: bash scripts/build-windows.sh [--tests]"
tests=OFF
while [ $# -gt 0 ]; do
  case "$1" in
    --tests) tests=ON; shift ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *) echo "build-windows.sh: unknown argument '$1' ($usage)" >&2; exit 2 ;;
  esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out="${ZARN_WINDOWS_OUT:-$root/build-windows}"
cache="${ZARN_WINDOWS_DEPS:-$HOME/.cache/zarn/windows-deps}"
target=x86_64-w64-mingw32
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6

# shellcheck source=deps-common.sh
source "$root/scripts/deps-common.sh"
install_missing_packages wine wine64 cmake make pkg-config binutils-mingw-w64-x86-64
bash "$root/scripts/windows-deps.sh" "$cache"
prefix="$(cd "$cache" && pwd)/prefix"

# Each error of a failed configure as one line (CMake wraps them), or the
# whole log when it holds none.
configure_errors() {
  awk '/^CMake Error/ { on = 1; text = ""; next }
       on && /^  / { sub(/^ +/, ""); text = text (text == "" ? "" : " ") $0; next }
       on { if (text != "") print text; on = 0 }
       END { if (on && text != "") print text }' "$1" | grep . || cat "$1"
}

# Release flags; the project's CMakeLists keeps assert() live in it. One
# run at a time builds in the folder, and a run that fails leaves no
# package of an earlier tree behind.
mkdir -p "$out"
exec 8> "$out/.lock"
flock -n 8 || { echo "waiting for another build in $out"; flock 8; }
rm -f "$out/card-windows.zip"
# Libraries built anew can need other link lines than CMake found and
# cached, so a changed cache configures afresh.
deps_sum=$(cat "$cache/stamps/"* | sha1sum | cut -c1-12)
[ "$(cat "$out/.deps-built" 2> /dev/null)" = "$deps_sum" ] || rm -f "$out/CMakeCache.txt"
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows/mingw-w64.cmake" \
  -DZARN_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DZARN_BUILD_TESTS="$tests" -DZARN_BUILD_BENCH=OFF -DZARN_BUILD_EXAMPLES=ON -DZARN_INSTALL=OFF > "$out/configure.log" 2>&1 ||
  { configure_errors "$out/configure.log"; exit 1; }
echo "$deps_sum" > "$out/.deps-built"
if [ "$tests" = ON ]; then
  cmake --build "$out" -j "$jobs"
else
  cmake --build "$out" --target card -j "$jobs"
fi

# The DLLs a Windows program or DLL imports, one per line.
imported_dlls() {
  "$target-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

# Where Wine keeps its own builds of Windows' DLLs: a DLL named there is
# one every Windows has.
system_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

# Each DLL card.exe needs, and the DLLs those need, is either one of ours
# (shipped beside it) or a Windows system DLL; anything else (a MinGW
# runtime DLL, say) means the package would not start on a plain Windows.
declare -A shipped=()
collect_dlls() {
  local dll lower
  while read -r dll; do
    lower=${dll,,}
    [ -z "${shipped[$lower]:-}" ] || continue
    if [ -f "$prefix/bin/$dll" ]; then
      shipped[$lower]=$dll
      collect_dlls "$prefix/bin/$dll"
    elif [ ! -f "$system_dlls/$lower" ]; then
      echo "build-windows.sh: $(basename "$1") needs $dll, which is neither a Windows system DLL nor one the cache builds" >&2
      exit 1
    fi
  done < <(imported_dlls "$1")
}
collect_dlls "$out/card.exe"

# The licence of each DLL we ship goes beside it; those of the libraries
# built into card.exe or libsndfile.dll (and of the MinGW runtime in them)
# into licenses/.
declare -A dll_licence=([openal32.dll]=openal-soft/COPYING [libsndfile.dll]=libsndfile/COPYING)
static_licences=(zlib/LICENSE libpng1.6/LICENSE libdeflate/COPYING libogg/COPYING libvorbis/COPYING
                 freeglut/COPYING glm/copyright flac/COPYING.Xiph opus/COPYING mpg123/COPYING lame/COPYING)

# What the card loads, as the card names it.
card_assets=(BDAY.ogg pelko.png texture.png wrapped_present.fbx)

stage=$(mktemp -d "$out/.card-windows.XXXXXX")
partial=""
trap 'rm -rf "$stage" ${partial:+"$partial"}' EXIT
"$target-strip" --strip-all -o "$stage/card.exe" "$out/card.exe"
for lower in "${!shipped[@]}"; do
  dll=${shipped[$lower]}
  "$target-strip" --strip-unneeded -o "$stage/$dll" "$prefix/bin/$dll"
  licence=${dll_licence[$lower]:-}
  [ -n "$licence" ] || { echo "build-windows.sh: no licence text is known for $dll" >&2; exit 1; }
  cp "$prefix/share/doc/$licence" "$stage/${dll%.dll}-$(basename "$licence").txt"
done
mkdir -p "$stage/licenses" "$stage/assets"
for licence in "${static_licences[@]}"; do
  cp "$prefix/share/doc/$licence" "$stage/licenses/${licence%%/*}.txt"
done
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/mingw-w64-runtime.txt"
{
  echo "card.exe and its DLLs are built from these Debian source packages:"
  for stamp in "$cache/stamps/"*; do
    [ "$(basename "$stamp")" != googletest ] || continue
    echo "  $(basename "$stamp") $(cut -d' ' -f1 "$stamp")"
  done
} > "$stage/licenses/SOURCES.txt"
for asset in "${card_assets[@]}"; do
  cp "$root/assets/$asset" "$stage/assets/"
done

zip="$out/card-windows.zip"
partial=$(mktemp "$out/.card-windows.zip.XXXXXX")
(cd "$stage" && cmake -E tar cf "$partial" --format=zip -- *)
chmod 644 "$partial"
mv -f "$partial" "$zip"
echo "Wrote $zip ($(stat -c %s "$zip") bytes)"
