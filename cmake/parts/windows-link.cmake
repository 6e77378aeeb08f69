# A Windows program carries its C libraries inside it: the prefix holds
# static archives (only OpenAL and libsndfile are DLLs, through their
# import libraries), each needing what it depends on named in turn.
# freeglut's header must be told it is linked statically, the editor link
# talks through Winsock, and programs get Linux's 8 MiB stack. All of it is
# zarn::windows_libraries, made alike here and by the installed package.
if(NOT WIN32)
  return()
endif()

include(${PROJECT_SOURCE_DIR}/cmake/zarnWindowsLibraries.cmake)
zarn_windows_libraries(GLOBAL)
if(NOT TARGET zarn::windows_libraries)
  message(FATAL_ERROR "zarn for Windows: ${ZARN_WINDOWS_LIBRARIES_ERROR}")
endif()
target_link_libraries(zarn PUBLIC zarn::windows_libraries)
