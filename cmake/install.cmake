# Install rules: the libraries, the public headers, the track export tool, a
# CMake package (find_package(zarn), target zarn::zarn) and zarn.pc for
# pkg-config. The package is relocatable: it finds its files relative to
# wherever the prefix ends up.
include(CMakePackageConfigHelpers)

set(ZARN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zarn)

# The FBX layer is installed as zarn::ufbx; zarn links it.
set_target_properties(zarn_ufbx PROPERTIES EXPORT_NAME ufbx)
install(TARGETS zarn zarn_ufbx EXPORT zarnTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# A browser build has no use for a command-line tool turned into a script.
if(NOT EMSCRIPTEN)
  install(TARGETS track_export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The recorder module sits beside the library; programs open it by name.
if(TARGET zarn_record)
  install(TARGETS zarn_record LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

file(GLOB ZARN_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/include/zarn/zarn-*.h)
install(FILES ${ZARN_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zarn)
install(FILES ${PROJECT_SOURCE_DIR}/include/zarn/ufbx/ufbx.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zarn/ufbx)
# The sync-track headers include each other as "rocket/...".
file(GLOB ZARN_ROCKET_HEADERS ${PROJECT_SOURCE_DIR}/rocket/*.h)
install(FILES ${ZARN_ROCKET_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rocket)

install(EXPORT zarnTargets NAMESPACE zarn:: FILE zarnTargets.cmake DESTINATION ${ZARN_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zarnConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zarnConfig.cmake INSTALL_DESTINATION ${ZARN_CMAKE_DIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zarnConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zarnConfig.cmake ${PROJECT_BINARY_DIR}/zarnConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/zarnWebPage.cmake ${PROJECT_SOURCE_DIR}/cmake/zarn-shell.html
  ${PROJECT_SOURCE_DIR}/cmake/zarnWindowsPackage.cmake ${PROJECT_SOURCE_DIR}/cmake/zarnAssetFolder.cmake
  DESTINATION ${ZARN_CMAKE_DIR})
# A Windows build's package finds the C libraries the way the library's
# build does, and packs programs into zips with the card's packer.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/zarnWindowsLibraries.cmake DESTINATION ${ZARN_CMAKE_DIR})
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/cmake/zarn-windows-zip.sh DESTINATION ${ZARN_CMAKE_DIR})
endif()
# A browser build's package brings the find modules its targets were made
# with: Emscripten's GL, GLUT and OpenAL have no files for CMake to find.
if(EMSCRIPTEN)
  file(GLOB ZARN_WEB_FIND_MODULES ${PROJECT_SOURCE_DIR}/cmake/web/Find*.cmake)
  install(FILES ${ZARN_WEB_FIND_MODULES} DESTINATION ${ZARN_CMAKE_DIR}/web)
endif()

# zarn.pc finds the prefix from its own folder. It names Linux's libraries
# and flags; a Windows program builds on the CMake package.
if(WIN32)
  return()
endif()
file(RELATIVE_PATH ZARN_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/zarn.pc.in ${PROJECT_BINARY_DIR}/zarn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zarn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
