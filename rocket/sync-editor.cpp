// sync-editor: editable tracks, the editor's commands, and the writer of a
// player build's files.
//
// Key arrays grow by doubling up to a fixed cap, so a flood of keys costs
// bounded memory; a key beyond the cap ends the link instead of growing.
// Every file is written beside its final name and renamed over it, so an
// interrupted write never leaves half a file. Depends on rocket/device,
// rocket/sync, rocket/editor-*, rocket/zarn-rocket and POSIX rename.
#include "rocket/sync-editor.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "rocket/editor-messages.h"
#include "rocket/editor-project.h"
#include "rocket/sync.h"
#include "rocket/zarn-rocket.h"

namespace zarn
{

namespace
{

// How long a new link waits for the editor's row before reporting its own.
const std::chrono::seconds openingWait(1);
const char headerName[] = "rocket_tracks.h";
const char sourceName[] = "rocket_tracks.cpp";
const char projectName[] = "sync.rocket";
const char exportEnd[] = "#endif\n // SYNC_PLAYER";

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder == ".")
        return name;
    return folder + "/" + name;
}

std::string TempName(const std::string& path)
{
    return path + ".tmp";
}

bool EndsWith(const std::string& path, const char* ending)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    size_t n = strlen(ending);
    std::string tail(n, '\0');
    bool ok = fseek(f, -(long)n, SEEK_END) == 0 && fread(&tail[0], 1, n, f) == n && tail == ending;
    fclose(f);
    return ok;
}

// Renames `temp` over `path`; on failure the temporary file goes and the
// reason is kept in `why`.
bool Commit(const std::string& temp, const std::string& path, std::string* why)
{
    if (rename(temp.c_str(), path.c_str()) == 0)
        return true;
    *why = strerror(errno);
    unlink(temp.c_str());
    return false;
}

void ReportWriteFailure(const std::string& path, const std::string& why)
{
    printf("Sync editor: could not write %s (%s); earlier files left whole\n", path.c_str(), why.c_str());
    fflush(stdout);
}

std::string WhyNot()
{
    return errno ? strerror(errno) : "incomplete write";
}

} // namespace

SyncEditor::SyncEditor(const char* base)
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
    sync_track* t = device->tracks[index];
    // A track file in the working folder wins; a missing or damaged one
    // leaves the compiled keys in charge.
    if (read_track_data(device, t) != 0 || t->num_keys > maxKeysPerTrack)
    {
        free(t->keys);
        t->keys = nullptr;
        t->num_keys = 0;
        int n = compiled.num_keys > 0 ? compiled.num_keys : 0;
        if (n > maxKeysPerTrack)
            n = maxKeysPerTrack;
        if (n > 0)
        {
            t->keys = (track_key*)malloc((size_t)n * sizeof(track_key));
            if (t->keys)
            {
                memcpy(t->keys, compiled.keys, (size_t)n * sizeof(track_key));
                t->num_keys = n;
            }
        }
    }
    capacity.resize(device->num_tracks, 0);
    capacity[index] = t->num_keys;
    if (link.IsLive())
        RequestTrack((size_t)index);
    return index;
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
    for (size_t i = 0; i < TrackCount(); ++i)
        RequestTrack(i);
}

