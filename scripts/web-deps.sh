#!/usr/bin/env bash
# Builds the C libraries the card needs (zlib, libpng, libogg, libvorbis,
# libsndfile, libdeflate) for WebAssembly with Emscripten, from Debian's own
# source packages, into a cache folder that later runs reuse:
#   scripts/web-deps.sh CACHE_DIR
# Each library is rebuilt only when its stamp (package version plus its
# build recipe below) is missing or different. The sources come through a
# private apt configuration whose source entries are derived from the
# machine's configured binary entries; the system's apt setup is left as it
# is (that part is shared with windows-deps.sh, in deps-common.sh). Sourced
# instead of run, it only defines its functions (for tests).
set -euo pipefail

# Emscripten 3.1.6 needs Debian's node modules (acorn) at -O2, and its
# configure checks run their test programs through node.
export NODE_PATH=/usr/share/nodejs
export EM_NODE_JS=/usr/bin/node
jobs=$(nproc)

# Source package, pinned point-release version. Another version is built
# only when the archive no longer lists the pinned one; the stamp records
# the one built.
declare -A pinned=(
  [zlib]="1:1.2.13.dfsg-1"
  [libpng1.6]="1.6.39-2+deb12u5"
  [libogg]="1.3.5-3"
  [libvorbis]="1.3.7-1"
  [libsndfile]="1.2.0-1+deb12u1"
  [libdeflate]="1.14-1"
)
deps_for="the web"

# shellcheck source=deps-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/deps-common.sh"

# Each build function stops at its first failing step, so a failed
# configure never goes on to install whatever an earlier build left.
build_zlib() {
  local dir=$1
  # zlib's own configure builds in its source folder only.
  (cd "$dir" && CFLAGS="-O2" emconfigure ./configure --static --prefix="$prefix" && emmake make -j "$jobs" libz.a &&
   emmake make install)
}

build_libdeflate() {
  local dir=$1
  (cd "$dir" && emmake make -j "$jobs" libdeflate.a CC=emcc AR=emar CFLAGS="-O2") &&
    install -m 644 "$dir/libdeflate.a" "$prefix/lib/" &&
    install -m 644 "$dir/libdeflate.h" "$prefix/include/" &&
    libdeflate_pc "$dir/libdeflate.h" > "$prefix/lib/pkgconfig/libdeflate.pc"
}

autotools_build() {
  local dir=$1
  shift
  local b="$dir/_web"
  rm -rf "$b" && mkdir -p "$b"
  # Old config.sub files know no "emscripten" system; any wasm32 host
  # makes configure cross-compile rather than run its test programs.
  (cd "$b" && CFLAGS="-O2" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" \
     emconfigure ../configure --host=wasm32-unknown-linux --prefix="$prefix" --disable-shared --enable-static "$@" &&
   emmake make -j "$jobs" && emmake make install)
}

build_libogg() { autotools_build "$1"; }
build_libvorbis() { autotools_build "$1" --with-ogg="$prefix" --disable-docs --disable-examples --disable-oggtest; }
build_libpng1.6() { autotools_build "$1" --disable-tools --disable-hardware-optimizations; }

build_libsndfile() {
  local dir=$1 b="$1/_web"
  rm -rf "$b"
  # Its checks of byte order and type sizes cannot run in the target, so
  # they are given: wasm32 is little-endian with 32-bit long and pointers.
  emcmake cmake -S "$dir" -B "$b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="/usr/bin/node;--no-experimental-fetch" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=ON -DINSTALL_MANPAGES=OFF \
    -DCMAKE_C_BYTE_ORDER=LITTLE_ENDIAN -DWORDS_BIGENDIAN=0 -DHAVE_WORDS_BIGENDIAN=0 \
    -DSIZEOF_INT=4 -DSIZEOF_LONG=4 -DSIZEOF_LONG_LONG=8 -DSIZEOF_SHORT=2 -DSIZEOF_SIZE_T=4 \
    -DSIZEOF_SSIZE_T=4 -DSIZEOF_VOIDP=4 -DSIZEOF_WCHAR_T=4 -DSIZEOF_DOUBLE=8 -DSIZEOF_FLOAT=4 \
    -DSIZEOF_INT64_T=8 -DSIZEOF_OFF_T=8 -DSIZEOF_LOFF_T="" -DSIZEOF_OFF64_T="" \
    -DHAVE_SIZEOF_INT=TRUE -DHAVE_SIZEOF_LONG=TRUE -DHAVE_SIZEOF_LONG_LONG=TRUE -DHAVE_SIZEOF_SHORT=TRUE \
    -DHAVE_SIZEOF_SIZE_T=TRUE -DHAVE_SIZEOF_SSIZE_T=TRUE -DHAVE_SIZEOF_VOIDP=TRUE -DHAVE_SIZEOF_WCHAR_T=TRUE \
    -DHAVE_SIZEOF_DOUBLE=TRUE -DHAVE_SIZEOF_FLOAT=TRUE -DHAVE_SIZEOF_INT64_T=TRUE -DHAVE_SIZEOF_OFF_T=TRUE &&
    cmake --build "$b" -j "$jobs" &&
    cmake --install "$b"
}

# The recipe is the library's build function as written here.
recipe_of() {
  declare -f "build_$1" autotools_build | sha1sum | cut -c1-12
}

main() {
  cache_layout "$1"
  plan_libraries zlib libdeflate libogg libvorbis libpng1.6 libsndfile
  build_chains "zlib libpng1.6 libdeflate" "libogg libvorbis libsndfile"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
