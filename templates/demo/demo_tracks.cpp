// sync data implementation
#ifdef SYNC_PLAYER
#include "rocket/track.h"
// Holds the demo's sync data as compiled-in key lists, built only when SYNC_PLAYER is defined.
// Each track pairs a static key array, ordered by row, with a name and a key count; update()
// samples the tracks by row and draw() uses the values. A key's type shapes the stretch up to the
// next key, so between rows 0 and 16 the sky falls evenly from 0.55 to 0.15, giving 0.35 at row 8.
static track_key sky_keys[] = {{ 0, 0.550000, KEY_LINEAR}, { 16, 0.150000, KEY_LINEAR}, { 32, 0.550000, KEY_LINEAR}, { 48, 0.150000, KEY_LINEAR}, { 64, 0.550000, KEY_LINEAR}, { 80, 0.150000, KEY_LINEAR}, { 96, 0.550000, KEY_LINEAR}, { 112, 0.150000, KEY_LINEAR}, { 128, 0.550000, KEY_LINEAR}, };
// The count must equal the array's length, here nine keys from row 0 to 128 in steps of 16.
extern const sync_track sky = { "sky", sky_keys,9};
static track_key face_x_keys[] = {{ 0, -200.000000, KEY_SMOOTH}, { 32, 200.000000, KEY_SMOOTH}, { 64, -200.000000, KEY_SMOOTH}, { 96, 200.000000, KEY_SMOOTH}, { 128, 0.000000, KEY_STEP}, };
// A const at namespace scope is otherwise local to its file; extern lets main.cpp link to it.
extern const sync_track face_x = { "face:x", face_x_keys,5};
static track_key face_size_keys[] = {{ 0, 1.600000, KEY_LINEAR}, { 4, 1.000000, KEY_RAMP}, { 8, 1.600000, KEY_LINEAR}, { 12, 1.000000, KEY_RAMP}, { 16, 1.600000, KEY_LINEAR}, { 20, 1.000000, KEY_RAMP}, { 24, 1.600000, KEY_LINEAR}, { 28, 1.000000, KEY_RAMP}, { 32, 1.600000, KEY_LINEAR}, { 36, 1.000000, KEY_RAMP}, { 40, 1.600000, KEY_LINEAR}, { 44, 1.000000, KEY_RAMP}, { 48, 1.600000, KEY_LINEAR}, { 52, 1.000000, KEY_RAMP}, { 56, 1.600000, KEY_LINEAR}, { 60, 1.000000, KEY_RAMP}, { 64, 1.600000, KEY_LINEAR}, { 68, 1.000000, KEY_RAMP}, { 72, 1.600000, KEY_LINEAR}, { 76, 1.000000, KEY_RAMP}, { 80, 1.600000, KEY_LINEAR}, { 84, 1.000000, KEY_RAMP}, { 88, 1.600000, KEY_LINEAR}, { 92, 1.000000, KEY_RAMP}, { 96, 1.600000, KEY_LINEAR}, { 100, 1.000000, KEY_RAMP}, { 104, 1.600000, KEY_LINEAR}, { 108, 1.000000, KEY_RAMP}, { 112, 1.600000, KEY_LINEAR}, { 116, 1.000000, KEY_RAMP}, { 120, 1.600000, KEY_LINEAR}, { 124, 1.000000, KEY_RAMP}, { 128, 1.600000, KEY_LINEAR}, };
extern const sync_track face_size = { "face:size", face_size_keys,33};
#endif
 // SYNC_PLAYER
