# The FBX loading layer: a static library of its own that needs only C++17
# and libdeflate, linked into zarn for the importer.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
file(GLOB ZARN_UFBX_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/zarn/ufbx/*.cpp)
add_library(zarn_ufbx STATIC ${ZARN_UFBX_SOURCES})
target_include_directories(zarn_ufbx PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include/zarn/ufbx>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/zarn/ufbx>)
target_compile_features(zarn_ufbx PUBLIC cxx_std_17)
target_link_libraries(zarn_ufbx PRIVATE PkgConfig::LIBDEFLATE)
target_link_libraries(zarn PUBLIC zarn_ufbx)

