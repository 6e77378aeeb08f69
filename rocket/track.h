// track: key-framed sync tracks and their evaluation.
//
// A track is an array of keys sorted by row. Each key pins a value to a
// whole row and names the curve that leads to the next key; between keys
// the value is read off that curve at a fractional row. The same records
// serve tracks read from files by the device and tables compiled into a
// program. Depends on the C standard library only.
#pragma once

// Every int is a valid key_type, so a damaged type in a hand-built table
// stays a value the evaluation can reject rather than undefined behaviour.
enum key_type : int
{
    KEY_STEP,       // hold until the next key
    KEY_LINEAR,     // straight line
    KEY_SMOOTH,     // smoothstep, flat at both ends
    KEY_RAMP,       // quadratic ease-in
    KEY_TYPE_COUNT
};

struct track_key
{
    int row;
    float value;
    key_type type;
};

// Keys are sorted by strictly increasing row; the last key's type is unused.
struct sync_track
{
    const char* name;
    track_key* keys;
    int num_keys;
};

// Index of the key at `row`, or the complement of its insertion index.
int sync_find_key(const sync_track* t, int row);

// Index of the last key at or before `row`, or -1 before the first key.
int key_idx_floor(const sync_track* t, int row);

// Segment interpolators: `k` must have a successor, which they also read.
double key_linear(const track_key* k, double row);
double key_smooth(const track_key* k, double row);
double key_ramp(const track_key* k, double row);

// The track's value at a fractional row; 0.0 for a track without keys.
double sync_get_val_ref(const sync_track& t, double row);
double sync_get_val_ptr(const sync_track* t, double row);
