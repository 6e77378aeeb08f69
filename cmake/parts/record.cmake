# Recording to video: FFmpeg's libraries encode, EGL draws without a window.
# The browser build has neither and records nothing.
if(EMSCRIPTEN)
  return()
endif()
find_package(OpenGL REQUIRED COMPONENTS EGL)
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec)
pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat)
pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil)
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
pkg_check_modules(SWRESAMPLE REQUIRED IMPORTED_TARGET libswresample)
target_link_libraries(zarn PUBLIC OpenGL::EGL
  PkgConfig::AVCODEC PkgConfig::AVFORMAT PkgConfig::AVUTIL PkgConfig::SWSCALE PkgConfig::SWRESAMPLE)
# The picture conversion runs for every recorded frame; let the compiler
# vectorise it fully wherever the build is optimised at all.
set_source_files_properties(${PROJECT_SOURCE_DIR}/source/pc/pc-record-yuv.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
