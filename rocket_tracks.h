// rocket_tracks: the card's animation, sixteen tracks built into the program.
//
// Their rows assume the song's tempo: 140 beats a minute, four rows to a
// beat. Depends on rocket/track.
#pragma once

#include "rocket/track.h"

extern const sync_track faceX;
extern const sync_track faceY;
extern const sync_track faceScale;
extern const sync_track faceRotation;
extern const sync_track faceZeta;
extern const sync_track presentX;
extern const sync_track presentY;
extern const sync_track presentZ;
extern const sync_track presentScale;
extern const sync_track presentVisible;
extern const sync_track scrollX;
extern const sync_track scrollY;
extern const sync_track scrollSize;
extern const sync_track greetX;
extern const sync_track greetY;
extern const sync_track greetSize;
