# The debug font's picture is generated at build time from its artwork in
# tools/debugfont/glyphs.txt, so the drawing stays the one source to edit.
add_executable(zarn_debugfont_gen ${PROJECT_SOURCE_DIR}/tools/debugfont/debugfont_gen.cpp)
set(ZARN_DEBUGFONT_DATA ${PROJECT_BINARY_DIR}/generated/zarn-debugfont-data.cpp)
add_custom_command(
  OUTPUT ${ZARN_DEBUGFONT_DATA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND zarn_debugfont_gen ${PROJECT_SOURCE_DIR}/tools/debugfont/glyphs.txt ${ZARN_DEBUGFONT_DATA}
  DEPENDS zarn_debugfont_gen ${PROJECT_SOURCE_DIR}/tools/debugfont/glyphs.txt
  COMMENT "Generating the debug font picture")
target_sources(zarn PRIVATE ${ZARN_DEBUGFONT_DATA})
