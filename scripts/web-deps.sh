#!/usr/bin/env bash
# Builds the C libraries the card needs (zlib, libpng, libogg, libvorbis,
# libsndfile, libdeflate) for WebAssembly with Emscripten, from Debian's own
# source packages, into a cache folder that later runs reuse:
#   scripts/web-deps.sh CACHE_DIR
# Each library is rebuilt only when its stamp (package version plus its
# build recipe below) is missing or different. The sources come through a
# private apt configuration under CACHE_DIR whose source entries are derived
# from the machine's configured binary entries; the system's apt setup is
# left as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=$(mkdir -p "$1" && cd "$1" && pwd)
prefix="$cache/prefix"
apt_dir="$cache/apt"
src_dir="$cache/src"
stamps="$cache/stamps"
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$src_dir" "$stamps"

# Emscripten 3.1.6 needs Debian's node modules (acorn) at -O2, and its
# configure checks run their test programs through node.
export NODE_PATH=/usr/share/nodejs
export EM_NODE_JS=/usr/bin/node
jobs=$(nproc)

# Source package, pinned point-release version. An index may list a newer
# version whose files the mirror no longer (or not yet) serves, so the pin
# is tried first, then every listed version from the newest down; the stamp
# records the one built.
declare -A pinned=(
  [zlib]="1:1.2.13.dfsg-1"
  [libpng1.6]="1.6.39-2+deb12u5"
  [libogg]="1.3.5-3"
  [libvorbis]="1.3.7-1"
  [libsndfile]="1.2.0-1+deb12u1"
  [libdeflate]="1.14-1"
)

apt_opts=()
apt_private_setup() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/sources.list.d"
  local list="$apt_dir/sources.list"
  : > "$list.new"
  # One-line lists: every enabled "deb" line becomes a "deb-src" line.
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f" >> "$list.new"
  done
  # deb822 files: each stanza of Types "deb" gives one deb-src stanza with
  # the same URIs, suites, components and key.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function emit(   n, m, i, j, u, su, opt) {
        n = split(uris, u, " "); m = split(suites, su, " ")
        opt = signed != "" ? "[signed-by=" signed "] " : ""
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print "deb-src " opt u[i] " " su[j] " " comps
      }
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "")
          emit()
        types = ""; uris = ""; suites = ""; comps = ""; signed = ""; enabled = ""
      }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ /, "") }
      key == "Types" { types = $0 } key == "URIs" { uris = $0 } key == "Suites" { suites = $0 }
      key == "Components" { comps = $0 } key == "Signed-By" { signed = $0 } key == "Enabled" { enabled = $0 }
      END { flush() }
    ' "$f" >> "$list.new"
  done
  sort -u "$list.new" > "$list"
  rm -f "$list.new"
  apt_opts=(-o "Dir::Etc::SourceList=$list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
            -o "Dir::Cache::Archives=$apt_dir/archives" -o "APT::Sandbox::User=root")
  mkdir -p "$apt_dir/cache"
}

apt_updated=0
apt_update_once() {
  [ $apt_updated -eq 1 ] && return 0
  [ -s "$apt_dir/sources.list" ] || { echo "no apt source entries could be derived from /etc/apt"; exit 1; }
  apt-get "${apt_opts[@]}" update -q > "$cache/apt-update.log" 2>&1 || { cat "$cache/apt-update.log"; exit 1; }
  apt_updated=1
}

# Prints the versions to try for a source package, best first.
source_versions() {
  local pkg=$1
  local served
  served=$(apt-cache "${apt_opts[@]}" showsrc "$pkg" 2> /dev/null | sed -n 's/^Version: //p' | sort -V -r -u)
  if echo "$served" | grep -qxF "${pinned[$pkg]}"; then
    echo "${pinned[$pkg]}"
  fi
  echo "$served" | grep -vxF "${pinned[$pkg]}" || true
}

