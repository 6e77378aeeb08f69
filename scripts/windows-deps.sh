#!/usr/bin/env bash
# Builds the C libraries zarn and the card need for 64-bit Windows with
# Debian's MinGW-w64, from Debian's own source packages, into a cache
# folder that later runs reuse:
#   scripts/windows-deps.sh CACHE_DIR
# CACHE_DIR/prefix then holds include/, lib/*.a and lib/pkgconfig/ (zlib,
# libpng, libdeflate, libogg, libvorbis, freeglut as glut), the DLLs
# bin/OpenAL32.dll and bin/libsndfile.dll with their import libraries
# (lib/libOpenAL32.dll.a, lib/libsndfile.dll.a), GoogleTest
# (lib/cmake/GTest), glm (share/cmake/glm), and each shipped library's
# licence in share/doc/PKG/ (OpenAL Soft's as share/doc/openal-soft/COPYING).
# Everything is static but OpenAL Soft and libsndfile: their LGPL wants a
# library the user can replace. CACHE_DIR/src holds the unpacked sources,
# CACHE_DIR/stamps what was built, CACHE_DIR/*.log the logs of the last run.
# Each library is rebuilt only when its stamp (package version plus its
# build recipe below) is missing or different. Source packages come through
# a private apt configuration (deps-common.sh, shared with web-deps.sh);
# GoogleTest and glm come from their installed Debian packages. Missing
# build tools are installed from Debian first. Sourced instead of run, it
# only defines its functions.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
toolchain="$here/../cmake/windows/mingw-w64.cmake"
target=x86_64-w64-mingw32
# Three chains build at once on a machine others share.
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6

# Source package, pinned point-release version (bookworm's, as the web
# build's). Another version is built only when the archive no longer lists
# the pinned one; the stamp records the one built.
declare -A pinned=(
  [zlib]="1:1.2.13.dfsg-1"
  [libpng1.6]="1.6.39-2+deb12u5"
  [libogg]="1.3.5-3"
  [libvorbis]="1.3.7-1"
  [libsndfile]="1.2.0-1+deb12u1"
  [flac]="1.4.2+ds-2"
  [opus]="1.3.1-3"
  [mpg123]="1.31.2-1+deb12u1"
  [lame]="3.100-6"
  [libdeflate]="1.14-1"
  [freeglut]="3.4.0-1"
  [openal-soft]="1:1.19.1-2"
)
deps_for="Windows"

# shellcheck source=deps-common.sh
source "$here/deps-common.sh"

build_tools=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
             dpkg-dev cmake make gcc pkg-config googletest libglm-dev)

# The installed Debian package PKG's version, or nothing.
installed_version() {
  dpkg-query -W -f='${Status} ${Version}\n' "$1" 2> /dev/null | sed -n 's/^install ok installed //p'
}

installed_source_googletest() {
  version=$(installed_version googletest)
  dir=/usr/src/googletest
}

installed_source_glm() {
  version=$(installed_version libglm-dev)
  dir=/usr/include/glm
}

# The licence text FILE of the library PKG, for whoever ships it.
install_licence() {
  install -D -m 644 "$1" "$prefix/share/doc/$2/$(basename "$1")"
}

# Each build function stops at its first failing step, so a failed
# configure never goes on to install whatever an earlier build left.
build_zlib() {
  local dir=$1
  # zlib's own configure builds in its source folder only; its Debian
  # tarball has no win32/ makefile, and CHOST makes configure take the
  # MinGW tools.
  (cd "$dir" && make distclean > /dev/null 2>&1 || true) &&
    (cd "$dir" && CHOST=$target CC="$target-gcc-posix" CFLAGS="-O2" ./configure --static --prefix="$prefix" &&
     make -j "$jobs" libz.a && make install) &&
    install_licence "$dir/LICENSE" zlib
}

