// sync-editor: tracks that a sync editor can change while the program runs.
//
// A program editing live keeps its tracks as editable copies in a sync device,
// looked up by name: each starts from its ".track" file in the working
// folder when that reads, else from the program's compiled-in keys; while
// linked, the editor's keys replace them. Once a frame, Update polls the
// editor link, applies the keys, seeks and pauses the editor sent (through
// the hooks the driver gave, so sound and picture stay together) and, while
// the music plays, tells the editor the row; however many saves arrive in
// one frame, the files are written once. WriteAll writes everything a
// player build needs. Depends on rocket/device, rocket/sync,
// rocket/editor-* and rocket/track-editor.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "rocket/device.h"
#include "rocket/editor-files.h"
#include "rocket/editor-link.h"
#include "rocket/editor-messages.h"
#include "rocket/track.h"
#include "rocket/track-editor.h"

namespace zarn
{

class SyncEditor : public TrackEditor
{
public:
    // Keys the editor may bring a track to; a track file or compiled-in
    // table that holds more keeps them all.
    static constexpr int maxKeysPerTrack = 65536;
    static constexpr int maxMessagesPerUpdate = 4096;

    explicit SyncEditor(const char* base = "sync", SyncHooks hooks = SyncHooks());
    ~SyncEditor() override;
    SyncEditor(const SyncEditor&) = delete;
    SyncEditor& operator=(const SyncEditor&) = delete;

    // The editable copy of `compiled`, found by its name; made on the first
    // call (and asked for from the editor, whose keys replace it, on each
    // link).
    const sync_track& Track(const sync_track& compiled) override;
    // The editable track of that name, or null.
    const sync_track* Find(const char* name) const;
    size_t TrackCount() const { return device ? device->num_tracks : 0; }

    // Starts linking to the editor at `address` ("host:port").
    void Connect(const std::string& address);
    // Polls the link once; call after RocketSync::UpdateRow and before
    // reading the tracks, so what arrived shows in this frame.
    void Update() override;
    bool IsLinked() const override { return link.IsLive(); }
    // When a link comes up and `folder` holds no sync.rocket, writes one
    // from the keys the tracks have then, and says to open it in the editor.
    void OfferProject(const std::string& folder) { projectFolder = folder; }

    // Every track's ".track" file under `folder`, written as one set (see
    // editor-files): on failure a line says why and no earlier file has
    // changed. A track file that could not be read at the start is set
    // aside under a new name, with a line, rather than overwritten.
    bool SaveTrackFiles(const std::string& folder);
    // The ".track" files, rocket_tracks.h and rocket_tracks.cpp, and
    // sync.rocket (the editor's XML project) under `folder`, all as one set;
    // one line tells what was written where, or what failed.
    bool WriteAll(const std::string& folder) override;

private:
    int AddTrack(const sync_track& compiled);
    bool LoadTrackFile(size_t index);
    void RequestTrack(size_t index);
    void Linked();
    void WriteMissingProject();
    int SongLastRow() const;
    void ApplyMessages();
    bool Apply(const editor_command& c, std::string* fault);
    bool SetKey(size_t index, const track_key& key);
    void DeleteKey(size_t index, int row);
    void Seek(int row);
    void ReportRow();
    void AddTrackFiles(FileSet& set, const std::string& folder);
    bool WriteSet(FileSet& set);

    SyncHooks hooks;
    std::string projectFolder;  // where a missing project is written; empty: never
    sync_device* device = nullptr;
    std::vector<int> capacity;  // key slots allocated per track
    std::vector<int> limit;     // keys each track may reach
    std::vector<FileIdentity> unreadable;  // track files to keep, not overwrite
    std::vector<std::pair<const sync_track*, size_t>> byRecord;
    EditorLink link;
    int lastSentRow = -1;
    bool editorRowKnown = false;  // the editor has said its row since linking
    EditorLink::Clock::time_point openingEnds;
    bool saveRequested = false;
    bool reportedSongEnd = false;
};

} // namespace zarn
