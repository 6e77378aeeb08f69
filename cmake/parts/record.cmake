# Recording to video: FFmpeg's libraries encode, EGL draws without a window.
# All of it is a module of its own, libzarn_record.so, which a program opens
# only when ZARN_RECORD asks for a recording; zarn itself links neither.
# The browser and Windows builds have neither and record nothing (on
# Windows a program asked to record says so: pc-recorder-absent.cpp).
if(EMSCRIPTEN OR WIN32)
  return()
endif()
find_package(OpenGL REQUIRED COMPONENTS EGL)
find_package(Threads REQUIRED)
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec)
pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat)
pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil)
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
pkg_check_modules(SWRESAMPLE REQUIRED IMPORTED_TARGET libswresample)

# The recorder's parts, also linked by the tests that check them one by one.
set(ZARN_RECORD_SOURCES
  source/pc/pc-record-audio.cpp
  source/pc/pc-record-encoder.cpp
  source/pc/pc-record-pipeline.cpp
  source/pc/pc-record-settings.cpp
  source/pc/pc-record-surface.cpp
  source/pc/pc-record-yuv.cpp)
list(TRANSFORM ZARN_RECORD_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
add_library(zarn_record_parts STATIC ${ZARN_RECORD_SOURCES})
set_target_properties(zarn_record_parts PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(zarn_record_parts PUBLIC
  ${PROJECT_SOURCE_DIR}/include/zarn ${PROJECT_SOURCE_DIR}/source ${PROJECT_SOURCE_DIR}/source/pc)
target_link_libraries(zarn_record_parts PUBLIC OpenGL::GL OpenGL::EGL OpenAL::OpenAL glm::glm
  PkgConfig::AVCODEC PkgConfig::AVFORMAT PkgConfig::AVUTIL PkgConfig::SWSCALE PkgConfig::SWRESAMPLE Threads::Threads)
# The picture conversion runs for every recorded frame; let the compiler
# vectorise it fully wherever the build is optimised at all.
set_source_files_properties(${PROJECT_SOURCE_DIR}/source/pc/pc-record-yuv.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")

# The module carries no part of zarn that holds state: the program's
# controller record, sync driver and music reach it through the host record
# (pc-record-module.h), and --no-undefined keeps it that way. It compiles in
# its own copy of the platform core and the letterbox, which hold none.
# Only its entry point is exported.
add_library(zarn_record MODULE ${PROJECT_SOURCE_DIR}/source/pc/pc-record-platform.cpp
  ${PROJECT_SOURCE_DIR}/source/cross/zarn-platform-core.cpp
  ${PROJECT_SOURCE_DIR}/source/cross/zarn-letterbox.cpp)
set_target_properties(zarn_record PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(zarn_record PRIVATE zarn_record_parts)
# clang links its sanitizer runtimes into programs only, so a sanitized
# module leaves their symbols for the program to give.
if(NOT (ZARN_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
  target_link_options(zarn_record PRIVATE -Wl,--no-undefined)
endif()

# Where a program looks for the module: see source/pc/pc-recorder.cpp.
set_source_files_properties(${PROJECT_SOURCE_DIR}/source/pc/pc-recorder.cpp PROPERTIES COMPILE_DEFINITIONS
  "ZARN_RECORD_MODULE_INSTALLED=\"${CMAKE_INSTALL_FULL_LIBDIR}/$<TARGET_FILE_NAME:zarn_record>\";ZARN_RECORD_MODULE_BUILT=\"$<TARGET_FILE:zarn_record>\"")
target_link_libraries(zarn PUBLIC ${CMAKE_DL_LIBS})
# An installed program finds the module in the folder zarn came from,
# wherever the prefix was moved.
target_link_options(zarn INTERFACE $<INSTALL_INTERFACE:-Wl,-rpath,$<INSTALL_PREFIX>/${CMAKE_INSTALL_LIBDIR}>)
# Whatever links zarn can record straight away.
add_dependencies(zarn zarn_record)
