# zarn_windows_libraries([GLOBAL])
#
# Makes zarn::windows_libraries, what a Windows build of zarn links beyond
# the targets every build names: a Windows program carries its C libraries
# inside it, so the static archives of the prefix scripts/windows-deps.sh
# fills, with what each needs in turn as `pkg-config --static` lists it
# (libsndfile and OpenAL stay DLLs, through their import libraries);
# freeglut's header told it is linked statically; Winsock for the editor
# link; and Linux's 8 MiB main-thread stack. The toolchain file
# (cmake/windows/mingw-w64.cmake) points pkg-config at the prefix. The
# library's own build and its installed package both make the target here,
# so a program on the installed zarn links what the library's tests link.
# Leaves the target unmade, and says why in ZARN_WINDOWS_LIBRARIES_ERROR,
# when a module is missing.
function(zarn_windows_libraries)
  if(TARGET zarn::windows_libraries)
    return()
  endif()
  set(ZARN_WINDOWS_LIBRARIES_ERROR "" PARENT_SCOPE)
  find_package(PkgConfig QUIET)
  if(NOT PKG_CONFIG_FOUND)
    set(ZARN_WINDOWS_LIBRARIES_ERROR "pkg-config is missing" PARENT_SCOPE)
    return()
  endif()
  set(modules glut sndfile vorbisfile ogg libpng zlib libdeflate)
  pkg_check_modules(ZARN_WINDOWS_STATIC QUIET ${modules})
  if(NOT ZARN_WINDOWS_STATIC_FOUND)
    set(ZARN_WINDOWS_LIBRARIES_ERROR "the Windows libraries' pkg-config modules (${modules}) are not all in \
$ENV{PKG_CONFIG_LIBDIR}; configure with cmake/windows/mingw-w64.cmake and ZARN_WINDOWS_PREFIX set to the prefix \
of scripts/windows-deps.sh" PARENT_SCOPE)
    return()
  endif()

  set(link "")
  foreach(name IN LISTS ZARN_WINDOWS_STATIC_STATIC_LIBRARIES)
    # The prefix's own archives by path, so nothing of the host is picked;
    # the system's (opengl32, winmm, gdi32, ...) by name from MinGW's folder.
    find_library(ZARN_WINDOWS_LIB_${name} NAMES ${name} HINTS ${ZARN_WINDOWS_STATIC_STATIC_LIBRARY_DIRS}
      NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    mark_as_advanced(ZARN_WINDOWS_LIB_${name})
    if(ZARN_WINDOWS_LIB_${name})
      list(APPEND link ${ZARN_WINDOWS_LIB_${name}})
    else()
      list(APPEND link ${name})
    endif()
  endforeach()

  add_library(zarn::windows_libraries INTERFACE IMPORTED ${ARGN})
  # Vorbis coding (in libsndfile) keeps whole blocks on the stack and
  # overruns the 2 MiB a Windows program gets by default.
  set_target_properties(zarn::windows_libraries PROPERTIES
    INTERFACE_LINK_LIBRARIES "${link};ws2_32"
    INTERFACE_COMPILE_DEFINITIONS FREEGLUT_STATIC
    INTERFACE_LINK_OPTIONS "-Wl,--stack,8388608")
endfunction()