build_libdeflate() {
  local dir=$1
  # Its makefile names the static library libdeflatestatic.lib for MinGW;
  # a .a is what the GNU tools look for.
  (cd "$dir" && make clean > /dev/null &&
   make -j "$jobs" libdeflate.a STATIC_LIB_SUFFIX=.a CC="$target-gcc-posix" AR="$target-ar" CFLAGS="-O2") &&
    install -m 644 "$dir/libdeflate.a" "$prefix/lib/" &&
    install -m 644 "$dir/libdeflate.h" "$prefix/include/" &&
    libdeflate_pc "$dir/libdeflate.h" > "$prefix/lib/pkgconfig/libdeflate.pc" &&
    install_licence "$dir/COPYING" libdeflate
}

autotools_build() {
  local dir=$1
  shift
  local b="$dir/_windows"
  rm -rf "$b" && mkdir -p "$b"
  # --build as well as --host: a machine that runs .exe files through Wine
  # would otherwise make configure think it is not cross-compiling.
  (cd "$b" && CC="$target-gcc-posix" CFLAGS="-O2" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
     PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" \
     ../configure --build="$(gcc -dumpmachine)" --host="$target" --prefix="$prefix" \
       --disable-shared --enable-static "$@" &&
   make -j "$jobs" && make install)
}

build_libogg() { autotools_build "$1" && install_licence "$1/COPYING" libogg; }
build_libvorbis() {
  autotools_build "$1" --with-ogg="$prefix" --disable-docs --disable-examples --disable-oggtest &&
    install_licence "$1/COPYING" libvorbis
}
build_libpng1.6() { autotools_build "$1" --disable-tools && install_licence "$1/LICENSE" libpng1.6; }

# The codecs libsndfile reads and writes FLAC, Ogg (Vorbis, Opus) and MPEG
# through on Linux (Debian builds it with all of them), built into its DLL
# here so a sound file opens alike on both. They keep their stack
# protector and fortified calls; libsndfile.dll takes their runtime (libssp)
# in statically.
build_opus() {
  autotools_build "$1" --disable-doc --disable-extra-programs &&
    install_licence "$1/COPYING" opus
}
build_mpg123() {
  autotools_build "$1" --enable-modules=no --enable-network=no &&
    install_licence "$1/COPYING" mpg123
}
build_lame() {
  autotools_build "$1" --disable-frontend --disable-decoder --disable-gtktest &&
    install_licence "$1/COPYING" lame
}
build_flac() {
  cmake_build "$1" "$1/_windows" -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON &&
    install_licence "$1/COPYING.Xiph" flac
}

# CMake projects build with zarn's own toolchain file, but run nothing
# through Wine: what they would ask Wine is given or switched off.
cmake_build() {
  local src=$1 b=$2
  shift 2
  rm -rf "$b"
  cmake -S "$src" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZARN_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib "$@" &&
    cmake --build "$b" -j "$jobs" &&
    cmake --install "$b"
}

build_libsndfile() {
  # A DLL, libsndfile.dll, as its LGPL asks of what we ship, needing only
  # Windows' DLLs as OpenAL32.dll does; the codecs above are inside it.
  # Its find modules take them as plain archives: FLAC's header must be
  # told it is not a DLL, and what the archives need in turn (libssp,
  # mpg123's shlwapi) goes after them, before CMake's usual Windows list.
  local libs="-lssp -lshlwapi -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32"
  cmake_build "$1" "$1/_windows" -DCMAKE_C_FLAGS="-DFLAC__NO_DLL" -DCMAKE_C_STANDARD_LIBRARIES="$libs -ladvapi32" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=ON -DINSTALL_MANPAGES=OFF &&
    install_licence "$1/COPYING" libsndfile &&
    # Its sndfile.pc lists the codecs for a static link; inside the DLL they
    # are nothing a program links (and named before vorbisfile they would
    # put libvorbis ahead of it on a static link line).
    sed -i -e 's/^Requires.private:.*/Requires.private:/' -e 's/^Libs.private:.*/Libs.private:/' \
      "$prefix/lib/pkgconfig/sndfile.pc"
}

