// The browser has no editor link: a page cannot open a TCP socket, so every
// program there plays its compiled-in tracks.
#include "rocket/track-editor.h"

namespace zarn
{

std::unique_ptr<TrackEditor> OpenTrackEditor(const SyncHooks&)
{
    return nullptr;
}

} // namespace zarn
