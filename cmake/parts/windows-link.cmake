# A Windows program carries its C libraries inside it: the prefix holds
# static archives (only OpenAL is a DLL, through its import library), and
# a static archive needs what it depends on named in turn, as
# `pkg-config --static` lists it. freeglut's header must be told it is
# linked statically, and the editor link talks through Winsock.
if(NOT WIN32)
  return()
endif()

pkg_check_modules(ZARN_WINDOWS_STATIC REQUIRED glut sndfile vorbisfile ogg libpng zlib libdeflate)
set(ZARN_WINDOWS_STATIC_LINK "")
foreach(name IN LISTS ZARN_WINDOWS_STATIC_STATIC_LIBRARIES)
  # The prefix's own archives by path, so nothing of the host is picked;
  # the system's (opengl32, winmm, gdi32, ...) by name from MinGW's folder.
  find_library(ZARN_WINDOWS_LIB_${name} NAMES ${name} HINTS ${ZARN_WINDOWS_STATIC_STATIC_LIBRARY_DIRS}
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  mark_as_advanced(ZARN_WINDOWS_LIB_${name})
  if(ZARN_WINDOWS_LIB_${name})
    list(APPEND ZARN_WINDOWS_STATIC_LINK ${ZARN_WINDOWS_LIB_${name}})
  else()
    list(APPEND ZARN_WINDOWS_STATIC_LINK ${name})
  endif()
endforeach()

target_compile_definitions(zarn PUBLIC FREEGLUT_STATIC)
target_link_libraries(zarn PUBLIC ${ZARN_WINDOWS_STATIC_LINK} ws2_32)

# Programs get the 8 MiB main-thread stack they have on Linux: Vorbis
# coding (in libsndfile) keeps whole blocks on the stack and overruns the
# 2 MiB a Windows program gets by default.
target_link_options(zarn INTERFACE -Wl,--stack,8388608)
