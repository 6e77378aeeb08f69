// editor-open: the desktop's answer to whether a program edits live.
#include <cstdlib>

#include "rocket/sync-editor.h"
#include "rocket/track-editor.h"

namespace zarn
{

std::unique_ptr<TrackEditor> OpenTrackEditor(const SyncHooks& hooks)
{
    const char* value = getenv("ZARN_SYNC_EDITOR");
    if (!value || !*value)
        return nullptr;
    std::unique_ptr<SyncEditor> editor(new SyncEditor("sync", hooks));
    // Until the user has a project, the editor would show every track empty.
    editor->OfferProject(".");
    editor->Connect(EditorLink::AddressFromEnvironment());
    return editor;
}

} // namespace zarn
