# GLM in the browser build: header-only, taken from the host's copy. Only
# the glm folder is exposed (through a link in the build tree): putting the
# host's whole include folder on the path would hide Emscripten's C headers.
find_path(ZARN_HOST_GLM_DIR glm/glm.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZARN_HOST_GLM_DIR)
  message(FATAL_ERROR "glm not found: install libglm-dev")
endif()
set(ZARN_WEB_GLM_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${ZARN_WEB_GLM_INCLUDE})
file(CREATE_LINK ${ZARN_HOST_GLM_DIR}/glm ${ZARN_WEB_GLM_INCLUDE}/glm SYMBOLIC)
set(glm_FOUND TRUE)
if(NOT TARGET glm::glm)
  add_library(glm::glm INTERFACE IMPORTED)
  set_target_properties(glm::glm PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${ZARN_WEB_GLM_INCLUDE})
endif()
