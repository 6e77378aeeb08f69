#!/usr/bin/env bash
# Builds the card, or any program on zarn, for the browser with Debian's
# Emscripten:
#   bash scripts/build-web.sh
#     build-web/card.html   one page holding everything; opens from disk
#     build-web/site/       card.html, card.js, card.wasm, card.data for hosting
#   bash scripts/build-web.sh --project DIR
#     DIR/build-web/<target>.html for each target of DIR's CMakeLists.txt
#     made with zarn_web_page; DIR finds zarn with find_package(zarn), here
#     the browser build of it installed in build-web/zarn-prefix.
# Installs what it needs from Debian first. The C libraries are built from
# Debian's source packages into a cache that every checkout on the machine
# reuses (ZARN_WEB_CACHE, by default ~/.cache/zarn/web-deps). ZARN_WEB_OUT
# changes zarn's output folder.
set -euo pipefail

usage="usage: bash scripts/build-web.sh [--project DIR]"
project=""
while [ $# -gt 0 ]; do
  case "$1" in
    --project)
      [ $# -ge 2 ] && [ -n "$2" ] || { echo "build-web.sh: --project needs a folder ($usage)" >&2; exit 2; }
      project=$2
      shift 2 ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *) echo "build-web.sh: unknown argument '$1' ($usage)" >&2; exit 2 ;;
  esac
done
if [ -n "$project" ]; then
  [ -d "$project" ] || { echo "build-web.sh: the project folder $project does not exist" >&2; exit 2; }
  [ -f "$project/CMakeLists.txt" ] || { echo "build-web.sh: $project has no CMakeLists.txt" >&2; exit 2; }
  project=$(cd "$project" && pwd)
fi

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out="${ZARN_WEB_OUT:-$root/build-web}"
cache="${ZARN_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarn/web-deps}"

# shellcheck source=deps-common.sh
source "$root/scripts/deps-common.sh"
install_missing_packages emscripten nodejs chromium firefox-esr dpkg-dev cmake make g++ pkg-config libglm-dev xz-utils

# Emscripten 3.1.6 with node 20: the optimiser needs Debian's node modules,
# and configure-time test programs run under node without its fetch.
export NODE_PATH=/usr/share/nodejs
export EM_NODE_JS=/usr/bin/node

bash "$root/scripts/web-deps.sh" "$cache"
prefix="$(cd "$cache" && pwd)/prefix"

export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=
emulator="/usr/bin/node;--no-experimental-fetch"
zarn_prefix="$out/zarn-prefix"
mkdir -p "$out"
emcmake cmake -S "$root" -B "$out/cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" \
  -DZARN_BUILD_TESTS=OFF -DZARN_BUILD_BENCH=OFF -DZARN_BUILD_EXAMPLES=ON -DZARN_INSTALL=ON \
  -DCMAKE_INSTALL_PREFIX="$zarn_prefix" -DZARN_WEB_OUTPUT_DIR="$out" > "$out/configure.log" 2>&1 ||
  { configure_errors "$out/configure.log"; exit 1; }

if [ -z "$project" ]; then
  cmake --build "$out/cmake" --target web -j "$(nproc)"
  size=$(stat -c %s "$out/card.html")
  echo "Wrote $out/card.html ($size bytes) and $out/site/"
  exit 0
fi

# The project builds against an installed zarn, as it would anywhere else.
cmake --build "$out/cmake" --target zarn zarn_ufbx -j "$(nproc)"
cmake --install "$out/cmake" > "$out/install.log" 2>&1 || { cat "$out/install.log"; exit 1; }
pbuild="$project/build-web"
mkdir -p "$pbuild"
rm -f "$pbuild/cmake/zarn-web-pages.txt"
emcmake cmake -S "$project" -B "$pbuild/cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$zarn_prefix;$prefix" -DCMAKE_PREFIX_PATH="$zarn_prefix;$prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" -DZARN_WEB_OUTPUT_DIR="$pbuild" > "$pbuild/configure.log" 2>&1 ||
  { configure_errors "$pbuild/configure.log"; exit 1; }
cmake --build "$pbuild/cmake" -j "$(nproc)"
pages=()
[ -f "$pbuild/cmake/zarn-web-pages.txt" ] && mapfile -t pages < "$pbuild/cmake/zarn-web-pages.txt"
if [ ${#pages[@]} -eq 0 ]; then
  echo "build-web.sh: $project makes no page: call zarn_web_page(<target> ASSETS <folder>) in its CMakeLists.txt" >&2
  exit 1
fi
for page in "${pages[@]}"; do
  echo "Wrote $page ($(stat -c %s "$page") bytes)"
done
