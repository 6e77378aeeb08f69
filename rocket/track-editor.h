// track-editor: what the sync driver asks of a live editor, and how it gets
// one.
//
// The driver reads every track through the editor when there is one, lets
// it poll once a frame, and hands it the few things it may do to the
// program's timeline as hooks, so the editor never reaches the driver
// itself (as Rocket's player library takes pause, set-row and is-playing
// callbacks). Whether there is an editor is decided in one place:
// OpenTrackEditor, which the desktop build implements and the browser build
// answers with none. Depends on rocket/track.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "rocket/track.h"

namespace zarn
{

// An empty hook does nothing (or answers: not playing, row 0, no end).
struct SyncHooks
{
    std::function<void(bool paused)> pause;
    std::function<void(int row)> setRow;
    std::function<bool()> isPlaying;
    std::function<double()> row;
    // The last row the song can be moved to: -1 when none can, INT_MAX
    // when the song does not say how long it is.
    std::function<int()> lastRow;
};

class TrackEditor
{
public:
    virtual ~TrackEditor() = default;
    // The keys that play for `compiled` now; the first call for a track
    // makes it known to the editor.
    virtual const sync_track& Track(const sync_track& compiled) = 0;
    // Once a frame, after the row is known and before tracks are read.
    virtual void Update() = 0;
    virtual bool IsLinked() const = 0;
    // Everything a player build needs, written under `folder` as one set.
    virtual bool WriteAll(const std::string& folder) = 0;
};

// The editor the environment variable ZARN_SYNC_EDITOR asks for ("host:port",
// or "1" for localhost:1338), starting to link; null when it is unset or
// empty, or when this platform has no editor link.
std::unique_ptr<TrackEditor> OpenTrackEditor(const SyncHooks& hooks);

} // namespace zarn
