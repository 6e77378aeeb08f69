// device: a named set of sync tracks backed by track files.
//
// Asking for a track by a name the device does not hold yet makes the track
// and loads its keys from "<base>_<encoded name>.track"; saving writes every
// track back to its file. Loading opens and reads through a callback record
// that a host may replace (to read from an archive, say); saving always uses
// stdio, and makes missing folders on the way. Depends on rocket/track, the
// C standard library and the portability layer's files (source/port).
#pragma once

#include <cstddef>
#include <cstdio>

#include "rocket/track.h"

struct sync_io_cb
{
    void* (*open)(const char* path, const char* mode);
    size_t (*read)(void* destination, size_t size, size_t count, void* handle);
    int (*close)(void* handle);
};

struct sync_device
{
    char* base;             // path-encoded
    sync_track** tracks;    // in creation order
    size_t num_tracks;
    sync_io_cb io_cb;
};

// Null for a null or absolute base, or when memory runs out.
sync_device* sync_create_device(const char* base);
void sync_destroy_device(sync_device* d);
void sync_set_io_cb(sync_device* d, sync_io_cb* cb);

// The named track, read from its file when first asked for (a track with no
// readable file stays empty). Null only when memory runs out.
const sync_track* sync_get_track(sync_device* d, const char* name);

// Writes every track to its file; -1 at the first failure, else 0.
int sync_save_tracks(const sync_device* d);

// The module's own steps, open to tools and tests.
//
// path_encode and sync_track_path return a static 260-byte buffer that their
// next call overwrites: use or copy the result first.
int find_track(sync_device* d, const char* name);
int create_track(sync_device* d, const char* name);
bool valid_path_char(char ch);
const char* path_encode(const char* path);
const char* sync_track_path(const char* base, const char* name);
// Fills an empty track from its file. A file that is missing, short, or
// holds a negative count, an unknown key type or rows out of order is
// refused: the track stays empty and the result is -1.
int read_track_data(sync_device* d, sync_track* t);
// The same, telling a missing file (1, no keys) from a refused one (-1,
// with the reason in `why` when given); 0 when the keys were read.
int read_track_file(sync_device* d, sync_track* t, char* why, size_t why_size);
int create_leading_dirs(const char* path);
int save_track(const sync_track* t, const char* path);
// The track's bytes written to an open file; -1 when a write failed.
int write_track(const sync_track* t, FILE* file);
