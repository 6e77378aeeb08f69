// sync-editor: editable tracks, the editor's commands, and the writer of a
// player build's files.
//
// Key arrays grow by doubling up to a cap, so a flood of keys costs bounded
// memory; a key beyond the cap ends the link instead of growing. What the
// user already had (a track file, a compiled-in table) is never cut to the
// cap. A seek past the song's end stops at its last row, since the music
// could not go there and would complain at every attempt. Depends on
// rocket/device, rocket/sync, rocket/editor-* and source/port's files.
#include "rocket/sync-editor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "port/port-files.h"
#include "rocket/editor-project.h"
#include "rocket/sync.h"

namespace zarn
{

namespace
{

// How long a new link waits for the editor's row before reporting its own.
const std::chrono::seconds openingWait(1);
const char headerName[] = "rocket_tracks.h";
const char sourceName[] = "rocket_tracks.cpp";
const char projectName[] = "sync.rocket";

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder == ".")
        return name;
    return folder + "/" + name;
}

std::string WorkingFolder(const std::string& folder)
{
    if (folder.empty() || folder == ".")
        return port::CurrentFolder();
    return folder;
}

// Copies all of a compiled-in table; false when memory runs out.
bool CopyKeys(sync_track* t, const sync_track& compiled)
{
    int n = compiled.num_keys > 0 && compiled.keys ? compiled.num_keys : 0;
    if (n == 0)
        return true;
    t->keys = (track_key*)malloc((size_t)n * sizeof(track_key));
    if (!t->keys)
        return false;
    memcpy(t->keys, compiled.keys, (size_t)n * sizeof(track_key));
    t->num_keys = n;
    return true;
}

} // namespace

SyncEditor::SyncEditor(const char* base, SyncHooks hooks) : hooks(std::move(hooks))
{
    device = sync_create_device(base);
}

SyncEditor::~SyncEditor()
{
    sync_destroy_device(device);
}

const sync_track& SyncEditor::Track(const sync_track& compiled)
{
    for (const auto& entry : byRecord)
    {
        if (entry.first == &compiled)
            return *device->tracks[entry.second];
    }
    int index = device ? find_track(device, compiled.name) : -1;
    if (index < 0)
        index = AddTrack(compiled);
    if (index < 0)
        return compiled;  // out of memory: the compiled keys still play
    byRecord.emplace_back(&compiled, (size_t)index);
    return *device->tracks[index];
}

const sync_track* SyncEditor::Find(const char* name) const
{
    int index = device ? find_track(device, name) : -1;
    return index < 0 ? nullptr : device->tracks[index];
}

int SyncEditor::AddTrack(const sync_track& compiled)
{
    if (!device)
        return -1;
    int index = create_track(device, compiled.name);
    if (index < 0)
        return -1;
    capacity.resize(device->num_tracks, 0);
    limit.resize(device->num_tracks, maxKeysPerTrack);
    unreadable.resize(device->num_tracks);
    sync_track* t = device->tracks[index];
    // Out of memory, the track stays empty and the link can still fill it.
    if (!LoadTrackFile((size_t)index))
        CopyKeys(t, compiled);
    capacity[index] = t->num_keys;
    limit[index] = std::max(maxKeysPerTrack, t->num_keys);
    if (link.IsLive())
        RequestTrack((size_t)index);
    return index;
}

// A track file in the working folder wins over the compiled-in keys; one
// that is there but cannot be read is named, and kept from being
// overwritten. True when the keys came from the file.
bool SyncEditor::LoadTrackFile(size_t index)
{
    sync_track* t = device->tracks[index];
    char why[160];
    int result = read_track_file(device, t, why, sizeof(why));
    if (result >= 0)
        return result == 0;
    std::string path = sync_track_path(device->base, t->name);
    unreadable[index] = IdentifyFile(path);
    printf("Sync editor: could not use %s (%s); track '%s' starts from the program's keys, and a save sets the "
           "file aside under a new name\n",
           path.c_str(), why, t->name);
    fflush(stdout);
    return false;
}

// The editor answers with every key it holds for the track, so the keys
// held here make way for them; otherwise keys deleted in the editor while
// the link was down would come back, and each relink would add to the track.
void SyncEditor::RequestTrack(size_t index)
{
    sync_track* t = device->tracks[index];
    size_t length = strlen(t->name);
    std::vector<uint8_t> message(5 + length);
    write_get_track(message.data(), t->name, (uint32_t)length);
    if (link.Send(message.data(), message.size()))
        t->num_keys = 0;
}

