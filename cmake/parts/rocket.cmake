# Sync tracks: programs on zarn are sync players (no editor connection), so
# exported track sources, wrapped in #ifdef SYNC_PLAYER, take effect in them.
target_compile_definitions(zarn PUBLIC SYNC_PLAYER)

# track_export: turns ".track" files into compilable track tables.
add_executable(track_export ${PROJECT_SOURCE_DIR}/tools/track_export.cpp)
target_link_libraries(track_export PRIVATE zarn)
set_target_properties(track_export PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
