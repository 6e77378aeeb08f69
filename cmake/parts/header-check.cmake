# Every installed header must build on its own with only the installed
# include folders: one source per header, each including just that header,
# compiled into a library the tests build. Private headers under source/ are
# out of reach here, so a public header that needs one fails the build.
if(ZARN_BUILD_TESTS)
  set(ZARN_HEADER_CHECK_DIR ${PROJECT_BINARY_DIR}/header-check)
  file(GLOB ZARN_CHECKED_HEADERS CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/include/zarn/zarn-*.h ${PROJECT_SOURCE_DIR}/rocket/*.h)
  list(APPEND ZARN_CHECKED_HEADERS ${PROJECT_SOURCE_DIR}/include/zarn/ufbx/ufbx.h)
  set(ZARN_HEADER_CHECK_SOURCES "")
  foreach(header ${ZARN_CHECKED_HEADERS})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
    string(MAKE_C_IDENTIFIER ${relative} stem)
    # The sync-track headers are installed as include/rocket, as here.
    if(relative MATCHES "^rocket/")
      configure_file(${header} ${ZARN_HEADER_CHECK_DIR}/include/${relative} COPYONLY)
      set(spelling ${relative})
    else()
      get_filename_component(spelling ${header} NAME)
    endif()
    set(source ${ZARN_HEADER_CHECK_DIR}/${stem}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${spelling}\"\n")
    list(APPEND ZARN_HEADER_CHECK_SOURCES ${source})
  endforeach()
  add_library(zarn_header_check OBJECT ${ZARN_HEADER_CHECK_SOURCES})
  target_include_directories(zarn_header_check PRIVATE
    ${PROJECT_SOURCE_DIR}/include/zarn ${PROJECT_SOURCE_DIR}/include/zarn/ufbx ${ZARN_HEADER_CHECK_DIR}/include)
  target_compile_definitions(zarn_header_check PRIVATE SYNC_PLAYER)
  target_link_libraries(zarn_header_check PRIVATE OpenGL::GL OpenGL::GLU glm::glm)
endif()
