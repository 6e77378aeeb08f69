// sync data declaration
#ifdef SYNC_PLAYER
#pragma once
#include "rocket/track.h"
extern const sync_track sky;
extern const sync_track face_x;
extern const sync_track face_size;
#endif
 // SYNC_PLAYER