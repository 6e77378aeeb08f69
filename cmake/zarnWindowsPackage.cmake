# zarn_windows_package(<target> ASSETS <folder>)
#
# Packs a program into <target>-windows.zip when it is built for Windows
# (with cmake/windows/mingw-w64.cmake): the program stripped, the DLLs it
# needs with their licences, licenses/ for the libraries built into it,
# and every file under <folder>, beside the program under the folder's own
# name (opened by the program under the same relative path, e.g.
# assets/x.png for <folder> "assets"). Unzipped anywhere, the program runs
# on Windows with nothing installed. Anywhere else it does nothing, so one
# CMakeLists.txt builds the desktop program, its web page and its zip.
#
# The zip lands in ZARN_WINDOWS_OUTPUT_DIR when that is set, else in the
# target's build folder. Every zip made is listed, one path a line, in
# zarn-windows-packages.txt at the top of the build tree.

include(${CMAKE_CURRENT_LIST_DIR}/zarnAssetFolder.cmake)

# The packer sits beside this file, in the source tree and installed.
set_property(GLOBAL PROPERTY ZARN_WINDOWS_ZIP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/zarn-windows-zip.sh)

# The folder's files, each one there, in a folder not named as the
# package's own licenses/.
function(zarn_windows_package_assets out target folder)
  get_filename_component(name "${folder}" NAME)
  if(IS_DIRECTORY "${folder}" AND name STREQUAL "licenses")
    message(FATAL_ERROR "zarn_windows_package(${target}): the assets folder may not be named licenses, the package's own")
  endif()
  zarn_asset_files(files "zarn_windows_package(${target})" "${folder}")
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Lists the zips once the whole project has been read.
function(zarn_windows_package_write_list)
  get_property(zips GLOBAL PROPERTY ZARN_WINDOWS_PACKAGES)
  list(JOIN zips "\n" content)
  file(WRITE ${CMAKE_BINARY_DIR}/zarn-windows-packages.txt "${content}\n")
endfunction()

function(zarn_windows_package target)
  cmake_parse_arguments(PARSE_ARGV 1 ZARN_PACKAGE "" "ASSETS" "")
  if(NOT TARGET ${target})
    message(FATAL_ERROR "zarn_windows_package: ${target} is not a target")
  endif()
  if(ZARN_PACKAGE_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zarn_windows_package(${target}): unknown arguments ${ZARN_PACKAGE_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    message(FATAL_ERROR "zarn_windows_package(${target}): ${target} is not a program")
  endif()
  if(NOT ZARN_WINDOWS_PREFIX)
    message(FATAL_ERROR "zarn_windows_package(${target}): ZARN_WINDOWS_PREFIX is not set; configure with zarn's cmake/windows/mingw-w64.cmake")
  endif()
  find_program(ZARN_BASH bash REQUIRED)

  set(assets)
  set(files)
  if(DEFINED ZARN_PACKAGE_ASSETS)
    get_filename_component(assets "${ZARN_PACKAGE_ASSETS}" ABSOLUTE)
    zarn_windows_package_assets(files ${target} "${assets}")
  endif()
  if(ZARN_WINDOWS_OUTPUT_DIR)
    set(dir ${ZARN_WINDOWS_OUTPUT_DIR})
  else()
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(zip ${dir}/${target}-windows.zip)
  get_property(script GLOBAL PROPERTY ZARN_WINDOWS_ZIP_SCRIPT)
  add_custom_command(OUTPUT ${zip}
    COMMAND ${ZARN_BASH} ${script} $<TARGET_FILE:${target}> ${zip} ${ZARN_WINDOWS_PREFIX} ${assets}
    DEPENDS ${target} ${script} ${files}
    COMMENT "Packing ${target}-windows.zip"
    VERBATIM)
  add_custom_target(${target}_windows_zip ALL DEPENDS ${zip})

  get_property(zips GLOBAL PROPERTY ZARN_WINDOWS_PACKAGES)
  if(NOT zips)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zarn_windows_package_write_list)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZARN_WINDOWS_PACKAGES ${zip})
endfunction()
