// Sound effects: loading and converting through libsndfile into OpenAL, the
// playback states, unloading, the OpenAL error report, and what the wave
// writer hears when an effect plays.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <AL/al.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <zlib.h>

#include "pc/pc-sound.h"
#include "support/al_context.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "zarn-main.h"

using namespace zarn;
using namespace zarn_test;

namespace
{

// What LoadFile would hand to OpenAL for the file: the converted samples.
std::vector<short> ConvertedSamples(const std::string& path, int* outChannels)
{
    // The file is opened here and passed to ReadSamples16 directly, so the conversion can be
    // checked without creating an OpenAL source or buffer.
    SoundPC sound;
    SF_INFO info = {};
    sound.sndFile = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(nullptr, sound.sndFile) << path;
    if (!sound.sndFile)
        return {};
    // The result is a size in bytes, and a negative one means failure. In that case the function
    // returns an empty vector, which no caller here expects.
    long long bytes = sound.ReadSamples16(info, path.c_str());
    sf_close(sound.sndFile);
    // The handle is closed by hand, so the field is cleared to keep the SoundPC's destructor from
    // finding it. The same goes for sampleData below, which is released with free and not delete.
    sound.sndFile = nullptr;
    std::vector<short> samples;
    if (bytes >= 0)
        samples.assign((short*)sound.sampleData, (short*)sound.sampleData + bytes / 2);
    free(sound.sampleData);
    sound.sampleData = nullptr;
    *outChannels = info.channels == 1 ? 1 : 2;
    return samples;
}

unsigned long Crc(const std::vector<short>& samples)
{
    // The CRC runs over the samples as they lie in memory, two bytes each, so the expected values
    // hold for a little-endian machine.
    return crc32(0L, (const Bytef*)samples.data(), (uInt)(samples.size() * 2));
}

// A 0.1 s stereo FLAC file whose header claims the given number of frames.
bool WriteFlacClaiming(const std::string& path, unsigned long long frames)
{
    // A valid file of 4410 frames is written first and then just its length field is altered, so
    // it still opens and decodes like an ordinary one.
    if (!WriteSoundFile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, Sine(2, 44100, 4410, 440, 0.5)))
        return false;
    std::string bytes = ReadFileBytes(path);
    if (bytes.substr(0, 4) != "fLaC")
        return false;
    // Total samples: the low 36 bits of the 8 bytes at offset 18.
    unsigned long long packed = 0;
    // The eight bytes are read as one big-endian number so that the length can be replaced with a
    // mask.
    for (int i = 0; i < 8; i++)
        packed = (packed << 8) | (unsigned char)bytes[18 + i];
    // Nine hex F digits cover the 36 bits, and the bits above them describe the format and must be
    // kept. The claimed frame count has to fit in 36 bits, as 2^28 and 2^34 do.
    packed = (packed & ~0xFFFFFFFFFULL) | frames;
    // Writes the number back from the last byte to the first, taking the lowest eight bits each
    // time.
    for (int i = 7; i >= 0; i--, packed >>= 8)
        bytes[18 + i] = (char)(packed & 0xFF);
    WriteFileBytes(path, bytes);
    return true;
}

// Kilobytes of a line of /proc/self/status ("VmSize", "VmPeak").
long long StatusKB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon is part of the match, so a field whose name merely begins the same way is not
    // taken. std::stoll skips the blanks before the number and stops at the unit after it. A
    // missing field gives -1.
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1));
    return -1;
}

} // namespace

