# The browser build of the card: one self-contained page (card.html, with
# the wasm, the script and the four assets inside) and a hostable folder
# (site/: html, js, wasm and the assets as a data file).
set(ZARN_WEB_OUTPUT_DIR ${PROJECT_BINARY_DIR} CACHE PATH "Where card.html and site/ are written")

# vorbisfile's own dependencies, which a static link must name.
pkg_check_modules(WEB_VORBIS_DEPS REQUIRED IMPORTED_TARGET vorbis ogg)
target_link_libraries(zarn PUBLIC PkgConfig::WEB_VORBIS_DEPS)

set(ZARN_WEB_ASSETS pelko.png texture.png wrapped_present.fbx BDAY.ogg)
set(ZARN_WEB_SHELL ${CMAKE_CURRENT_LIST_DIR}/shell.html)
# The fixed-function drawing runs on Emscripten's emulation of it; the
# narrower GL_FFP_ONLY mode leaves the present blank. The HTML minifier of
# this Emscripten crashes, so it stays off.
set(ZARN_WEB_LINK_OPTIONS
  -sLEGACY_GL_EMULATION=1 -sALLOW_MEMORY_GROWTH=1 -sMINIFY_HTML=0
  "SHELL:--shell-file ${ZARN_WEB_SHELL}")

function(zarn_web_card target output_dir packing)
  add_executable(${target} ${PROJECT_SOURCE_DIR}/main.cpp)
  target_link_libraries(${target} PRIVATE card_lib)
  set(options ${ZARN_WEB_LINK_OPTIONS})
  foreach(asset ${ZARN_WEB_ASSETS})
    list(APPEND options "SHELL:${packing} ${PROJECT_SOURCE_DIR}/assets/${asset}@assets/${asset}")
  endforeach()
  target_link_options(${target} PRIVATE ${options} ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME card SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${output_dir}
    LINK_DEPENDS "${ZARN_WEB_SHELL}")
endfunction()

# The card target of the desktop build becomes the one-file page here.
set_target_properties(card PROPERTIES EXCLUDE_FROM_ALL TRUE)
zarn_web_card(card_page ${ZARN_WEB_OUTPUT_DIR} --embed-file -sSINGLE_FILE=1)
zarn_web_card(card_site ${ZARN_WEB_OUTPUT_DIR}/site --preload-file)
add_custom_target(web DEPENDS card_page card_site)
