// zarn-rocket: the sync driver.
//
// The row is the music's position in seconds times bpm / 60 times rows per
// beat, read from the sound on every update. Before InitRocket has bound a
// song there is no position to read or move, so the operations that need
// one return without doing anything. The editor, when the environment asks
// for one, is opened by the first InitRocket and lives until Disconnect.
// Depends on zarn-sound, zarn-assert, pc-music (the song's length),
// rocket/track, rocket/device and rocket/track-editor.
#include "rocket/zarn-rocket.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "pc/pc-music.h"
#include "zarn-assert.h"

namespace zarn
{

namespace
{

RocketSync* instance = nullptr;

// The double at the current row; rows follow the last UpdateRow or SetRow.
double ValueNow(ROCKET_TRACK track)
{
    return sync_get_val_ref(RocketSync::Track(track), RocketSync::GetSingleton().row);
}

// The last row the song can be moved to: -1 when no row can, INT_MAX when
// the music does not say how long it is. A row that starts in the song's
// last millisecond counts as past it.
int SongLastRow()
{
    RocketSync& sync = RocketSync::GetSingleton();
    MusicPC* song = dynamic_cast<MusicPC*>(sync.music);
    if (!song || sync.rowRate <= 0.0)
        return INT_MAX;
    double rows = floor(((double)song->GetSeekableSeconds() - 1e-3) * sync.rowRate);
    return rows < 0.0 ? -1 : (rows >= (double)INT_MAX ? INT_MAX : (int)rows);
}

} // namespace

RocketSync& RocketSync::GetSingleton()
{
    if (!instance)
        instance = new RocketSync();
    return *instance;
}

bool RocketSync::InitRocket(Sound* soundFile, float bpm, int rowsPerBeat)
{
    if (!soundFile)
    {
        perror("No sound file give to RocketSync\n");
        return false;
    }
    sync_device* device = sync_create_device("sync");
    RocketSync& sync = GetSingleton();
    // A second binding replaces the first, device included.
    sync_destroy_device(sync.rocket_device);
    sync.rocket_device = device;
    sync.music = soundFile;
    sync.bpm = (double)bpm;
    sync.rowsPerBeat = rowsPerBeat;
    sync.rowRate = (double)rowsPerBeat * ((double)bpm / 60.0);
    if (!sync.editor)
        sync.editor = OpenTrackEditor(EditorHooks()).release();
    return true;
}

void RocketSync::StartSync()
{
    ZARN_ASSERT_AT(138, instance != nullptr, "No RocketSync instance");
    if (instance)
        instance->Play();
}

void RocketSync::UpdateRow()
{
    RocketSync& sync = GetSingleton();
    if (!sync.music)
        return;
    sync.musicElapsedSeconds = sync.music->GetElapsedSeconds();
    sync.row = sync.rowRate * (double)sync.musicElapsedSeconds;
    // After the row, so a seek the editor sent shows in this frame.
    if (sync.editor)
        sync.editor->Update();
}

void RocketSync::SetRow(int row)
{
    RocketSync& sync = GetSingleton();
    if (!sync.music || sync.rowRate == 0.0)
        return;
    sync.row = (double)row;
    sync.music->SetElapsedSeconds((float)(sync.row / sync.rowRate));
}

double RocketSync::GetRow()
{
    return GetSingleton().row;
}

int RocketSync::GetRowInt()
{
    return (int)ceil(GetSingleton().row);
}

float RocketSync::GetTime()
{
    return GetSingleton().musicElapsedSeconds;
}

sync_device* RocketSync::GetDevice()
{
    return GetSingleton().rocket_device;
}

void RocketSync::Disconnect()
{
    if (!instance)
        return;
    sync_destroy_device(instance->rocket_device);
    delete instance->editor;
    delete instance;
    instance = nullptr;
}

const sync_track& RocketSync::Track(ROCKET_TRACK track)
{
    RocketSync& sync = GetSingleton();
    return sync.editor ? sync.editor->Track(track) : track;
}

bool RocketSync::IsEditorLinked()
{
    return instance && instance->editor && instance->editor->IsLinked();
}

bool RocketSync::WriteAllTracks(const char* folder)
{
    if (!instance || !instance->editor)
        return false;
    return instance->editor->WriteAll(folder ? folder : ".");
}

SyncHooks RocketSync::EditorHooks()
{
    SyncHooks hooks;
    hooks.pause = [](bool paused) { GetSingleton().Pause(paused); };
    hooks.setRow = [](int row) { SetRow(row); };
    hooks.isPlaying = [] { return GetSingleton().GetState() == SyncPlay; };
    hooks.row = [] { return GetRow(); };
    hooks.lastRow = [] { return SongLastRow(); };
    return hooks;
}

float RocketSync::GetFloat(ROCKET_TRACK track)
{
    return (float)ValueNow(track);
}

double RocketSync::GetDouble(ROCKET_TRACK track)
{
    return ValueNow(track);
}

int RocketSync::GetInt(ROCKET_TRACK track)
{
    double value = ValueNow(track);
    // Out of range (and NaN) would make the conversion undefined.
    if (std::isnan(value))
        return 0;
    if (value <= (double)INT_MIN - 1.0)
        return INT_MIN;
    if (value >= (double)INT_MAX + 1.0)
        return INT_MAX;
    return (int)value;
}

bool RocketSync::GetBool(ROCKET_TRACK track)
{
    return ValueNow(track) > 0.0;
}

void RocketSync::Play()
{
    RocketSync& sync = GetSingleton();
    ZARN_ASSERT_AT(193, sync.music != nullptr, "No music loaded");
    if (sync.music)
        sync.music->Play(1.0f, 100.0f);
    sync.syncState = SyncPlay;
}

void RocketSync::Pause(bool setPaused)
{
    RocketSync& sync = GetSingleton();
    if (!sync.music)
        return;
    sync.music->SetPaused(setPaused);
    if (setPaused)
    {
        sync.syncState = SyncPause;
        return;
    }
    if (sync.syncState == SyncStop)
        sync.Play();
    sync.syncState = SyncPlay;
}

SyncState RocketSync::GetState()
{
    return GetSingleton().syncState;
}

} // namespace zarn

void RocketPause(int flag)
{
    zarn::RocketSync::GetSingleton().Pause(flag != 0);
}

void RocketSetRow(int rowIn)
{
    zarn::RocketSync::SetRow(rowIn);
}

int RocketIsPlaying()
{
    switch (zarn::RocketSync::GetSingleton().GetState())
    {
    case zarn::SyncPlay:
        return 1;
    case zarn::SyncPause:
    case zarn::SyncStop:
        return 0;
    default:
        return 2;
    }
}