void SyncEditor::Connect(const std::string& address)
{
    link.Start(address);
    lastSentRow = -1;
}

void SyncEditor::Update()
{
    link.Poll();
    if (link.JustLinked())
        Linked();
    if (link.IsLive())
        ApplyMessages();
    if (link.IsLive())
        ReportRow();
    link.Flush();
}

void SyncEditor::Linked()
{
    lastSentRow = -1;
    editorRowKnown = false;
    openingEnds = EditorLink::Clock::now() + openingWait;
    // Before the requests, which empty the tracks until the editor answers.
    WriteMissingProject();
    for (size_t i = 0; i < TrackCount(); ++i)
        RequestTrack(i);
}

// A project the user already has is theirs, whatever it holds (or points
// to); only a name nothing holds gets one.
void SyncEditor::WriteMissingProject()
{
    if (projectFolder.empty() || !device)
        return;
    std::string path = Join(projectFolder, projectName);
    port::PathInfo there;
    if (!port::LookAt(path, &there) || there.kind != port::PathKind::None)
        return;
    const sync_track* const* tracks = device->tracks;
    size_t count = device->num_tracks;
    FileSet set;
    set.Add(path, [=](FILE* f) { return write_editor_project(tracks, count, f) == 0; });
    if (!WriteSet(set))
        return;
    printf("Sync editor: wrote %s in %s from the program's %zu tracks; open it in the editor to edit them\n",
           projectName, WorkingFolder(projectFolder).c_str(), count);
    fflush(stdout);
}

int SyncEditor::SongLastRow() const
{
    return hooks.lastRow ? hooks.lastRow() : INT_MAX;
}

void SyncEditor::ApplyMessages()
{
    size_t offset = 0;
    saveRequested = false;
    for (int n = 0; n < maxMessagesPerUpdate && link.IsLive(); ++n)
    {
        const std::vector<uint8_t>& inbox = link.Inbox();
        editor_command c;
        size_t used = 0;
        char error[128];
        editor_parse_result r = parse_editor_message(inbox.data() + offset, inbox.size() - offset, TrackCount(),
                                                     &c, &used, error, sizeof(error));
        if (r == EDITOR_NEED_MORE)
        {
            link.InboxSettled();
            break;
        }
        if (r == EDITOR_MALFORMED)
        {
            link.Drop(std::string("malformed message: ") + error);
            break;
        }
        offset += used;
        std::string fault;
        if (!Apply(c, &fault))
        {
            link.Drop(fault);
            break;
        }
    }
    link.Consume(offset);
    // Each save writes every track, and a later one in the same frame
    // would write the same bytes again.
    if (saveRequested)
        SaveTrackFiles(".");
}

// One command; false, with the reason, when the link must end.
bool SyncEditor::Apply(const editor_command& c, std::string* fault)
{
    switch (c.type)
    {
    case EDITOR_SET_KEY:
        if (SetKey(c.track, {(int)c.row, c.value, (key_type)c.interpolation}))
            return true;
        {
            const sync_track* t = device->tracks[c.track];
            char text[128];
            if (t->num_keys >= limit[c.track])
                snprintf(text, sizeof(text), "track '%s' is full (%d keys)", t->name, limit[c.track]);
            else
                snprintf(text, sizeof(text), "out of memory for the keys of track '%s'", t->name);
            *fault = text;
        }
        return false;
    case EDITOR_DELETE_KEY:
        DeleteKey(c.track, (int)c.row);
        return true;
    case EDITOR_SET_ROW:
        Seek((int)c.row);
        editorRowKnown = true;
        return true;
    case EDITOR_PAUSE:
        if (hooks.pause)
            hooks.pause(c.paused);
        return true;
    case EDITOR_SAVE_TRACKS:
        saveRequested = true;
        return true;
    default:
        return true;
    }
}

bool SyncEditor::SetKey(size_t index, const track_key& key)
{
    sync_track* t = device->tracks[index];
    int at = sync_find_key(t, key.row);
    if (at >= 0)
    {
        t->keys[at] = key;
        return true;
    }
    at = ~at;
    if (t->num_keys >= limit[index])
        return false;
    if (t->num_keys == capacity[index])
    {
        int grown = capacity[index] < 16 ? 16 : (capacity[index] > limit[index] / 2 ? limit[index] : capacity[index] * 2);
        track_key* keys = (track_key*)realloc(t->keys, (size_t)grown * sizeof(track_key));
        if (!keys)
            return false;
        t->keys = keys;
        capacity[index] = grown;
    }
    memmove(t->keys + at + 1, t->keys + at, (size_t)(t->num_keys - at) * sizeof(track_key));
    t->keys[at] = key;
    ++t->num_keys;
    return true;
}

