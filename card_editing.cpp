// The card's editing build: the tracks by name in a SyncEditor, the editor
// link polled from the update path, and key 2 writing the track files, the
// compiled-in tables and the editor project into the working folder.
// Depends on rocket/sync-editor and the card's compiled-in tracks.
#include "card_editing.h"

#include "rocket/sync-editor.h"
#include "rocket_tracks.h"
#include "zarn-main.h"

using namespace zarn;

namespace
{

SyncEditor* editor = nullptr;

// The order the editor learns the tracks in, which gives their indices.
const sync_track* const cardTracks[] = {
    &faceX,    &faceY,    &faceScale,      &faceRotation, &faceZeta, &presentX,   &presentY, &presentZ,
    &presentScale, &presentVisible, &scrollX, &scrollY, &scrollSize, &greetX, &greetY, &greetSize,
};

} // namespace

void CardEditingInit()
{
    if (!editor)
        editor = new SyncEditor("sync");
    for (const sync_track* t : cardTracks)
        editor->Track(*t);
    editor->Connect(EditorLink::AddressFromEnvironment());
}

void CardEditingUpdate()
{
    if (!editor)
        return;
    editor->Update();
    if (GetController(0).ButtonPress(Button2))
        editor->WriteAll(".");
}

const sync_track& CardTrack(const sync_track& track)
{
    return editor ? editor->Track(track) : track;
}
