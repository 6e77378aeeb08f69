# The Windows build's tests: the window-free test programs, cross-built with
# the GoogleTest of the Windows prefix and run under Wine by ctest (each
# through wine-test-env.sh, which sets Wine's prefix and the null OpenAL
# output). Programs that need X11, fork/exec or POSIX sockets stay in the
# Linux build; the card and the editor link under Wine are driven from the
# Linux side (tests/windows/*.sh, scripts/test-windows.sh).
find_package(GTest REQUIRED)
include(GoogleTest)

# Wine shows the Linux root as drive Z:, so a path the build knows on Linux
# reaches the programs as Z:/... and they meet a Windows path with a drive.
function(zarn_wine_path out path)
  get_filename_component(real "${path}" REALPATH)
  set(${out} "Z:${real}" PARENT_SCOPE)
endfunction()
zarn_wine_path(zarn_wine_fixtures "${ZARN_FIXTURES_DIR}")
zarn_wine_path(zarn_wine_source "${PROJECT_SOURCE_DIR}")
zarn_wine_path(zarn_wine_binary "${PROJECT_BINARY_DIR}")
zarn_wine_path(zarn_wine_probes "${CMAKE_CURRENT_BINARY_DIR}")

# nlohmann/json (the FBX reference dumps) is header-only and the same for
# every target, so the build machine's copy serves; it is copied alone, not
# with the rest of the host's headers.
find_path(ZARN_HOST_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT ZARN_HOST_JSON_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found (Debian's nlohmann-json3-dev)")
endif()
file(COPY ${ZARN_HOST_JSON_DIR}/nlohmann DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/host-headers)

add_library(zarn_test_support STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/support/al_context.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/editor_bytes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/editor_standin.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/fixtures.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/support/process_windows.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/support/standin_sockets_windows.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/support/temp_dir_windows.cpp)
target_include_directories(zarn_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_CURRENT_BINARY_DIR}/host-headers)
target_link_libraries(zarn_test_support PUBLIC zarn GTest::gtest ws2_32)
target_compile_definitions(zarn_test_support PUBLIC
  _USE_MATH_DEFINES
  ZARN_FIXTURES_DIR="${zarn_wine_fixtures}"
  ZARN_SOURCE_DIR="${zarn_wine_source}"
  ZARN_BINARY_DIR="${zarn_wine_binary}"
  ZARN_PROBE_DIR="${zarn_wine_probes}")

# The child programs those tests start, and the editor link's probe, which
# the Linux side runs against its stand-in editor.
foreach(name fbx_import_probe gfx_probe probe_audio_play probe_sound_buffer probe_live_tracks)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/probes/${name}.cpp)
  target_link_libraries(${name} PRIVATE zarn)
endforeach()

# Wine's environment for every test: the prefix scripts/test-windows.sh
# made, no Wine chatter, OpenAL Soft's null output, and the prefix's DLLs
# (OpenAL32.dll) on the search path.
zarn_wine_path(zarn_wine_dlls "${ZARN_WINDOWS_PREFIX}/bin")
set(launcher ${CMAKE_CURRENT_BINARY_DIR}/wine-test-env.sh)
# Wine's server and services start with the first program and outlive it,
# holding whatever it was given as output: the first test to find no server
# starts them itself, apart from its own output, so that ctest (which reads
# a test's output to its end) is not kept waiting. A crash then ends the
# program with a backtrace instead of waiting on Wine's crash dialog.
file(WRITE ${launcher} "#!/bin/sh
export WINEPREFIX=\"\${ZARN_WINEPREFIX:-\$HOME/.cache/zarn/wine}\"
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
export WINEPATH='${zarn_wine_dlls}'
export ALSOFT_DRIVERS=null ALSOFT_LOGLEVEL=0
(
  flock 9
  if wineserver -p 60 < /dev/null > /dev/null 2>&1 9>&-; then
    wine cmd /c exit < /dev/null > /dev/null 2>&1 9>&-
    wine reg add 'HKCU\\Software\\Wine\\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f < /dev/null > /dev/null 2>&1 9>&-
  fi
) 9> \"\$WINEPREFIX.lock\"
exec wine \"$@\"
")
file(CHMOD ${launcher} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# test_editor_link stays out: its case of an editor that resets the link
# expects the reset's own reason, and Wine reports a reset as a close.
set(ZARN_WINDOWS_TESTS
  test_editor_files test_editor_messages test_fbx_import test_music test_named_files test_png test_regressions test_rocket_device
  test_rocket_export test_rocket_track test_rocket_tracks test_sound test_sync_editor test_types test_ufbx)
set(ZARN_WINDOWS_TEST_SOURCES)
foreach(name ${ZARN_WINDOWS_TESTS})
  list(APPEND ZARN_WINDOWS_TEST_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
endforeach()
# Cases only Windows can get wrong (text mode, drive paths, replacing files).
file(GLOB windows_only CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/test_*.cpp)
list(APPEND ZARN_WINDOWS_TEST_SOURCES ${windows_only})

foreach(src ${ZARN_WINDOWS_TEST_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE zarn_test_support GTest::gtest_main)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${launcher})
  add_dependencies(${name} fbx_import_probe gfx_probe probe_audio_play probe_sound_buffer)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300 LABELS wine)
endforeach()

if(TARGET card_tracks)
  target_link_libraries(test_rocket_tracks PRIVATE card_tracks)
  target_link_libraries(test_rocket_export PRIVATE card_tracks)
endif()
add_dependencies(test_rocket_export track_export)
target_compile_definitions(test_rocket_export PRIVATE ZARN_TRACK_EXPORT="Z:$<TARGET_FILE:track_export>")