build_freeglut() {
  # As glut (GL/glut.h, libglut.a, glut.pc): programs built on it must
  # define FREEGLUT_STATIC (glut.pc's Cflags) and link opengl32, winmm and
  # gdi32 (its Libs.private).
  cmake_build "$1" "$1/_windows" -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON \
    -DFREEGLUT_REPLACE_GLUT=ON -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_GLES=OFF &&
    install_licence "$1/COPYING" freeglut
}

build_openal-soft() {
  local dir=$1
  # A DLL that needs only Windows' own DLLs (the toolchain links the GCC
  # runtime statically), with the Windows back ends required and the null
  # and wave writers that tests play into. Its licence goes with it. Its
  # headers declare tables the old way, so it needs -fcommon (as in
  # Debian's own build).
  cmake_build "$dir" "$dir/_windows" -DCMAKE_C_FLAGS="-fcommon" -DLIBTYPE=SHARED -DALSOFT_UTILS=OFF -DALSOFT_NO_CONFIG_UTIL=ON \
    -DALSOFT_EXAMPLES=OFF -DALSOFT_TESTS=OFF -DALSOFT_CONFIG=OFF -DALSOFT_HRTF_DEFS=OFF -DALSOFT_AMBDEC_PRESETS=OFF \
    -DALSOFT_REQUIRE_WINMM=ON -DALSOFT_REQUIRE_DSOUND=ON -DALSOFT_REQUIRE_WASAPI=ON -DALSOFT_BACKEND_WAVE=ON \
    -DALSOFT_BACKEND_PORTAUDIO=OFF -DALSOFT_BACKEND_SDL2=OFF -DALSOFT_BACKEND_JACK=OFF \
    -DALSOFT_BACKEND_PULSEAUDIO=OFF -DALSOFT_BUILD_ROUTER=OFF &&
    install_licence "$dir/COPYING" openal-soft
}

build_googletest() {
  # Debian's sources are read-only where they are installed; the build
  # tree is the cache's.
  cmake_build "$1" "$src_dir/googletest-windows" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_glm() {
  # Headers only: Debian's copy, with its CMake package, which finds its
  # headers relative to itself.
  rm -rf "$prefix/include/glm" "$prefix/share/cmake/glm" &&
    mkdir -p "$prefix/share/cmake" &&
    cp -r "$1" "$prefix/include/glm" &&
    cp -r /usr/share/cmake/glm "$prefix/share/cmake/glm" &&
    install_licence /usr/share/doc/libglm-dev/copyright glm
}

# The recipe is the library's build function and the helpers it calls as
# written here, and for CMake builds the toolchain file too.
recipe_of() {
  local pkg=$1
  {
    declare -f "build_$pkg" install_licence
    case "$pkg" in
      libogg | libvorbis | libpng1.6 | opus | mpg123 | lame) declare -f autotools_build ;;
      libsndfile | flac | freeglut | openal-soft | googletest) declare -f cmake_build; cat "$toolchain" ;;
    esac
  } | sha1sum | cut -c1-12
}

main() {
  [ $# -eq 1 ] && [ -n "$1" ] || { echo "usage: scripts/windows-deps.sh CACHE_DIR" >&2; exit 2; }
  install_missing_packages "${build_tools[@]}"
  cache_layout "$1"
  # The cache is the machine's: a second run at the same time waits.
  exec 9> "$cache/.lock"
  flock -n 9 || { echo "waiting for another run on $cache"; flock 9; }
  plan_libraries zlib libdeflate libogg libvorbis flac opus mpg123 lame libpng1.6 libsndfile freeglut openal-soft \
    googletest glm
  # libsndfile needs codecs from two chains, so it comes after them.
  build_chains "zlib libpng1.6 libdeflate glm mpg123 lame" "libogg libvorbis flac opus" "openal-soft freeglut googletest" &&
    build_chains libsndfile
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
