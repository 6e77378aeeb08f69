#!/usr/bin/env bash
# Builds the C libraries the card needs (zlib, libpng, libogg, libvorbis,
# libsndfile, libdeflate) for WebAssembly with Emscripten, from Debian's own
# source packages, into a cache folder that later runs reuse:
#   scripts/web-deps.sh CACHE_DIR
# Each library is rebuilt only when its stamp (package version plus its
# build recipe below) is missing or different. The sources come through a
# private apt configuration whose source entries are derived from the
# machine's configured binary entries; the system's apt setup is left as it
# is. Sourced instead of run, it only defines its functions (for tests).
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

apt_opts=()
apt_work=""

# deb-src entries for the binary entries configured in ETC (an apt
# configuration folder, /etc/apt on a real run), one per line, sorted.
# An entry that switches off apt's signature checks is left out: these
# sources are built into every page, so they come from signed archives
# only (and with the option dropped instead, an unsigned archive would
# fail the whole update).
derive_sources() {
  local etc=$1 f
  {
    for f in "$etc/sources.list" "$etc/sources.list.d/"*.list; do
      [ -f "$f" ] || continue
      one_line_sources < "$f"
    done
    for f in "$etc/sources.list.d/"*.sources; do
      [ -f "$f" ] || continue
      deb822_sources < "$f"
    done
  } | sort -u
}

# The options that make apt accept what it cannot verify, in either form.
insecure_option='^(trusted|allow-insecure|allow-weak|allow-downgrade-to-insecure)$'
insecure_value='^(no|false|off|0|without|disable)$'

one_line_sources() {
  awk -v bad_key="$insecure_option" -v ok_value="$insecure_value" '
    !/^[[:space:]]*deb[[:space:]]/ { next }
    {
      rest = $0; sub(/^[[:space:]]*deb[[:space:]]+/, "", rest)
      opts = ""
      if (rest ~ /^\[/) {
        opts = substr(rest, 2, index(rest, "]") - 2); rest = substr(rest, index(rest, "]") + 1)
        sub(/^[[:space:]]+/, "", rest)
        n = split(opts, o, " ")
        for (i = 1; i <= n; i++) {
          eq = index(o[i], "="); key = tolower(substr(o[i], 1, eq - 1)); value = tolower(substr(o[i], eq + 1))
          if (key ~ bad_key && value !~ ok_value) {
            print "leaving out the unverified apt source " rest > "/dev/stderr"; next
          }
        }
        gsub(/^[[:space:]]+|[[:space:]]+$/, "", opts)
      }
      print "deb-src " (opts != "" ? "[" opts "] " : "") rest
    }'
}

# Each enabled stanza of Types "deb" gives deb-src lines with the same
# URIs, suites, components and key.
deb822_sources() {
  awk -v bad_key="$insecure_option" -v ok_value="$insecure_value" '
    function emit(   n, m, i, j, u, su, opt) {
      n = split(uris, u, " "); m = split(suites, su, " ")
      opt = signed != "" ? "[signed-by=" signed "] " : ""
      for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print "deb-src " opt u[i] " " su[j] " " comps
    }
    function flush() {
      if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no" && uris != "") {
        if (insecure) print "leaving out the unverified apt source " uris > "/dev/stderr"
        else emit()
      }
      types = ""; uris = ""; suites = ""; comps = ""; signed = ""; enabled = ""; insecure = 0
    }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    /^[[:space:]]/ { next }
    {
      key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ /, "")
      if (key == "types") types = $0; else if (key == "uris") uris = $0; else if (key == "suites") suites = $0
      else if (key == "components") comps = $0; else if (key == "signed-by") signed = $0
      else if (key == "enabled") enabled = $0
      else if (key ~ bad_key && tolower($0) !~ ok_value) insecure = 1
    }
    END { flush() }'
}

# apt's working folders live in a fresh temporary folder. Run as root, apt
# hands its downloads and signature checks to its own unprivileged user,
# which must be able to write there; a cache under root's home would not
# let it, and apt would quietly fetch as root instead.
apt_private_setup() {
  local user
  user=$(id -u)
  apt_work=$(mktemp -d /tmp/zarn-web-apt.XXXXXX)
  trap 'rm -rf "$apt_work"' EXIT
  mkdir -p "$apt_work/lists/partial" "$apt_work/archives/partial" "$apt_work/cache" "$apt_work/download" \
    "$apt_work/sources.list.d"
  if [ "$user" -eq 0 ]; then
    id -u _apt > /dev/null 2>&1 || { echo "apt's download user _apt is missing; sources are not fetched as root"; exit 1; }
    chmod 755 "$apt_work"
    chown _apt "$apt_work/lists/partial" "$apt_work/archives/partial" "$apt_work/download"
  fi
  derive_sources /etc/apt > "$apt_work/sources.list"
  apt_opts=(-o "Dir::Etc::SourceList=$apt_work/sources.list" -o "Dir::Etc::SourceParts=$apt_work/sources.list.d"
            -o "Dir::State::Lists=$apt_work/lists" -o "Dir::Cache=$apt_work/cache"
            -o "Dir::Cache::Archives=$apt_work/archives")
}

