// A real OpenAL device and context for tests, and the files around the
// wave-file writer that lets a child process record what it played.
#pragma once

#include <AL/al.h>
#include <string>
#include <vector>

namespace zarn_test
{

// Opens the default device (the null output under ctest) and makes a context
// current, once per test program; fails the calling test when there is no
// device. Clears any pending OpenAL error.
void EnsureALContext();

// Writes an OpenAL Soft configuration that records 16-bit stereo at the given
// rate into wavPath, and returns the environment a child needs to use it.
std::vector<std::string> WaveWriterEnvironment(const std::string& dir, int rate, const std::string& wavPath);

// 16-bit samples of a sound file, channels interleaved, through libsndfile.
// Empty (and a test failure) when the file cannot be read.
std::vector<short> ReadShorts(const std::string& path, int* channels = nullptr);

// Writes float samples (channels interleaved) to a new file; format is a
// libsndfile SF_FORMAT_* combination.
bool WriteSoundFile(const std::string& path, int format, int channels, int rate, const std::vector<float>& samples);

// A sine of the given frequency and amplitude in every channel, channel c
// shifted by c quarter periods so the channels differ.
std::vector<float> Sine(int channels, int rate, long frames, double frequency, double amplitude);

// A file of the shared audio fixtures.
std::string AudioFixture(const std::string& name);
// One integer property of an OpenAL buffer or source (-1 if it cannot be read).
ALint BufferInt(ALuint buffer, ALenum what);
ALint SourceInt(ALuint source, ALenum what);
void SleepSeconds(double seconds);

} // namespace zarn_test