TEST(SoundErrors, ReportNamesFileLineAndMessage)
{
    struct Case
    {
        ALenum code;
        const char* line;
    };
    const Case cases[] = {
        {AL_INVALID_NAME, "AL_INVALID_NAME: a bad name (ID) was passed to an OpenAL function\n"},
        {AL_INVALID_ENUM, "AL_INVALID_ENUM: an invalid enum value was passed to an OpenAL function\n"},
        {AL_INVALID_VALUE, "AL_INVALID_VALUE: an invalid value was passed to an OpenAL function\n"},
        {AL_INVALID_OPERATION, "AL_INVALID_OPERATION: the requested operation is not valid\n"},
        {AL_OUT_OF_MEMORY, "AL_OUT_OF_MEMORY: the requested operation resulted in OpenAL running out of memory\n"},
        {0x1234, "UNKNOWN AL ERROR: 4660\n"},
        {-7, "UNKNOWN AL ERROR: -7\n"},
    };
    // The report is called directly with a made-up place and code, so no real error is needed.
    // Codes outside the five known ones print as signed decimal: 0x1234 becomes 4660 and -7 stays
    // -7.
    for (const Case& c : cases)
    {
        testing::internal::CaptureStderr();
        ReportALError("source/pc/pc-music.cpp", 553, c.code);
        EXPECT_EQ(std::string("***ERROR*** (source/pc/pc-music.cpp: 553)\n") + c.line,
                  testing::internal::GetCapturedStderr());
    }
}

TEST(SoundErrors, CheckReadsAndClearsTheRealPendingError)
{
    EnsureALContext();
    testing::internal::CaptureStderr();
    check_al_errors("source/pc/pc-sound.cpp", 39);
    EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "no pending error, no report";

    // OpenAL accepts only source names it has handed out, so using this one leaves a real
    // AL_INVALID_NAME pending.
    const ALuint noSuchSource = 0xDEAD;
    testing::internal::CaptureStderr();
    alCallImpl("source/pc/pc-sound.cpp", 42, alSourcei, noSuchSource, AL_LOOPING, AL_TRUE);
    check_al_errors("source/pc/pc-sound.cpp", 43);
    EXPECT_EQ("***ERROR*** (source/pc/pc-sound.cpp: 42)\n"
              "AL_INVALID_NAME: a bad name (ID) was passed to an OpenAL function\n",
              testing::internal::GetCapturedStderr())
        << "the wrapper reports its own line and clears the error";
}

TEST(SoundLoad, FormatsAndSizes)
{
    EnsureALContext();
    struct Case
    {
        const char* file;
        int channels;
        int frequency;
        int frames;
    };
    // 8-, 24-bit, float and Vorbis data become 16-bit; three channels become
    // stereo; the truncated WAV holds only the frames really present.
    const Case cases[] = {
        {"alsa-front-center-mono16.wav", 1, 48000, 68545},
        {"gen-stereo-16bit-44100-1s.wav", 2, 44100, 44100},
        {"gen-mono-8bit-22050-1s.wav", 1, 22050, 22050},
        {"gen-mono-24bit-44100-0.5s.wav", 1, 44100, 22050},
        {"gen-mono-float32-44100-0.5s.wav", 1, 44100, 22050},
        {"gen-3ch-16bit-22050-1s.wav", 2, 22050, 22050},
        {"truncated-stereo16.wav", 2, 44100, 25000},
        {"fd-bell-stereo.ogg", 2, 44100, 6151},
        // libsndfile cannot tell this one's length; the block grows as it reads.
        {"truncated-mid-audio-stereo.ogg", 2, 44100, 55872},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        SoundPC sound;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool loaded = sound.LoadFile(AudioFixture(c.file).c_str());
        // Both captures end before the ASSERT below, which leaves the test at once and would
        // otherwise leave the output redirected.
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        // The names checked below mean nothing after a failed load, so the test stops here in that
        // case.
        ASSERT_TRUE(loaded);
        EXPECT_EQ("Loading sound file: " + AudioFixture(c.file) + "\nSound loaded\n", out);
        EXPECT_EQ(c.channels, BufferInt(sound.buffer, AL_CHANNELS));
        EXPECT_EQ(16, BufferInt(sound.buffer, AL_BITS));
        EXPECT_EQ(c.frequency, BufferInt(sound.buffer, AL_FREQUENCY));
        // AL_SIZE is in bytes: frames times channels after conversion times two. The three-channel
        // file gives 22050 * 2 * 2 = 88200, and the truncated WAV 25000 * 2 * 2 = 100000.
        EXPECT_EQ(c.frames * c.channels * 2, BufferInt(sound.buffer, AL_SIZE));
        EXPECT_EQ((ALint)sound.buffer, SourceInt(sound.source, AL_BUFFER));
        // The file is needed only while loading, so the handle must be gone by the time LoadFile
        // returns.
        EXPECT_EQ(nullptr, sound.sndFile);
        EXPECT_NE(nullptr, sound.sampleData) << "marked as loaded";
        EXPECT_EQ(AL_NO_ERROR, alGetError());
    }
}

