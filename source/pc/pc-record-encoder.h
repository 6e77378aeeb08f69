// pc-record-encoder: writes a recording's pictures and sound through
// FFmpeg's libraries (libavcodec, libavformat, libswscale, libswresample).
//
// .mp4 holds H.264 and AAC, .mkv and .webm VP9 and Opus, .wav the sound
// alone, and a folder numbered PNG frames beside audio.wav. Everything is
// written under a temporary name (the output plus ".part") and renamed
// only when Finish succeeds, so an interrupted program never leaves a file
// that looks complete. The temporary name is made anew, never opened
// through a symlink or over what is already there, and only what this
// encoder made is ever removed.
#pragma once

#include <memory>
#include <string>

#include "pc-record-settings.h"

namespace zarn
{

class RecordEncoderPC
{
public:
    RecordEncoderPC();
    ~RecordEncoderPC();

    // Checks the encoders, creates the temporary output and writes its
    // headers. Pictures will come as BGRA when bgra is set, else RGBA. On
    // failure returns false with one line saying why and leaves nothing
    // behind.
    bool Open(const RecordSettingsPC& settings, bool bgra, std::string& error);
    // One picture, bottom row first, of the settings' size.
    bool AddVideoFrame(const unsigned char* rgba, std::string& error);
    // Sound frames, 16-bit stereo interleaved at 48000 Hz.
    bool AddAudio(const short* samples, int frames, std::string& error);
    // Drains the encoders, closes the files and gives them their final name.
    // When only the renaming fails, the finished output stays under the
    // temporary name and the message says so.
    bool Finish(std::string& error);
    // Removes the temporary output this encoder made (used when the
    // recording cannot finish).
    void Abandon();

    // Bytes of the finished output (a folder's files added up).
    long long FinishedSize() const;
    const std::string& PartialPath() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace zarn
