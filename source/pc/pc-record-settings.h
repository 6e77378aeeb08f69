// pc-record-settings: what a recording should make, read from the
// ZARN_RECORD_* environment variables and checked before anything opens.
//
// Depends only on the C++ library and POSIX access() and lstat(); every
// value from the environment is treated as untrusted text.
#pragma once

#include <functional>
#include <string>

namespace zarn
{

enum RecordKindPC
{
    RecordMP4,     // H.264 yuv420p with AAC
    RecordMKV,     // VP9 with Opus, Matroska
    RecordWebM,    // VP9 with Opus, WebM
    RecordWav,     // the sound alone
    RecordFrames   // a folder of numbered PNG frames and audio.wav
};

struct RecordSettingsPC
{
    std::string output;        // the name asked for, as given
    RecordKindPC kind = RecordMP4;
    int width = 1920;
    int height = 1080;
    int fps = 60;
    double seconds = -1.0;     // content to record; negative: until the program ends
    int quality = -1;          // constant-rate factor; negative: the codec's default below
    bool audio = true;

    static constexpr int kMinFps = 24;
    static constexpr int kMaxFps = 240;
    static constexpr int kMaxWidth = 7680;
    static constexpr int kMaxHeight = 4320;
    static constexpr int kSampleRate = 48000;

    bool HasVideo() const { return kind != RecordWav; }
    // Frames for the whole recording when its length is known, else -1.
    long long TotalFrames() const;
    // The quality the encoder gets: the setting or the codec's default.
    int EffectiveQuality() const;
    // Where the recording is written until it is complete.
    std::string PartialPath() const;
    // The finished name; a folder loses its trailing slash.
    std::string FinalPath() const;
};

// Reads the settings through lookup (getenv in the program, a table in
// tests). On bad input returns false with one line saying what is wrong.
bool ParseRecordSettings(const std::function<const char*(const char*)>& lookup, RecordSettingsPC& settings,
                         std::string& error);

// Checks that the output can be written where it was asked for, and that
// nothing yet holds its temporary name.
bool CheckRecordOutputPlace(const RecordSettingsPC& settings, std::string& error);

// Cumulative sound frames after the given number of picture frames.
long long RecordSamplesAfter(long long frames, int fps);

} // namespace zarn
