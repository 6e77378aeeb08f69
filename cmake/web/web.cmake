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
add_executable(card_site ${PROJECT_SOURCE_DIR}/main.cpp)
target_link_libraries(card_site PRIVATE card_lib)
zarn_web_page_link(card_site card)
foreach(asset ${ZARN_WEB_ASSETS})
  target_link_options(card_site PRIVATE "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets/${asset}@assets/${asset}")
endforeach()
set_target_properties(card_site PROPERTIES OUTPUT_NAME card RUNTIME_OUTPUT_DIRECTORY ${ZARN_WEB_OUTPUT_DIR}/site)

add_custom_target(web DEPENDS card card_site)
