#!/usr/bin/env bash
# Packs a Windows program built on zarn into a zip that runs on a Windows
# machine with nothing installed:
#   bash zarn-windows-zip.sh EXE ZIP PREFIX [ASSETS_DIR [FILE...]]
# EXE     the program (built with cmake/windows/mingw-w64.cmake)
# ZIP     the zip to write; replaced whole, and only once it is complete
# PREFIX  the prefix of scripts/windows-deps.sh the program was linked with
# ASSETS_DIR, when given, goes beside the program under its own name, all
# of it or only the FILEs named (relative to it).
# The zip holds the stripped program, the DLLs it imports from PREFIX with
# their licences, licenses/ for what is built into it (and into those
# DLLs), and the assets. A DLL that is neither one of PREFIX's nor one every
# Windows has fails the packing. Used by scripts/build-windows.sh for the
# card and by zarn_windows_package (zarnWindowsPackage.cmake) for any program.
set -euo pipefail

usage="usage: zarn-windows-zip.sh EXE ZIP PREFIX [ASSETS_DIR [FILE...]]"
[ $# -ge 3 ] || { echo "zarn-windows-zip.sh: $usage" >&2; exit 2; }
exe=$1 zip=$2 prefix=$3
shift 3
assets=""
if [ $# -gt 0 ]; then
  assets=$1
  shift
fi
picked=("$@")
[ -f "$exe" ] || { echo "zarn-windows-zip.sh: no program $exe" >&2; exit 1; }
[ -d "$prefix/bin" ] || { echo "zarn-windows-zip.sh: $prefix is not a prefix of windows-deps.sh" >&2; exit 1; }
[ -z "$assets" ] || [ -d "$assets" ] || { echo "zarn-windows-zip.sh: the assets folder $assets does not exist" >&2; exit 1; }
target=x86_64-w64-mingw32
name=$(basename "$exe")
out=$(dirname "$zip")
cache=$(dirname "$prefix")

# The DLLs a Windows program or DLL imports, one per line.
imported_dlls() {
  "$target-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

# Where Wine keeps its own builds of Windows' DLLs: a DLL named there is
# one every Windows has.
system_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
[ -d "$system_dlls" ] || { echo "zarn-windows-zip.sh: $system_dlls is missing (Debian package wine64)" >&2; exit 1; }

# Each DLL the program needs, and the DLLs those need, is either one of ours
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
      echo "zarn-windows-zip.sh: $(basename "$1") needs $dll, which is neither a Windows system DLL nor one the cache builds" >&2
      exit 1
    fi
  done < <(imported_dlls "$1")
}
collect_dlls "$exe"

# The licence of each DLL we ship goes beside it; those of the libraries
# built into the program or libsndfile.dll (and of the MinGW runtime in
# them) into licenses/.
declare -A dll_licence=([openal32.dll]=openal-soft/COPYING [libsndfile.dll]=libsndfile/COPYING)
static_licences=(zlib/LICENSE libpng1.6/LICENSE libdeflate/COPYING libogg/COPYING libvorbis/COPYING
                 freeglut/COPYING glm/copyright flac/COPYING.Xiph opus/COPYING mpg123/COPYING lame/COPYING)

mkdir -p "$out"
stage=$(mktemp -d "$out/.${name%.exe}-windows.XXXXXX")
partial=""
trap 'rm -rf "$stage" ${partial:+"$partial"}' EXIT
"$target-strip" --strip-all -o "$stage/$name" "$exe"
for lower in "${!shipped[@]}"; do
  dll=${shipped[$lower]}
  "$target-strip" --strip-unneeded -o "$stage/$dll" "$prefix/bin/$dll"
  licence=${dll_licence[$lower]:-}
  [ -n "$licence" ] || { echo "zarn-windows-zip.sh: no licence text is known for $dll" >&2; exit 1; }
  cp "$prefix/share/doc/$licence" "$stage/${dll%.dll}-$(basename "$licence").txt"
done
mkdir -p "$stage/licenses"
for licence in "${static_licences[@]}"; do
  cp "$prefix/share/doc/$licence" "$stage/licenses/${licence%%/*}.txt"
done
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/mingw-w64-runtime.txt"
{
  echo "$name and its DLLs are built from these Debian source packages:"
  for stamp in "$cache/stamps/"*; do
    [ "$(basename "$stamp")" != googletest ] || continue
    echo "  $(basename "$stamp") $(cut -d' ' -f1 "$stamp")"
  done
} > "$stage/licenses/SOURCES.txt"

# The program opens its files by the folder's name, as on Linux and in
# its web page; links are followed, so the zip holds the files themselves.
if [ -n "$assets" ]; then
  folder=$(basename "$(cd "$assets" && pwd)")
  [ "$folder" != licenses ] && [ "$folder" != "$name" ] ||
    { echo "zarn-windows-zip.sh: the assets folder may not be named $folder: the package has its own" >&2; exit 1; }
  if [ ${#picked[@]} -eq 0 ]; then
    cp -RL "$assets" "$stage/$folder"
  else
    mkdir -p "$stage/$folder"
    for file in "${picked[@]}"; do
      mkdir -p "$stage/$folder/$(dirname "$file")"
      cp -L "$assets/$file" "$stage/$folder/$file"
    done
  fi
fi

partial=$(mktemp "$out/.$(basename "$zip").XXXXXX")
(cd "$stage" && cmake -E tar cf "$partial" --format=zip -- *)
chmod 644 "$partial"
mv -f "$partial" "$zip"
echo "Wrote $zip ($(stat -c %s "$zip") bytes)"