TEST(SoundLoad, UnknownLengthReadsEverythingThere)
{
    EnsureALContext();
    // A 12 s Ogg cut short: libsndfile cannot tell its length, and it holds
    // more than the block's starting size.
    const std::string path = MakeTempDir() + "/cut.ogg";
    ASSERT_TRUE(WriteSoundFile(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, Sine(2, 44100, 44100 * 12, 440, 0.5)));
    std::string bytes = ReadFileBytes(path);
    // Keeping the first seven tenths of the bytes drops the end of the Ogg stream, where its total
    // length would be found.
    WriteFileBytes(path, bytes.substr(0, bytes.size() * 7 / 10));
    SF_INFO info = {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, f);
    sf_close(f);
    // The test rests on this: libsndfile reports SF_COUNT_MAX when it cannot tell the length, and
    // a loader that used it as a size would ask for an impossible block.
    ASSERT_EQ(SF_COUNT_MAX, info.frames);
    // The expected length comes from a separate read of the same file, since the cut leaves no
    // exact number to write down. The stereo samples are halved to get frames.
    const size_t frames = ReadShorts(path).size() / 2;
    ASSERT_GT(frames, 4u * 65536);

    SoundPC sound;
    testing::internal::CaptureStdout();
    const bool loaded = sound.LoadFile(path.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
    // One stereo frame of 16-bit samples is four bytes. A loader that stopped at its first block
    // would come out shorter.
    EXPECT_EQ((ALint)frames * 4, BufferInt(sound.buffer, AL_SIZE));
}

TEST(SoundLoad, SamplesAreConvertedTo16BitAtTheirTrueLevel)
{
    // CRCs measured independently on the same files (see the fixtures' notes);
    // the float file keeps its level (peak 16423), not -1..1 or normalised.
    struct Case
    {
        const char* file;
        unsigned long crc;
    };
    const Case cases[] = {
        {"alsa-front-center-mono16.wav", 0xde113651},
        {"gen-mono-8bit-22050-1s.wav", 0x3a6e00c8},
        {"gen-mono-24bit-44100-0.5s.wav", 0x399602d2},
        {"gen-mono-float32-44100-0.5s.wav", 0x6ccf1d84},
        {"truncated-stereo16.wav", 0x1b6e9960},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        int channels = 0;
        std::vector<short> samples = ConvertedSamples(AudioFixture(c.file), &channels);
        // A checksum covers the whole file, so one wrong sample, a shift or a missing tail fails,
        // not just a wrong length.
        EXPECT_EQ(c.crc, Crc(samples));
    }
    int channels = 0;
    std::vector<short> flt = ConvertedSamples(AudioFixture("gen-mono-float32-44100-0.5s.wav"), &channels);
    // 16423 is about half of full scale. Floats copied as plain integers would peak at 0 or 1, and
    // a normalised file would peak at 32767.
    EXPECT_EQ(16423, *std::max_element(flt.begin(), flt.end()));

    // The same 16-bit samples stored big-endian (AIFF) or compressed (FLAC,
    // whose stored bytes are not samples) come out the same.
    const std::string wav = AudioFixture("gen-stereo-16bit-44100-1s.wav");
    std::vector<short> little = ReadShorts(wav);
    const std::string dir = MakeTempDir();
    // Both formats keep 16-bit samples without loss, so the result can be compared for equality. A
    // loader that took the stored bytes as samples would get them swapped from AIFF and
    // meaningless from FLAC.
    for (int format : {SF_FORMAT_AIFF, SF_FORMAT_FLAC})
    {
        const std::string other = dir + (format == SF_FORMAT_AIFF ? "/big-endian.aiff" : "/compressed.flac");
        SCOPED_TRACE(other);
        SF_INFO info = {};
        info.channels = 2;
        info.samplerate = 44100;
        info.format = format | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open(other.c_str(), SFM_WRITE, &info);
        ASSERT_NE(nullptr, out);
        // The count is in frames, so the interleaved stereo samples are halved.
        sf_writef_short(out, little.data(), (sf_count_t)little.size() / 2);
        sf_close(out);
        // The vectors are compared inside EXPECT_TRUE so that a failure does not print tens of
        // thousands of samples.
        EXPECT_TRUE(ConvertedSamples(other, &channels) == little);
    }
    EXPECT_EQ(0xdcfc34b9, Crc(ConvertedSamples(wav, &channels)));
}

TEST(SoundLoad, FloatBeyondFullScaleClipsAndWideFilesMixToStereo)
{
    const std::string dir = MakeTempDir();
    const std::string loud = dir + "/loud.wav";
    ASSERT_TRUE(WriteSoundFile(loud, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 8000,
                               {1.5f, -2.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.0f, 0.25f}));
    int channels = 0;
    // Values are clipped to -1..1, multiplied by 32767 and rounded. 0.5 gives 16383.5 and becomes
    // 16384, 0.25 gives 8191.75 and becomes 8192, and -2.0 stops at -32767. Without the clip, 1.5
    // would wrap to a negative sample.
    EXPECT_EQ((std::vector<short>{32767, -32767, 16384, -16384, 32767, -32767, 0, 8192}),
              ConvertedSamples(loud, &channels));

    // Four channels: the first two are left and right, the others go to both
    // sides at half weight, each side a weighted mean.
    const std::string quad = dir + "/quad.wav";
    ASSERT_TRUE(WriteSoundFile(quad, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, 8000,
                               {0.5f, -0.5f, 0.25f, 0.25f,   1.0f, 1.0f, 1.0f, 1.0f,   0.0f, 0.0f, 0.5f, -0.5f}));
    std::vector<short> mixed = ConvertedSamples(quad, &channels);
    ASSERT_EQ(2, channels);
    ASSERT_EQ(6u, mixed.size()) << "three frames stay three frames";
    // Traced for the first frame's left side: 0.5 + 0.25 / 2 + 0.25 / 2 = 0.75, divided by the
    // weights 1 + 0.5 + 0.5 = 2, gives 0.375. The margin of 2 covers rounding once when the file
    // is written and again when it is mixed.
    EXPECT_NEAR((0.5 + 0.25) / 2.0 * 32767, mixed[0], 2);
    EXPECT_NEAR((-0.5 + 0.25) / 2.0 * 32767, mixed[1], 2);
    // Dividing by the sum of the weights keeps four full-scale channels at full scale instead of
    // clipping them.
    EXPECT_NEAR(32767, mixed[2], 2);
    EXPECT_NEAR(32767, mixed[3], 2);
    // The third frame has 0.5 and -0.5 in its extra channels, which cancel on both sides.
    EXPECT_EQ(0, mixed[4]);
    EXPECT_EQ(0, mixed[5]);
}

TEST(SoundLoad, UnopenableFilesFailWithTheirLinesAndCreateNothing)
{
    EnsureALContext();
    const std::string dir = MakeTempDir();
    // Three different reasons for failing to open: no file, a file with no bytes, and text under
    // an audio name. All must give the same message.
    const std::string files[] = {dir + "/missing.wav", AudioFixture("empty.wav"), AudioFixture("text-not-audio.ogg")};
    for (const std::string& path : files)
    {
        SCOPED_TRACE(path);
        SoundPC sound;
        testing::internal::CaptureStdout();
        const bool loaded = sound.LoadFile(path.c_str());
        EXPECT_EQ("Loading sound file: " + path + "\nError opening the file '" + path + "'\n",
                  testing::internal::GetCapturedStdout());
        EXPECT_FALSE(loaded);
        // A name of 0 means that no source or buffer is held, so the destructor has nothing to
        // release.
        EXPECT_EQ(0u, sound.source);
        EXPECT_EQ(0u, sound.buffer);
        EXPECT_EQ(nullptr, sound.sampleData);

        testing::internal::CaptureStdout();
        // LoadSound must turn a failed load into a null pointer, so callers have to test its
        // result before using it.
        Sound* viaLoader = LoadSound(path);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(nullptr, viaLoader);
    }
    EXPECT_EQ(AL_NO_ERROR, alGetError());
}

TEST(SoundLoad, ALengthTheBytesDoNotHoldIsNotReservedUpFront)
{
    EnsureALContext();
    // 2^28 claimed stereo frames would be a 1 GiB block; the file holds
    // 4410. The block grows only as frames arrive, so the process's peak
    // address space stays near where it was.
    const std::string path = MakeTempDir() + "/claims-more.flac";
    ASSERT_TRUE(WriteFlacClaiming(path, 1ULL << 28));
    // A new thread's malloc arena (OpenAL's mixer starting) can briefly
    // reserve 128 MiB, so the peak may already stand that far above the
    // size; it must only start below the bound checked after the load.
    const long long sizeBefore = StatusKB("VmSize");
    // StatusKB counts kilobytes, so this is 256 MiB: above the 128 MiB an arena may reserve and
    // well below the 1 GiB that the header claims.
    const long long bound = 256 * 1024;
    // VmPeak is a high-water mark that does not fall when memory is freed, so a peak left by
    // earlier work in this process could make the later check fail for no fault of the load.
    ASSERT_LT(StatusKB("VmPeak") - sizeBefore, bound) << "the peak must start below the bound";

    SoundPC sound;
    testing::internal::CaptureStdout();
    const bool loaded = sound.LoadFile(path.c_str());
    testing::internal::GetCapturedStdout();
    // A header that claims too much is not an error by itself: the load succeeds with the 4410
    // frames that are there.
    ASSERT_TRUE(loaded);
    EXPECT_EQ(4410 * 4, BufferInt(sound.buffer, AL_SIZE));
    EXPECT_LT(StatusKB("VmPeak") - sizeBefore, bound);
}

TEST(SoundLoad, TooLongForOneBufferFailsClearlyAndReleasesEverything)
{
    EnsureALContext();
    // A FLAC file whose header claims 2^34 frames: 64 GiB of 16-bit stereo,
    // which must not wrap around in the size arithmetic.
    const std::string path = MakeTempDir() + "/long.flac";
    // 2^34 frames of four bytes are 2^36 bytes, which cut to 32 bits is exactly 0. A size computed
    // that narrowly would look harmless and pass the limit.
    ASSERT_TRUE(WriteFlacClaiming(path, 1ULL << 34));

    SoundPC sound;
    testing::internal::CaptureStdout();
    const bool loaded = sound.LoadFile(path.c_str());
    // The file really holds 4410 frames, so the refusal comes from the claimed length. The whole
    // output is compared, so "Sound loaded" must not follow the error.
    EXPECT_EQ("Loading sound file: " + path + "\nSound file too long for one OpenAL buffer: '" + path + "'\n",
              testing::internal::GetCapturedStdout());
    EXPECT_FALSE(loaded);
    EXPECT_EQ(nullptr, sound.sampleData);
    EXPECT_EQ(0u, sound.source);
    EXPECT_EQ(AL_NO_ERROR, alGetError());
}

TEST(SoundLoad, LoadingAgainReleasesTheEarlierSoundWhateverTheOutcome)
{
    EnsureALContext();
    // The second load fails after sizing the sample block, fails to open,
    // or succeeds. In each case the first sound's source and buffer go, a
    // failure leaves the object empty, and unloading and destroying after
    // it release nothing twice.
    const std::string dir = MakeTempDir();
    const std::string tooLong = dir + "/too-long.flac";
    ASSERT_TRUE(WriteFlacClaiming(tooLong, 1ULL << 34));
    const std::string missing = dir + "/missing.wav";
    const std::string good = AudioFixture("gen-mono-8bit-22050-1s.wav");
    struct Case
    {
        std::string path;
        std::string line;
        bool loads;
    };
    const Case cases[] = {
        {tooLong, "Sound file too long for one OpenAL buffer: '" + tooLong + "'\n", false},
        {missing, "Error opening the file '" + missing + "'\n", false},
        {good, "Sound loaded\n", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // The object is on the heap so that its destructor can run before the final error check.
        SoundPC* sound = new SoundPC();
        testing::internal::CaptureStdout();
        ASSERT_TRUE(sound->LoadFile(AudioFixture("gen-stereo-16bit-44100-1s.wav").c_str()));
        testing::internal::GetCapturedStdout();
        // The names are copied now because the second load overwrites or clears the fields.
        const ALuint firstSource = sound->source;
        const ALuint firstBuffer = sound->buffer;

        testing::internal::CaptureStdout();
        const bool loaded = sound->LoadFile(c.path.c_str());
        EXPECT_EQ("Loading sound file: " + c.path + "\n" + c.line, testing::internal::GetCapturedStdout());
        EXPECT_EQ(c.loads, loaded);
        // Released, or handed out again to the new sound.
        EXPECT_TRUE(!alIsSource(firstSource) || firstSource == sound->source) << "the first source is kept";
        EXPECT_TRUE(!alIsBuffer(firstBuffer) || firstBuffer == sound->buffer) << "the first buffer is kept";
        if (c.loads)
        {
            // The new buffer must hold the second file: 22050 mono frames of two bytes, not the
            // first file's stereo second.
            EXPECT_EQ(22050 * 2, BufferInt(sound->buffer, AL_SIZE));
            EXPECT_EQ((ALint)sound->buffer, SourceInt(sound->source, AL_BUFFER));
        }
        else
        {
            EXPECT_EQ(nullptr, sound->sampleData);
            EXPECT_EQ(0u, sound->source);
            EXPECT_EQ(0u, sound->buffer);
        }
        // Reading the error here also clears it, so the check after the delete answers for the two
        // unloads and the destructor alone.
        EXPECT_EQ(AL_NO_ERROR, alGetError());
        sound->UnloadData();
        sound->UnloadData();
        delete sound;
        EXPECT_EQ(AL_NO_ERROR, alGetError()) << "nothing released twice";
    }
}

TEST(SoundPlayback, StatusThroughPlayPauseStopAndTheEnd)
{
    EnsureALContext();
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/short.wav";
    // 22050 * 6 / 10 = 13230 mono samples last 0.6 s, long enough to pause partway and short
    // enough to wait for the end.
    ASSERT_TRUE(WriteSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, Sine(1, 22050, 22050 * 6 / 10, 440, 0.5)));
    testing::internal::CaptureStdout();
    Sound* sound = LoadSound(path);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, sound);

    EXPECT_EQ(SoundInitial, sound->GetStatus());
    sound->Play(1.0f, 100.0f);
    EXPECT_EQ(SoundPlaying, sound->GetStatus());
    SleepSeconds(0.2);
    sound->SetPaused(true);
    EXPECT_EQ(SoundPaused, sound->GetStatus());
    const float pausedAt = sound->GetElapsedSeconds();
    // The limit is well under the 0.2 s slept, because OpenAL mixes in blocks and its reported
    // position can lag behind the clock.
    EXPECT_GT(pausedAt, 0.05f);
    sound->SetPaused(false);
    EXPECT_EQ(SoundPlaying, sound->GetStatus());
    EXPECT_GE(sound->GetElapsedSeconds(), pausedAt) << "un-pausing a paused effect resumes it";

    SleepSeconds(0.15);
    // OpenAL starts a source from the beginning when it is told to play while already playing. The
    // position was beyond 0.15 s by now, so a value under 0.1 shows the restart. Callers should
    // not un-pause an effect that may be running unless they want this.
    sound->SetPaused(false);
    EXPECT_EQ(SoundPlaying, sound->GetStatus());
    EXPECT_LT(sound->GetElapsedSeconds(), 0.1f) << "un-pausing a playing effect restarts it";

    sound->Stop();
    EXPECT_EQ(SoundStopped, sound->GetStatus());
    sound->SetPaused(false);
    EXPECT_EQ(SoundPlaying, sound->GetStatus()) << "un-pausing a stopped effect starts it";
    // Seeking to 0.5 s leaves 0.1 s of the effect, so the 0.4 s sleep takes it past its end with
    // time to spare.
    sound->SetElapsedSeconds(0.5f);
    EXPECT_NEAR(0.5f, sound->GetElapsedSeconds(), 0.05f);
    SleepSeconds(0.4);
    EXPECT_EQ(SoundStopped, sound->GetStatus()) << "a non-looping effect stops at its end";
    EXPECT_EQ(AL_NO_ERROR, alGetError());
    delete sound;
}

