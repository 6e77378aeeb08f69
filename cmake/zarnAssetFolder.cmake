# What a program's web page and its Windows zip both take from its assets
# folder (zarnWebPage.cmake, zarnWindowsPackage.cmake).
include_guard(GLOBAL)

# The folder's files, sorted, each one there: a dangling link or a folder
# that is not there would only fail later, in the reader's browser or on
# the player's machine. `caller` starts each message, e.g.
# "zarn_web_page(card)".
function(zarn_asset_files out caller folder)
  if(NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "${caller}: the assets folder ${folder} does not exist")
  endif()
  # Read again at each build, so what is built holds what the folder holds now.
  file(GLOB_RECURSE files FOLLOW_SYMLINKS LIST_DIRECTORIES false CONFIGURE_DEPENDS "${folder}/*")
  list(SORT files)
  foreach(file ${files})
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "${caller}: the asset ${file} is a link to nothing")
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
