#!/usr/bin/env bash
# Builds the card for the browser with Debian's Emscripten:
#   build-web/card.html   one page holding everything; opens from disk
#   build-web/site/       card.html, card.js, card.wasm, card.data for hosting
# Installs what it needs from Debian first. The C libraries are built from
# Debian's source packages into a cache that every checkout on the machine
# reuses (ZARN_WEB_CACHE, by default ~/.cache/zarn/web-deps). ZARN_WEB_OUT
# changes the output folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out="${ZARN_WEB_OUT:-$root/build-web}"
cache="${ZARN_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarn/web-deps}"

packages=(emscripten nodejs chromium firefox-esr dpkg-dev cmake make g++ pkg-config libglm-dev xz-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Emscripten 3.1.6 with node 20: the optimiser needs Debian's node modules,
# and configure-time test programs run under node without its fetch.
export NODE_PATH=/usr/share/nodejs
export EM_NODE_JS=/usr/bin/node

bash "$root/scripts/web-deps.sh" "$cache"
prefix="$(cd "$cache" && pwd)/prefix"

export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=
mkdir -p "$out"
emcmake cmake -S "$root" -B "$out/cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="/usr/bin/node;--no-experimental-fetch" \
  -DZARN_BUILD_TESTS=OFF -DZARN_BUILD_BENCH=OFF -DZARN_BUILD_EXAMPLES=ON -DZARN_INSTALL=OFF \
  -DZARN_WEB_OUTPUT_DIR="$out" > "$out/configure.log" 2>&1 || { cat "$out/configure.log"; exit 1; }
cmake --build "$out/cmake" --target web -j "$(nproc)"
size=$(stat -c %s "$out/card.html")
echo "Wrote $out/card.html ($size bytes) and $out/site/"
