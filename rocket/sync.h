// sync: writes sync tracks as C++ source that compiles back into tables.
//
// The export makes a header declaring one constant sync_track per track and
// a source defining the key arrays and records, both wrapped in
// "#ifdef SYNC_PLAYER". Call start_save_sync once, save_sync once per track,
// then end_save_sync. Depends on rocket/track and the C standard library.
#pragma once

#include "rocket/track.h"

void start_save_sync(const char* header_path, const char* source_path);
void save_sync(const sync_track* t, const char* header_path, const char* source_path);
void end_save_sync(const char* header_path, const char* source_path);

// The enumerator's name, or "" for a value outside the four types.
const char* key_type_to_string(key_type type);
