// pc-sound: sound effects on the desktop, and the OpenAL error report.
//
// A SoundPC is a short sound kept whole in OpenAL: LoadFile decodes any
// file libsndfile knows into 16-bit samples (mono stays mono, wider files
// become stereo), hands them to a buffer and plays that buffer on its own
// source. check_al_errors and alCallImpl print a pending OpenAL error with
// the file and line that asked for the check; pc-music reports through them
// as well. Needs the OpenAL context the platform makes current.
#pragma once

#include <string>
#include <utility>

#include <AL/al.h>
#include <sndfile.h>

#include "zarn-sound.h"

namespace zarn
{

// Reads and clears the pending OpenAL error and, if there was one, reports it
// on standard error as coming from file:line.
void check_al_errors(const std::string& filename, unsigned int line);

// Writes the report of one OpenAL error code; check_al_errors uses it.
void ReportALError(const std::string& filename, unsigned int line, ALenum error);

// Calls an OpenAL function, then reports any error it left as file:line.
template <typename Function, typename... Params>
void alCallImpl(const char* filename, unsigned int line, Function function, Params&&... params)
{
    function(std::forward<Params>(params)...);
    check_al_errors(filename, line);
}

class SoundPC : public Sound
{
public:
    SNDFILE* sndFile = nullptr;
    ALuint buffer = 0;
    ALuint source = 0;
    // Non-null while loaded. The sample block it pointed at during LoadFile
    // is gone once OpenAL has its copy; after that it is only a marker.
    u8* sampleData = nullptr;

    bool LoadFile(const char* path) override;
    bool LoadBuffer(const u8* data, size_t size) override;
    void UnloadData() override;
    void Play(float a, float b) override;
    void SetPaused(bool paused) override;
    void SetLooping(bool looping) override;
    void Stop() override;
    float GetElapsedSeconds() override;
    void SetElapsedSeconds(float seconds) override;
    SoundStatus GetStatus() override;
    void UpdatePlay() override;
    ~SoundPC() override;

    // Reads the open file's samples as 16-bit PCM into sampleData: mono stays
    // mono, anything wider becomes stereo. Returns the byte count, or -1 when
    // the sound cannot be held in one OpenAL buffer or memory runs out.
    long long ReadSamples16(const SF_INFO& info, const char* path);

private:
    void ReleaseALObjects();
};

// AL_SOURCE_STATE as a SoundStatus.
SoundStatus SoundStatusFromALState(ALint state);

// The mono/stereo 16-bit format a file with this many channels plays as.
ALenum SoundFormatForChannels(int channels);

// Converts frames of float samples (channels interleaved) to 16-bit PCM with
// clipping; more than two channels are mixed down to stereo. Writes
// frames × (1 or 2) samples to out.
void ConvertFramesTo16(const float* in, long long frames, int channels, short* out);

} // namespace zarn
