# The PNG fuzzer learns from coverage of our decoder, so its source is
# instrumented in the fuzzing build.
if(ZARN_BUILD_FUZZ)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/source/cross/zarn-png.cpp
    PROPERTIES COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
endif()
