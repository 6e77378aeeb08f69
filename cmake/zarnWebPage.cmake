# zarn_web_page(<target> ASSETS <folder>)
#
# Turns a program into one web page when it is built with Emscripten: the
# program, its script and every file under <folder> (opened by the program
# under the same relative path) in <target>.html. Anywhere else it does
# nothing, so one CMakeLists.txt builds both the desktop program and its page.
function(zarn_web_page target)
  cmake_parse_arguments(PARSE_ARGV 1 ZARN_PAGE "" "ASSETS" "")
  if(NOT TARGET ${target})
    message(FATAL_ERROR "zarn_web_page: ${target} is not a target")
  endif()
  if(NOT EMSCRIPTEN)
    return()
  endif()
  message(FATAL_ERROR "zarn_web_page: the browser build is not written yet")
endfunction()
