// sync-editor: tracks that a sync editor can change while the program runs.
//
// The editing build keeps its tracks as editable copies in a sync device,
// looked up by name: each starts from its ".track" file in the working
// folder when that reads, else from the program's compiled-in keys; while
// linked, the editor's keys replace them. Once a frame, Update polls the
// editor link, applies the keys, seeks and pauses the editor sent (through
// RocketSync, so sound and picture stay together) and, while the music
// plays, tells the editor the row. WriteAll writes everything a player
// build needs. Depends on rocket/device, rocket/sync, rocket/editor-*,
// rocket/zarn-rocket.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "rocket/device.h"
#include "rocket/editor-link.h"
#include "rocket/track.h"

namespace zarn
{

class SyncEditor
{
public:
    static constexpr int maxKeysPerTrack = 4096;
    static constexpr int maxMessagesPerUpdate = 4096;

    explicit SyncEditor(const char* base = "sync");
    ~SyncEditor();
    SyncEditor(const SyncEditor&) = delete;
    SyncEditor& operator=(const SyncEditor&) = delete;

    // The editable copy of `compiled`, found by its name; made on the first
    // call (and asked for from the editor, whose keys replace it, on each
    // link).
    const sync_track& Track(const sync_track& compiled);
    // The editable track of that name, or null.
    const sync_track* Find(const char* name) const;
    size_t TrackCount() const { return device ? device->num_tracks : 0; }

    // Starts linking to the editor at `address` ("host:port").
    void Connect(const std::string& address);
    // Polls the link once; call after RocketSync::UpdateRow and before
    // reading the tracks, so what arrived shows in this frame.
    void Update();
    bool IsLinked() const { return link.IsLive(); }

    // Every track's ".track" file under `folder`, each written to a
    // temporary name and renamed; false (and a line saying why) at the first
    // failure.
    bool SaveTrackFiles(const std::string& folder);
    // The ".track" files, rocket_tracks.h and rocket_tracks.cpp, and
    // sync.rocket (the editor's XML project) under `folder`; one line tells
    // what was written where, or what failed. Files written before a
    // failure are complete; the failed one keeps its earlier content.
    bool WriteAll(const std::string& folder);

private:
    int AddTrack(const sync_track& compiled);
    void RequestTrack(size_t index);
    void Linked();
    void ApplyMessages();
    bool SetKey(size_t index, const track_key& key);
    void DeleteKey(size_t index, int row);
    void ReportRow();

    sync_device* device = nullptr;
    std::vector<int> capacity;  // key slots allocated per track
    std::vector<std::pair<const sync_track*, size_t>> byRecord;
    EditorLink link;
    int lastSentRow = -1;
    bool editorRowKnown = false;  // the editor has said its row since linking
    EditorLink::Clock::time_point openingEnds;
};

} // namespace zarn