void SyncEditor::ApplyMessages()
{
    size_t offset = 0;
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
            return;
        }
        offset += used;
        switch (c.type)
        {
        case EDITOR_SET_KEY:
            if (!SetKey(c.track, {(int)c.row, c.value, (key_type)c.interpolation}))
            {
                snprintf(error, sizeof(error), "track '%s' is full (%d keys)", device->tracks[c.track]->name,
                         maxKeysPerTrack);
                link.Drop(error);
                return;
            }
            break;
        case EDITOR_DELETE_KEY:
            DeleteKey(c.track, (int)c.row);
            break;
        case EDITOR_SET_ROW:
            RocketSync::SetRow((int)c.row);
            lastSentRow = (int)c.row;
            editorRowKnown = true;
            break;
        case EDITOR_PAUSE:
            RocketSync::GetSingleton().Pause(c.paused);
            break;
        case EDITOR_SAVE_TRACKS:
            SaveTrackFiles(".");
            break;
        default:
            break;
        }
    }
    link.Consume(offset);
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
    if (t->num_keys >= maxKeysPerTrack)
        return false;
    if (t->num_keys == capacity[index])
    {
        int grown = capacity[index] < 16 ? 16 : capacity[index] * 2;
        if (grown > maxKeysPerTrack)
            grown = maxKeysPerTrack;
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

// As Rocket's own client does, the row goes to the editor only while the
// music plays: paused, the program stands where the editor put it. Just
// after linking it waits for the row the editor sends on accepting, so the
// two never start from different rows.
void SyncEditor::ReportRow()
{
    if (RocketSync::GetSingleton().GetState() != SyncPlay)
        return;
    if (!editorRowKnown && EditorLink::Clock::now() < openingEnds)
        return;
    // Rows come back from the music clock through a float of seconds; the
    // small allowance keeps a seek to row 100 from reading as 99.99999.
    double row = floor(RocketSync::GetRow() + 1e-3);
    int now = row < 0.0 ? 0 : (row > (double)editor_max_row ? (int)editor_max_row : (int)row);
    if (now == lastSentRow)
        return;
    uint8_t message[5];
    link.Send(message, write_set_row(message, (uint32_t)now));
    lastSentRow = now;
}

bool SyncEditor::SaveTrackFiles(const std::string& folder)
{
    for (size_t i = 0; device && i < device->num_tracks; ++i)
    {
        const sync_track* t = device->tracks[i];
        std::string path = Join(folder, sync_track_path(device->base, t->name));
        std::string temp = TempName(path);
        errno = 0;
        std::string why;
        if (save_track(t, temp.c_str()) != 0)
        {
            why = WhyNot();
            unlink(temp.c_str());
            ReportWriteFailure(path, why);
            return false;
        }
        if (!Commit(temp, path, &why))
        {
            ReportWriteFailure(path, why);
            return false;
        }
    }
    return true;
}

bool SyncEditor::WriteAll(const std::string& folder)
{
    if (!device)
        return false;
    if (!SaveTrackFiles(folder))
        return false;

    std::string header = Join(folder, headerName), source = Join(folder, sourceName);
    std::string headerTemp = TempName(header), sourceTemp = TempName(source);
    errno = 0;
    start_save_sync(headerTemp.c_str(), sourceTemp.c_str());
    for (size_t i = 0; i < device->num_tracks; ++i)
        save_sync(device->tracks[i], headerTemp.c_str(), sourceTemp.c_str());
    end_save_sync(headerTemp.c_str(), sourceTemp.c_str());
    // The export reports no result; a file that does not end with its
    // closing line was not written completely.
    std::string why;
    bool headerOk = EndsWith(headerTemp, exportEnd);
    bool sourceOk = headerOk && EndsWith(sourceTemp, exportEnd);
    if (!headerOk || !sourceOk)
    {
        why = WhyNot();
        unlink(headerTemp.c_str());
        unlink(sourceTemp.c_str());
        ReportWriteFailure(headerOk ? source : header, why);
        return false;
    }
    if (!Commit(headerTemp, header, &why))
    {
        unlink(sourceTemp.c_str());
        ReportWriteFailure(header, why);
        return false;
    }
    if (!Commit(sourceTemp, source, &why))
    {
        ReportWriteFailure(source, why);
        return false;
    }

    std::string project = Join(folder, projectName);
    std::string projectTemp = TempName(project);
    errno = 0;
    if (save_editor_project(device->tracks, device->num_tracks, projectTemp.c_str()) != 0)
    {
        why = WhyNot();
        unlink(projectTemp.c_str());
        ReportWriteFailure(project, why);
        return false;
    }
    if (!Commit(projectTemp, project, &why))
    {
        ReportWriteFailure(project, why);
        return false;
    }

    char cwd[4096];
    std::string where = folder.empty() || folder == "." ? (getcwd(cwd, sizeof(cwd)) ? cwd : ".") : folder;
    printf("Sync editor: wrote %zu track files (%s_*.track), %s, %s and %s in %s\n", device->num_tracks,
           device->base, headerName, sourceName, projectName, where.c_str());
    fflush(stdout);
    return true;
}

} // namespace zarn
