# Linux programs that drive the Windows build under Wine against Linux-only
# test support (the stand-in editor). scripts/test-windows.sh builds and
# runs them; they are not tests of the Linux build, so ctest does not list
# them and the default build leaves them out.
add_executable(wine_live_edit EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/wine_live_edit.cpp)
target_link_libraries(wine_live_edit PRIVATE zarn_test_support GTest::gtest_main)
add_dependencies(wine_live_edit probe_live_tracks)
