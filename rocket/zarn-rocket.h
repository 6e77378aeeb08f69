// zarn-rocket: the sync driver, turning music time into sync-track rows.
//
// One RocketSync instance binds a Sound to a tempo and rows per beat. The
// row is computed from where the sound says it is, not from a frame clock,
// so whatever happens to the music (a pause, a seek, a loop back to the
// start) happens to the animation too. Typed getters read tracks at that
// row. With ZARN_SYNC_EDITOR set, the driver also links to a sync editor
// (see rocket/track-editor.h): tracks are read through it, and it is polled
// by UpdateRow. Depends on zarn-sound, zarn-assert, rocket/track,
// rocket/device and rocket/track-editor.
#pragma once

#include <vector>

#include "rocket/device.h"
#include "rocket/track.h"
#include "rocket/track-editor.h"
#include "zarn-sound.h"

typedef const sync_track& ROCKET_TRACK;

namespace zarn
{

enum SyncState
{
    SyncPlay = 0,
    SyncPause = 1,
    SyncStop = 2
};

class RocketSync
{
public:
    sync_device* rocket_device = nullptr;
    Sound* music = nullptr;                 // not owned
    double bpm = 0.0;
    int rowsPerBeat = 1;
    double row = 0.0;
    double rowRate = 0.0;                   // rows per second
    SyncState syncState = SyncStop;
    float musicElapsedSeconds = 0.0f;       // as read by the last UpdateRow
    std::vector<const sync_track*> tracks;  // kept for callers; nothing fills it
    TrackEditor* editor = nullptr;          // owned; only while editing live

    // Every operation acts on the one instance, created on first use.
    static RocketSync& GetSingleton();
    static bool InitRocket(Sound* soundFile, float bpm, int rowsPerBeat);
    static void StartSync();
    static void UpdateRow();
    static void SetRow(int row);
    static double GetRow();
    static int GetRowInt();
    static float GetTime();
    static sync_device* GetDevice();
    static void Disconnect();

    // The keys that play for `track` now: the editor's copy while editing
    // live, else the track itself. Every getter below reads through it.
    static const sync_track& Track(ROCKET_TRACK track);
    static bool IsEditorLinked();
    // While editing live: every track read so far as a .track file, the
    // compiled-in tables (rocket_tracks.h and .cpp) and the editor's
    // project, written under `folder` as one set. False, doing nothing,
    // without an editor.
    static bool WriteAllTracks(const char* folder = ".");
    // What an editor may do to this driver's timeline.
    static SyncHooks EditorHooks();

    static float GetFloat(ROCKET_TRACK track);
    static double GetDouble(ROCKET_TRACK track);
    static int GetInt(ROCKET_TRACK track);
    static bool GetBool(ROCKET_TRACK track);

    // The driver only reads the tracks it is handed (compiled-in tables, or
    // the editor's copies) and never writes them, so these do nothing; they
    // stay for programs that call them. WriteAllTracks writes track files.
    static void StartSaveToHeader() {}
    static void EndSaveToHeader() {}
    static void SaveAllTracks() {}
    static void SaveTrack(ROCKET_TRACK) {}
    static void SetToBeSaved(ROCKET_TRACK) {}

    void Play();
    void Pause(bool setPaused);
    SyncState GetState();
};

} // namespace zarn

// For plain procedural callers.
void RocketPause(int flag);
void RocketSetRow(int rowIn);
int RocketIsPlaying();
