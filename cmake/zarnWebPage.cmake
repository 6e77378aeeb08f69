# zarn_web_page(<target> ASSETS <folder>)
#
# Turns a program into one web page when it is built with Emscripten: the
# program, its script and every file under <folder> (opened by the program
# under the same relative path, e.g. assets/x.png for <folder> "assets") in
# <target>.html, with zarn's page around it. Anywhere else it does nothing,
# so one CMakeLists.txt builds both the desktop program and its page.
#
# The page lands in ZARN_WEB_OUTPUT_DIR when that is set, else where the
# target's programs usually go. Every page made is listed, one path a line,
# in zarn-web-pages.txt at the top of the build tree.

include(${CMAKE_CURRENT_LIST_DIR}/zarnAssetFolder.cmake)

# The page's shell sits beside this file, in the source tree and installed.
set_property(GLOBAL PROPERTY ZARN_WEB_PAGE_SHELL ${CMAKE_CURRENT_LIST_DIR}/zarn-shell.html)

# emcc reads "@" in a path as the split between source and destination.
function(zarn_web_embed_option out source destination)
  string(REPLACE "@" "@@" source "${source}")
  string(REPLACE "@" "@@" destination "${destination}")
  string(REPLACE "\"" "\\\"" source "${source}")
  string(REPLACE "\"" "\\\"" destination "${destination}")
  set(${out} "SHELL:--embed-file \"${source}@${destination}\"" PARENT_SCOPE)
endfunction()

# Lists the pages once the whole project has been read.
function(zarn_web_page_write_list)
  get_property(pages GLOBAL PROPERTY ZARN_WEB_PAGES)
  set(content "")
  foreach(page ${pages})
    string(APPEND content "$<TARGET_FILE:${page}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/zarn-web-pages.txt CONTENT "${content}")
endfunction()

# What every page of zarn's links with: the page's shell, titled, and
# Emscripten's fixed-function GL. The narrower GL_FFP_ONLY mode leaves the
# card's present blank; the HTML minifier of Debian's Emscripten crashes,
# so it stays off.
function(zarn_web_page_link target title)
  get_property(shell_source GLOBAL PROPERTY ZARN_WEB_PAGE_SHELL)
  set(shell ${CMAKE_CURRENT_BINARY_DIR}/${target}-shell.html)
  set(ZARN_PAGE_TITLE ${title})
  configure_file(${shell_source} ${shell} @ONLY)
  target_link_options(${target} PRIVATE -sLEGACY_GL_EMULATION=1 -sALLOW_MEMORY_GROWTH=1 -sMINIFY_HTML=0
    "SHELL:--shell-file \"${shell}\"")
  set_target_properties(${target} PROPERTIES SUFFIX .html)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${shell})
endfunction()

function(zarn_web_page target)
  cmake_parse_arguments(PARSE_ARGV 1 ZARN_PAGE "" "ASSETS" "")
  if(NOT TARGET ${target})
    message(FATAL_ERROR "zarn_web_page: ${target} is not a target")
  endif()
  if(ZARN_PAGE_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zarn_web_page(${target}): unknown arguments ${ZARN_PAGE_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT EMSCRIPTEN)
    return()
  endif()

  set(options)
  set(files)
  if(DEFINED ZARN_PAGE_ASSETS)
    get_filename_component(folder "${ZARN_PAGE_ASSETS}" ABSOLUTE)
    zarn_asset_files(files "zarn_web_page(${target})" "${folder}")
    get_filename_component(name "${folder}" NAME)
    foreach(file ${files})
      file(RELATIVE_PATH relative "${folder}" "${file}")
      zarn_web_embed_option(option "${file}" "${name}/${relative}")
      list(APPEND options "${option}")
    endforeach()
  endif()

  zarn_web_page_link(${target} ${target})
  target_link_options(${target} PRIVATE -sSINGLE_FILE=1 ${options})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${files})
  if(ZARN_WEB_OUTPUT_DIR)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZARN_WEB_OUTPUT_DIR})
  endif()

  get_property(pages GLOBAL PROPERTY ZARN_WEB_PAGES)
  if(NOT pages)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zarn_web_page_write_list)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZARN_WEB_PAGES ${target})
endfunction()
