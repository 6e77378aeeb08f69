// editor-project: sync tracks written as a sync editor's XML project file.
//
// The file is <sync rows="N"><tracks><track name="..."><key row="R"
// value="V" interpolation="I"/>...</track>...</tracks></sync>, one element
// per line, so an editor can open the keys a program holds. Depends on
// rocket/track and the C standard library.
#pragma once

#include <cstddef>
#include <cstdio>

#include "rocket/track.h"

// Rows an editor shows at least; more when a key lies further on.
const int editor_project_min_rows = 10000;

// Writes the tracks to `path` (replacing it); 0, or -1 when the file could
// not be written completely.
int save_editor_project(const sync_track* const* tracks, size_t count, const char* path);
// The same text written to an open file; -1 when a write failed.
int write_editor_project(const sync_track* const* tracks, size_t count, FILE* f);