TEST(SoundPlayback, LoopingFlagAndSource)
{
    EnsureALContext();
    testing::internal::CaptureStdout();
    // The cast gives access to the OpenAL source name, which the Sound interface used elsewhere
    // does not need. It holds because LoadSound creates a SoundPC here.
    SoundPC* sound = static_cast<SoundPC*>(LoadSound(AudioFixture("gen-stereo-16bit-44100-1s.wav")));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, sound);
    EXPECT_FALSE(sound->GetLooping());
    EXPECT_EQ(AL_FALSE, SourceInt(sound->source, AL_LOOPING));
    // The getter and the OpenAL source are checked separately, since a stored flag could change
    // without the source following it.
    sound->SetLooping(true);
    EXPECT_TRUE(sound->GetLooping());
    EXPECT_EQ(AL_TRUE, SourceInt(sound->source, AL_LOOPING));
    sound->SetLooping(false);
    EXPECT_FALSE(sound->GetLooping());
    EXPECT_EQ(AL_FALSE, SourceInt(sound->source, AL_LOOPING));
    delete sound;
}

TEST(SoundPlayback, UnloadReleasesOnceAndDestroyingReleasesNothingMore)
{
    EnsureALContext();
    testing::internal::CaptureStdout();
    Sound* loaded = LoadSound(AudioFixture("gen-stereo-16bit-44100-1s.wav"));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, loaded);
    SoundPC* sound = static_cast<SoundPC*>(loaded);
    // Unloading may clear the fields, so the names are kept to ask OpenAL about them afterwards.
    const ALuint source = sound->source;
    const ALuint buffer = sound->buffer;
    sound->UnloadData();
    EXPECT_FALSE(alIsSource(source));
    EXPECT_FALSE(alIsBuffer(buffer));
    EXPECT_EQ(nullptr, sound->sampleData);
    // The second unload finds nothing left to release and must do nothing, as must the destructor
    // after it.
    sound->UnloadData();
    delete loaded;
    // An object that has not loaded anything must also be destroyed without an OpenAL error.
    delete new SoundPC();
    // A second release of the same names would have left AL_INVALID_NAME.
    EXPECT_EQ(AL_NO_ERROR, alGetError());
}

