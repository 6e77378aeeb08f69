# The browser build of the card: one self-contained page (card.html, made by
# zarn_web_page like any program's, with the assets folder inside) and a
# hostable folder (site/: html, js, wasm and the four assets as a data file).
set(ZARN_WEB_OUTPUT_DIR ${PROJECT_BINARY_DIR} CACHE PATH "Where card.html and site/ are written")

# vorbisfile's own dependencies, which a static link must name.
pkg_check_modules(WEB_VORBIS_DEPS REQUIRED IMPORTED_TARGET vorbis ogg)
target_link_libraries(zarn PUBLIC PkgConfig::WEB_VORBIS_DEPS)

# The card target of the desktop build becomes the one-file page here.
zarn_web_page(card ASSETS ${PROJECT_SOURCE_DIR}/assets)

# The hosted copy keeps its assets in a data file fetched beside the page.
set(ZARN_WEB_ASSETS pelko.png texture.png wrapped_present.fbx BDAY.ogg)
get_property(ZARN_WEB_SHELL GLOBAL PROPERTY ZARN_WEB_PAGE_SHELL)
set(ZARN_PAGE_TITLE card)
configure_file(${ZARN_WEB_SHELL} ${PROJECT_BINARY_DIR}/card_site-shell.html @ONLY)
add_executable(card_site ${PROJECT_SOURCE_DIR}/main.cpp)
target_link_libraries(card_site PRIVATE card_lib)
set(ZARN_WEB_SITE_OPTIONS -sLEGACY_GL_EMULATION=1 -sALLOW_MEMORY_GROWTH=1 -sMINIFY_HTML=0
  "SHELL:--shell-file ${PROJECT_BINARY_DIR}/card_site-shell.html")
foreach(asset ${ZARN_WEB_ASSETS})
  list(APPEND ZARN_WEB_SITE_OPTIONS "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets/${asset}@assets/${asset}")
endforeach()
target_link_options(card_site PRIVATE ${ZARN_WEB_SITE_OPTIONS})
set_target_properties(card_site PROPERTIES
  OUTPUT_NAME card SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${ZARN_WEB_OUTPUT_DIR}/site
  LINK_DEPENDS "${ZARN_WEB_SHELL}")

add_custom_target(web DEPENDS card card_site)
