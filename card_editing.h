// The card's editing build: its sixteen tracks become editable copies that
// a sync editor changes live, and key 2 writes them out for the player
// build. Only the card-edit program compiles this in.
#pragma once

#include "rocket/track.h"

// After RocketSync::InitRocket: makes the editable tracks and starts the
// link to the editor named by ZARN_SYNC_EDITOR (default localhost:1338).
void CardEditingInit();
// After RocketSync::UpdateRow: polls the editor and handles key 2.
void CardEditingUpdate();
// The editable copy the card reads instead of the compiled-in `track`.
const sync_track& CardTrack(const sync_track& track);
