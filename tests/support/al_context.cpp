/*
 * Keeps one OpenAL device and context alive for a whole test program and supplies the sound data
 * tests play or compare. EnsureALContext builds the context on its first call and has to run
 * before BufferInt or SourceInt can read anything. WaveWriterEnvironment is for a child process
 * instead: its recording comes back through ReadShorts. WriteSoundFile and Sine produce input of
 * known content, with samples interleaved by frame throughout.
 */
#include "support/al_context.h"

#include "support/fixtures.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <fstream>

#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace zarn_test
{

namespace
{

struct ALContextHolder
{
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;

    // Order matters: the context is released as current before it is destroyed, and the device is
    // closed last because the context lives on it.
    ~ALContextHolder()
    {
        alcMakeContextCurrent(nullptr);
        if (context)
            alcDestroyContext(context);
        if (device)
            alcCloseDevice(device);
    }
};

ALContextHolder& Holder()
{
    // Built on first use and destroyed at program exit, so tests share one context.
    static ALContextHolder holder;
    return holder;
}

} // namespace

void EnsureALContext()
{
    ALContextHolder& holder = Holder();
    if (!holder.context)
    {
        holder.device = alcOpenDevice(nullptr);
        ASSERT_NE(nullptr, holder.device)
            << "no OpenAL device: OpenAL Soft is needed, with ALSOFT_DRIVERS=null on a machine without sound";
        holder.context = alcCreateContext(holder.device, nullptr);
        ASSERT_NE(nullptr, holder.context) << "cannot create an OpenAL context";
        ASSERT_TRUE(alcMakeContextCurrent(holder.context));
    }
    // Runs on every call, so an error left by an earlier test is not blamed on the next one.
    alGetError();
}

std::vector<std::string> WaveWriterEnvironment(const std::string& dir, int rate, const std::string& wavPath)
{
    const std::string conf = dir + "/alsoft-wave.conf";
    std::ofstream out(conf);
    out << "[general]\ndrivers=wave\nfrequency=" << rate
        << "\nchannels=stereo\nsample-type=int16\noutput-limiter=false\ndither=false\nhrtf=false\n"
        << "[wave]\nfile=" << wavPath << "\n";
    // The stream closes as the function returns, so the file is complete before a child can be
    // started with it.
    return {"ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=wave"};
}

std::vector<short> ReadShorts(const std::string& path, int* channels)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and this
    // function has one to return.
    EXPECT_NE(nullptr, file) << "cannot read " << path << ": " << sf_strerror(nullptr);
    if (!file)
        return {};
    std::vector<short> samples;
    std::vector<short> chunk(4096 * info.channels);
    sf_count_t got;
    // libsndfile counts frames here, not samples: 4096 stereo frames fill 8192 shorts.
    while ((got = sf_readf_short(file, chunk.data(), 4096)) > 0)
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
    if (channels)
        *channels = info.channels;
    sf_close(file);
    return samples;
}

bool WriteSoundFile(const std::string& path, int format, int channels, int rate, const std::vector<float>& samples)
{
    SF_INFO info = {};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(nullptr, file) << "cannot write " << path << ": " << sf_strerror(nullptr);
    if (!file)
        return false;
    // An incomplete last frame is dropped: 5 stereo samples give 2 frames.
    sf_count_t frames = (sf_count_t)samples.size() / channels;
    bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    sf_close(file);
    return ok;
}

std::vector<float> Sine(int channels, int rate, long frames, double frequency, double amplitude)
{
    std::vector<float> samples((size_t)frames * channels);
    for (long f = 0; f < frames; f++)
        for (int c = 0; c < channels; c++)
            samples[(size_t)f * channels + c] =
                (float)(amplitude * std::sin(2.0 * M_PI * frequency * f / rate + c * M_PI / 2.0));
    return samples;
}

std::string AudioFixture(const std::string& name)
{
    return FixturePath("audio/" + name);
}

ALint BufferInt(ALuint buffer, ALenum what)
{
    // A failed query leaves the value untouched, so the -1 survives.
    ALint value = -1;
    alGetBufferi(buffer, what, &value);
    return value;
}

ALint SourceInt(ALuint source, ALenum what)
{
    ALint value = -1;
    alGetSourcei(source, what, &value);
    return value;
}

void SleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace zarn_test
