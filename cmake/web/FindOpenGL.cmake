# OpenGL in the browser build: Emscripten supplies GL (WebGL with its
# fixed-function emulation) and GLU itself, with no library file to find.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "cmake/web holds the browser build's find modules only")
endif()
set(OpenGL_FOUND TRUE)
set(OPENGL_FOUND TRUE)
set(OPENGL_GLU_FOUND TRUE)
foreach(target OpenGL::GL OpenGL::GLU)
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED)
  endif()
endforeach()
set_target_properties(OpenGL::GL PROPERTIES INTERFACE_LINK_LIBRARIES "-lGL")