# Unpacks the source package into src/PKG-VERSION; fails when the mirror
# does not serve all of its files.
fetch_source() {
  local pkg=$1 version=$2 dir=$3
  [ -f "$dir/.unpacked" ] && return 0
  rm -rf "$dir" "$src_dir/download"
  mkdir -p "$src_dir/download"
  if ! (cd "$src_dir/download" && apt-get "${apt_opts[@]}" source --download-only -q "$pkg=$version" > fetch.log 2>&1 &&
        dpkg-source --no-check -x ./*.dsc "$dir" > unpack.log 2>&1); then
    grep -E "^(E|Err):" "$src_dir/download/"*.log >&2 || true
    rm -rf "$src_dir/download" "$dir"
    return 1
  fi
  rm -rf "$src_dir/download"
  touch "$dir/.unpacked"
}

build_zlib() {
  local dir=$1
  # zlib's own configure builds in its source folder only.
  (cd "$dir" && CFLAGS="-O2" emconfigure ./configure --static --prefix="$prefix" && emmake make -j "$jobs" libz.a &&
   emmake make install-libs install-headers 2> /dev/null || emmake make install)
}

build_libdeflate() {
  local dir=$1
  (cd "$dir" && emmake make -j "$jobs" libdeflate.a CC=emcc AR=emar CFLAGS="-O2")
  install -m 644 "$dir/libdeflate.a" "$prefix/lib/"
  install -m 644 "$dir/libdeflate.h" "$prefix/include/"
  local version
  version=$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[[:space:]]*"\(.*\)"/\1/p' "$dir/libdeflate.h")
  cat > "$prefix/lib/pkgconfig/libdeflate.pc" << EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libdeflate
Description: Fast implementation of DEFLATE, zlib, and gzip
Version: $version
Libs: -L\${libdir} -ldeflate
Cflags: -I\${includedir}
EOF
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
    -DHAVE_SIZEOF_DOUBLE=TRUE -DHAVE_SIZEOF_FLOAT=TRUE -DHAVE_SIZEOF_INT64_T=TRUE -DHAVE_SIZEOF_OFF_T=TRUE
  cmake --build "$b" -j "$jobs"
  cmake --install "$b"
}

# One library: prints its state; builds it when needed. Run in the chains below.
build_one() {
  local pkg=$1 dir=${todo_dir[$1]} want=${todo_want[$1]}
  echo "$pkg ${want% *}: building"
  local log="$cache/build-$pkg.log"
  if ! "build_$pkg" "$dir" > "$log" 2>&1; then
    tail -n 40 "$log"
    echo "building $pkg for the web failed; the whole log is $log"
    return 1
  fi
  echo "$want" > "$stamps/$pkg"
}

# Libraries in order of dependence; two chains share the cores, since most
# of the time goes into configure checks that run one compiler at a time.
build_chain() {
  local pkg
  for pkg in "$@"; do
    [ -n "${todo_dir[$pkg]:-}" ] || continue
    build_one "$pkg" || return 1
  done
}

declare -A todo_dir=() todo_want=()
apt_private_setup
for pkg in zlib libdeflate libogg libvorbis libpng1.6 libsndfile; do
  stamp="$stamps/$pkg"
  # The recipe is the library's build function as written here.
  recipe=$(declare -f "build_$pkg" autotools_build | sha1sum | cut -c1-12)
  # A library built from its pinned version needs no look at the network.
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${pinned[$pkg]} $recipe" ]; then
    echo "$pkg ${pinned[$pkg]}: cached"
    continue
  fi
  apt_update_once
  version=""
  for candidate in $(source_versions "$pkg"); do
    dir="$src_dir/$pkg-${candidate//:/_}"
    if fetch_source "$pkg" "$candidate" "$dir"; then
      version=$candidate
      break
    fi
    echo "note: the mirror does not serve $pkg $candidate; trying an older one" >&2
  done
  [ -n "$version" ] || { echo "no version of the source package $pkg could be fetched" >&2; exit 1; }
  [ "$version" = "${pinned[$pkg]}" ] || echo "note: building $pkg $version instead of the pinned ${pinned[$pkg]}"
  want="$version $recipe"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    echo "$pkg $version: cached"
    continue
  fi
  todo_dir[$pkg]=$dir
  todo_want[$pkg]=$want
done

build_chain zlib libpng1.6 libdeflate &
first=$!
build_chain libogg libvorbis libsndfile &
second=$!
status=0
wait "$first" || status=1
wait "$second" || status=1
exit $status