void SyncEditor::DeleteKey(size_t index, int row)
{
    sync_track* t = device->tracks[index];
    int at = sync_find_key(t, row);
    if (at < 0)
        return;
    memmove(t->keys + at, t->keys + at + 1, (size_t)(t->num_keys - at - 1) * sizeof(track_key));
    --t->num_keys;
}

// The editor's row, or the song's last one when the row lies past its end
// (said once). lastSentRow keeps the editor's row, so a row reported later
// is the one the program really stands at.
void SyncEditor::Seek(int row)
{
    int last = SongLastRow();
    lastSentRow = row;
    if (row <= last)
    {
        if (hooks.setRow)
            hooks.setRow(row);
        return;
    }
    if (!reportedSongEnd)
    {
        if (last >= 0)
            printf("Sync editor: row %d is past the end of the song; seeks past row %d stop there\n", row, last);
        else
            printf("Sync editor: the song cannot be moved (to row %d or any other)\n", row);
        fflush(stdout);
        reportedSongEnd = true;
    }
    if (last >= 0 && hooks.setRow)
        hooks.setRow(last);
}

// As Rocket's own client does, the row goes to the editor only while the
// music plays: paused, the program stands where the editor put it. Just
// after linking it waits for the row the editor sends on accepting, so the
// two never start from different rows.
void SyncEditor::ReportRow()
{
    if (!hooks.isPlaying || !hooks.isPlaying())
        return;
    if (!editorRowKnown && EditorLink::Clock::now() < openingEnds)
        return;
    // Rows come back from the music clock through a float of seconds; the
    // small allowance keeps a seek to row 100 from reading as 99.99999.
    double row = floor((hooks.row ? hooks.row() : 0.0) + 1e-3);
    int now = row < 0.0 ? 0 : (row > (double)editor_max_row ? (int)editor_max_row : (int)row);
    if (now == lastSentRow)
        return;
    uint8_t message[5];
    link.Send(message, write_set_row(message, (uint32_t)now));
    lastSentRow = now;
}

void SyncEditor::AddTrackFiles(FileSet& set, const std::string& folder)
{
    for (size_t i = 0; i < TrackCount(); ++i)
    {
        const sync_track* t = device->tracks[i];
        set.Add(Join(folder, sync_track_path(device->base, t->name)),
                [t](FILE* f) { return write_track(t, f) == 0; }, unreadable[i]);
    }
}

// Writes the set and says what it did to the user's files.
bool SyncEditor::WriteSet(FileSet& set)
{
    bool ok = set.Write();
    for (const auto& aside : set.SetAside())
        printf("Sync editor: kept the unreadable %s as %s\n", aside.first.c_str(), aside.second.c_str());
    if (!ok)
    {
        if (set.Replaced() == 0)
            printf("Sync editor: could not write %s (%s); no file was changed\n", set.FailedPath().c_str(),
                   set.Why().c_str());
        else
            printf("Sync editor: could not write %s (%s); %zu files before it were already replaced\n",
                   set.FailedPath().c_str(), set.Why().c_str(), set.Replaced());
    }
    fflush(stdout);
    return ok;
}

bool SyncEditor::SaveTrackFiles(const std::string& folder)
{
    if (!device)
        return false;
    FileSet set;
    AddTrackFiles(set, folder);
    return WriteSet(set);
}

bool SyncEditor::WriteAll(const std::string& folder)
{
    if (!device)
        return false;
    FileSet set;
    AddTrackFiles(set, folder);
    const sync_track* const* tracks = device->tracks;
    size_t count = device->num_tracks;
    set.Add(Join(folder, headerName), [=](FILE* f) { return write_sync_header(f, tracks, count); });
    set.Add(Join(folder, sourceName), [=](FILE* f) { return write_sync_source(f, tracks, count); });
    set.Add(Join(folder, projectName), [=](FILE* f) { return write_editor_project(tracks, count, f) == 0; });
    if (!WriteSet(set))
        return false;

    printf("Sync editor: wrote %zu track files (%s_*.track), %s, %s and %s in %s\n", device->num_tracks,
           device->base, headerName, sourceName, projectName, WorkingFolder(folder).c_str());
    fflush(stdout);
    return true;
}

} // namespace zarn