apt_private_remove() {
  rm -rf "$apt_work"
  trap - EXIT
}

apt_updated=0
apt_update_once() {
  [ $apt_updated -eq 1 ] && return 0
  [ -s "$apt_work/sources.list" ] || { echo "no apt source entries could be derived from /etc/apt"; exit 1; }
  apt-get "${apt_opts[@]}" update -q > "$cache/apt-update.log" 2>&1 || { cat "$cache/apt-update.log"; exit 1; }
  apt_updated=1
}

# The versions of a source package the archive lists, newest first.
listed_versions() {
  apt-cache "${apt_opts[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -V -r -u
}

# The version to build: the pinned one whenever the archive lists it, else
# the newest listed; fails when none is listed.
choose_version() {
  local pin=$1 listed=$2
  if grep -qxF "$pin" <<< "$listed"; then
    echo "$pin"
  elif [ -n "$listed" ]; then
    echo "${listed%%$'\n'*}"
  else
    return 1
  fi
}

# Unpacks the source package into src/PKG-VERSION; fails when the mirror
# does not serve all of its files.
fetch_source() {
  local pkg=$1 version=$2 dir=$3 down="$apt_work/download"
  [ -f "$dir/.unpacked" ] && return 0
  rm -rf "$dir"
  find "$down" -mindepth 1 -delete
  if ! (cd "$down" && apt-get "${apt_opts[@]}" source --download-only -q "$pkg=$version" > "$cache/fetch-$pkg.log" 2>&1 &&
        dpkg-source --no-check --no-copy -x ./*.dsc "$dir" >> "$cache/fetch-$pkg.log" 2>&1); then
    grep -E "^(E|Err|W):" "$cache/fetch-$pkg.log" || true
    rm -rf "$dir"
    return 1
  fi
  touch "$dir/.unpacked"
}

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

# libdeflate's makefile writes no pkg-config file for a static build.
libdeflate_pc() {
  local version
  version=$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[[:space:]]*"\(.*\)"/\1/p' "$1")
  cat << EOF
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
    -DHAVE_SIZEOF_DOUBLE=TRUE -DHAVE_SIZEOF_FLOAT=TRUE -DHAVE_SIZEOF_INT64_T=TRUE -DHAVE_SIZEOF_OFF_T=TRUE &&
    cmake --build "$b" -j "$jobs" &&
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

# The source of one library, fetched and unpacked: sets `version` and `dir`.
# A fetch that fails (a mirror or network fault) stops the run rather than
# quietly building another version.
fetch_library() {
  local pkg=$1 listed
  listed=$(listed_versions "$pkg")
  if ! version=$(choose_version "${pinned[$pkg]}" "$listed"); then
    echo "the archive lists no version of the source package $pkg"
    exit 1
  fi
  [ "$version" = "${pinned[$pkg]}" ] ||
    echo "$pkg: the archive no longer lists the pinned ${pinned[$pkg]}; building $version instead"
  dir="$src_dir/$pkg-${version//:/_}"
  fetch_source "$pkg" "$version" "$dir" || {
    echo "could not fetch the source package $pkg $version; the whole log is $cache/fetch-$pkg.log"
    exit 1
  }
}

main() {
  cache=$(mkdir -p "$1" && cd "$1" && pwd)
  prefix="$cache/prefix"
  src_dir="$cache/src"
  stamps="$cache/stamps"
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$src_dir" "$stamps"

  declare -gA todo_dir=() todo_want=()
  local pkg stamp recipe want version dir
  for pkg in zlib libdeflate libogg libvorbis libpng1.6 libsndfile; do
    stamp="$stamps/$pkg"
    # The recipe is the library's build function as written here.
    recipe=$(declare -f "build_$pkg" autotools_build | sha1sum | cut -c1-12)
    # A library built from its pinned version needs no look at the network.
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${pinned[$pkg]} $recipe" ]; then
      echo "$pkg ${pinned[$pkg]}: cached"
      continue
    fi
    [ -n "$apt_work" ] || apt_private_setup
    apt_update_once
    fetch_library "$pkg"
    want="$version $recipe"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
      echo "$pkg $version: cached"
      continue
    fi
    todo_dir[$pkg]=$dir
    todo_want[$pkg]=$want
  done
  [ -z "$apt_work" ] || apt_private_remove

  build_chain zlib libpng1.6 libdeflate &
  local first=$!
  build_chain libogg libvorbis libsndfile &
  local second=$! status=0
  wait "$first" || status=1
  wait "$second" || status=1
  return $status
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
