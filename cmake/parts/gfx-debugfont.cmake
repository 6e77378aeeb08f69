# The debug font's picture is generated at build time from its artwork in
# tools/debugfont/glyphs.txt, so the drawing stays the one source to edit.
set(ZARN_DEBUGFONT_DATA ${PROJECT_BINARY_DIR}/generated/zarn-debugfont-data.cpp)
if(CMAKE_CROSSCOMPILING)
  # Cross builds (the browser's) run the generator on the build machine, so
  # it is compiled there with the host's own compiler.
  find_program(ZARN_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(ZARN_DEBUGFONT_GEN ${PROJECT_BINARY_DIR}/host/zarn_debugfont_gen)
  add_custom_command(
    OUTPUT ${ZARN_DEBUGFONT_GEN}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/host
    COMMAND ${ZARN_HOST_CXX} -std=c++17 -O1 ${PROJECT_SOURCE_DIR}/tools/debugfont/debugfont_gen.cpp -o ${ZARN_DEBUGFONT_GEN}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/debugfont/debugfont_gen.cpp
    COMMENT "Building the debug font generator for the host")
else()
  add_executable(zarn_debugfont_gen ${PROJECT_SOURCE_DIR}/tools/debugfont/debugfont_gen.cpp)
  set(ZARN_DEBUGFONT_GEN zarn_debugfont_gen)
endif()
add_custom_command(
  OUTPUT ${ZARN_DEBUGFONT_DATA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND ${ZARN_DEBUGFONT_GEN} ${PROJECT_SOURCE_DIR}/tools/debugfont/glyphs.txt ${ZARN_DEBUGFONT_DATA}
  DEPENDS ${ZARN_DEBUGFONT_GEN} ${PROJECT_SOURCE_DIR}/tools/debugfont/glyphs.txt
  COMMENT "Generating the debug font picture")
target_sources(zarn PRIVATE ${ZARN_DEBUGFONT_DATA})
