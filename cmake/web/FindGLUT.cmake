# GLUT in the browser build: Emscripten's own, on the page's canvas.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "cmake/web holds the browser build's find modules only")
endif()
set(GLUT_FOUND TRUE)
if(NOT TARGET GLUT::GLUT)
  add_library(GLUT::GLUT INTERFACE IMPORTED)
  set_target_properties(GLUT::GLUT PROPERTIES INTERFACE_LINK_LIBRARIES "-lglut")
endif()
