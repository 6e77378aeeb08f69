# The programs that make the card's four assets, and the `assets` target that
# reruns them. The generated files are committed under assets/ so the card
# runs from a fresh checkout; rebuild them with `cmake --build build -t assets`.
# They are made on the build machine: a Windows build uses the committed
# files as they are.
if(WIN32)
  return()
endif()
pkg_check_modules(VORBIS_ENCODING REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)

add_library(asset_png STATIC ${PROJECT_SOURCE_DIR}/tools/png_writer.cpp)
target_include_directories(asset_png PUBLIC ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(asset_png PUBLIC PNG::PNG)

add_executable(make_face ${PROJECT_SOURCE_DIR}/tools/make_face.cpp)
target_link_libraries(make_face PRIVATE asset_png)

add_executable(make_texture ${PROJECT_SOURCE_DIR}/tools/make_texture.cpp)
target_link_libraries(make_texture PRIVATE asset_png)

add_executable(make_present ${PROJECT_SOURCE_DIR}/tools/make_present.cpp ${PROJECT_SOURCE_DIR}/tools/fbx_writer.cpp)
target_include_directories(make_present PRIVATE ${PROJECT_SOURCE_DIR}/tools)

add_executable(make_song ${PROJECT_SOURCE_DIR}/tools/make_song.cpp ${PROJECT_SOURCE_DIR}/tools/song_synth.cpp)
target_include_directories(make_song PRIVATE ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(make_song PRIVATE PkgConfig::VORBIS_ENCODING)

# A dump of any binary FBX file's record tree, for checking what we write.
add_executable(fbx_dump ${PROJECT_SOURCE_DIR}/tools/fbx_dump.cpp)
target_include_directories(fbx_dump PRIVATE ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(fbx_dump PRIVATE ZLIB::ZLIB)

set(ZARN_ASSET_DIR ${PROJECT_SOURCE_DIR}/assets)
add_custom_target(assets
  COMMAND make_face ${ZARN_ASSET_DIR}/pelko.png
  COMMAND make_texture ${ZARN_ASSET_DIR}/texture.png
  COMMAND make_present ${ZARN_ASSET_DIR}/wrapped_present.fbx
  COMMAND make_song ${ZARN_ASSET_DIR}/BDAY.ogg
  # The starter demo's song: eight bars from where the beat comes in.
  COMMAND make_song ${PROJECT_SOURCE_DIR}/templates/demo/assets/song.ogg 10.2857142857 13.7142857143
  DEPENDS make_face make_texture make_present make_song
  COMMENT "Regenerating the card's assets in ${ZARN_ASSET_DIR}"
  VERBATIM)

# The asset test reruns the quick programs and compares their output with the
# committed files; the test targets only exist once tests/ is read.
function(zarn_asset_test_needs_programs)
  if(TARGET test_assets)
    add_dependencies(test_assets make_face make_texture make_present)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL zarn_asset_test_needs_programs)
