# Cross-compiling for 64-bit Windows with Debian's MinGW-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/windows/mingw-w64.cmake \
#         -DZARN_WINDOWS_PREFIX=<cache>/prefix
# The C libraries come from the prefix scripts/windows-deps.sh fills (by
# default ~/.cache/zarn/windows-deps/prefix, or $ZARN_WINDOWS_DEPS/prefix),
# the system libraries (opengl32, winmm, ...) from MinGW's own folder; the
# host's libraries and headers are never searched. Programs built here run
# on the build machine through Wine (ctest, try_run).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix flavour of the compilers: its libstdc++ has std::thread and
# std::mutex (over winpthread); the win32 flavour has neither in GCC 12.
set(ZARN_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZARN_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZARN_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZARN_MINGW_TARGET}-windres)

if(NOT ZARN_WINDOWS_PREFIX)
  if(DEFINED ENV{ZARN_WINDOWS_DEPS} AND NOT "$ENV{ZARN_WINDOWS_DEPS}" STREQUAL "")
    set(zarn_default_prefix "$ENV{ZARN_WINDOWS_DEPS}/prefix")
  else()
    set(zarn_default_prefix "$ENV{HOME}/.cache/zarn/windows-deps/prefix")
  endif()
  set(ZARN_WINDOWS_PREFIX "${zarn_default_prefix}" CACHE PATH
      "Prefix of the C libraries built for Windows by scripts/windows-deps.sh")
endif()
# try_compile projects read this file again and need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZARN_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH "${ZARN_WINDOWS_PREFIX}" /usr/${ZARN_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's .pc files and nothing of the host's. They
# name absolute paths inside the prefix already, so no sysroot is put in
# front of them.
set(ENV{PKG_CONFIG_LIBDIR} "${ZARN_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# libgcc, libstdc++ and winpthread go into each program and DLL, so what
# we ship needs no MinGW DLLs beside it. Import libraries (OpenAL32's, the
# system's) still link their DLLs. (The library gives programs on it
# Linux's 8 MiB stack itself: cmake/parts/windows-link.cmake.)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(ZARN_WINE wine)
if(ZARN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ZARN_WINE}" CACHE FILEPATH "Runs the Windows programs built here")
endif()
