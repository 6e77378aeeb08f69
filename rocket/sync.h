// sync: writes sync tracks as C++ source that compiles back into tables.
//
// The output is a header of extern declarations and a source with each
// track's keys and record, so a finished program carries its tracks as
// constant data; both files only take effect where SYNC_PLAYER is defined.
// start_save_sync starts both files afresh, save_sync appends one track to
// each and end_save_sync closes their SYNC_PLAYER blocks; each call opens
// and closes the files by path. write_sync_header and write_sync_source
// give the same text for a whole set of tracks in files the caller opened.
// Depends on rocket/track and the C standard library.
#pragma once

#include <cstddef>
#include <cstdio>

#include "rocket/track.h"

void start_save_sync(const char* header_path, const char* source_path);
void save_sync(const sync_track* t, const char* header_path, const char* source_path);
void end_save_sync(const char* header_path, const char* source_path);

// Both files' whole text for `count` tracks; false when a write failed.
bool write_sync_header(FILE* header, const sync_track* const* tracks, size_t count);
bool write_sync_source(FILE* source, const sync_track* const* tracks, size_t count);

// The enumerator's name, or "" for a value outside the four types.
const char* key_type_to_string(key_type type);