TEST(SoundLoad, FromMemoryIsReportedAsNotImplemented)
{
    // The assertion waits for an answer on stdin and may abort, so it runs in a separate program
    // and not in the test process. Answering "i" ignores it, and the loader then has to return
    // null.
    ProcessOptions ignore;
    ignore.input = "i\n";
    ProcessResult r = RunProcess({ProbePath("probe_sound_buffer")}, ignore);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("Assert failed! source/pc/pc-sound.cpp:53:Not implemented\n"
              "Input i to ignore this assert. Input nothing to proceed to assert handler\n"
              "loader returned null\n",
              r.out);

    // An empty answer goes on to the handler, which aborts. The program then ends by a signal, so
    // exited is false and SIGABRT is read from the signal field.
    ProcessOptions proceed;
    proceed.input = "\n";
    r = RunProcess({ProbePath("probe_sound_buffer")}, proceed);
    EXPECT_FALSE(r.exited) << "the assertion handler ends the program";
    EXPECT_EQ(SIGABRT, r.signal);
}

TEST(SoundHeard, WaveWriterRecordsTheConvertedSamples)
{
    // A float file (with samples beyond full scale) and a three-channel file
    // played through OpenAL Soft's wave writer: the recording holds exactly
    // the converted samples, not raw bytes. Stereo sources with direct
    // channels reach the recording unchanged; mono ones are panned.
    const std::string made = MakeTempDir() + "/float-stereo.wav";
    std::vector<float> loud = Sine(2, 44100, 22050, 440, 0.5);
    // Tripling an amplitude of 0.5 reaches 1.5 in this stretch, so the recording also shows that
    // clipping happened before OpenAL got the data.
    for (size_t i = 2000; i < 2100; i++)
        loud[i] *= 3.0f;
    ASSERT_TRUE(WriteSoundFile(made, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, loud));
    const std::string paths[] = {made, AudioFixture("gen-3ch-16bit-22050-1s.wav")};
    for (const std::string& path : paths)
    {
        SCOPED_TRACE(path);
        int channels = 0;
        // The expected samples come from the loader's own conversion, so this test is about what
        // OpenAL was given. Whether the conversion is right is settled by the checksum and mixing
        // tests.
        std::vector<short> expected = ConvertedSamples(path, &channels);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(2, channels);
        SF_INFO info = {};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(nullptr, f);
        sf_close(f);

        const std::string dir = MakeTempDir();
        const std::string wav = dir + "/out.wav";
        ProcessOptions options;
        // Recording at the file's own sample rate avoids resampling, which would change the
        // samples and rule out an exact comparison.
        options.env = WaveWriterEnvironment(dir, info.samplerate, wav);
        // The extra 0.4 s lets the effect reach its end by itself and leaves some silence to check
        // after it.
        const double seconds = (double)info.frames / info.samplerate + 0.4;
        ProcessResult r = RunProcess({ProbePath("probe_audio_play"), "effect", path, std::to_string(seconds)}, options);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find("status 0")) << "stopped at its end";

        int recordedChannels = 0;
        std::vector<short> recorded = ReadShorts(wav, &recordedChannels);
        ASSERT_EQ(2, recordedChannels);
        const std::vector<short>& heard = recorded;
        // Finds the first non-zero sample and steps back to the start of its frame, so left and
        // right stay paired: a first sound at index 7 in stereo gives 7 - 7 % 2 = 6. A silent
        // vector gives its full size.
        auto firstSound = [channels](const std::vector<short>& v) {
            size_t i = (size_t)(std::find_if(v.begin(), v.end(), [](short s) { return s != 0; }) - v.begin());
            return i - i % channels;
        };
        const size_t lead = firstSound(expected);
        const size_t first = firstSound(heard);
        ASSERT_LT(first, heard.size()) << "nothing was heard";
        // The converted sound may itself begin with zeros, which cannot be told from the silence
        // before playback. Subtracting that lead gives its true start, and the check keeps the
        // unsigned subtraction from wrapping.
        ASSERT_GE(first, lead);
        const size_t start = first - lead;
        // The segment is cut out with plain iterator arithmetic, so a recording that is too short
        // must stop the test first.
        ASSERT_GE(heard.size(), start + expected.size()) << "the whole sound was recorded";
        std::vector<short> segment(heard.begin() + start, heard.begin() + start + expected.size());
        auto diff = std::mismatch(segment.begin(), segment.end(), expected.begin());
        // When the two match, both iterators are at the end and must not be dereferenced, so the
        // message picks 0 in that case.
        EXPECT_TRUE(diff.first == segment.end())
            << "the recording differs from the converted samples at sample " << (diff.first - segment.begin())
            << ": heard " << (diff.first == segment.end() ? 0 : *diff.first) << ", expected "
            << (diff.first == segment.end() ? 0 : *diff.second);
        // Anything non-zero after the last expected sample would mean the effect looped or that
        // OpenAL was given more bytes than the sound has.
        EXPECT_TRUE(std::all_of(heard.begin() + start + expected.size(), heard.end(), [](short s) { return s == 0; }))
            << "silence after the end";
    }
}
