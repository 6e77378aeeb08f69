// pc-sound: sound effects on the desktop, and the OpenAL error report.
//
// The samples are read in a block that grows as data really arrives, so a
// header that lies about the length cannot make us reserve memory the file
// does not fill, and the block is dropped once OpenAL has its copy. Depends
// on libsndfile for reading and converting, and on OpenAL for the buffer and
// source.
#include "pc-sound.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "port/port-system.h"
#include "zarn-assert.h"

namespace zarn
{

namespace
{

// Frames converted per libsndfile call.
const sf_count_t kChunkFrames = 4096;
// A file that does not say how long it is starts with room for this many frames.
const sf_count_t kUnknownLengthFrames = 65536;

// Reported lines of the checks in LoadFile, LoadBuffer and the allocation;
// they stay fixed so that reports read the same across edits.
const unsigned int kLineGenBuffer = 24;
const unsigned int kLineGenSource = 25;
const int kLineOutOfMemory = 35;
const unsigned int kLineBufferData = 39;
const unsigned int kLineAttachBuffer = 42;
const int kLineNotImplemented = 53;

const char* ALErrorMessage(ALenum error)
{
    switch (error)
    {
    case AL_INVALID_NAME:
        return "AL_INVALID_NAME: a bad name (ID) was passed to an OpenAL function";
    case AL_INVALID_ENUM:
        return "AL_INVALID_ENUM: an invalid enum value was passed to an OpenAL function";
    case AL_INVALID_VALUE:
        return "AL_INVALID_VALUE: an invalid value was passed to an OpenAL function";
    case AL_INVALID_OPERATION:
        return "AL_INVALID_OPERATION: the requested operation is not valid";
    case AL_OUT_OF_MEMORY:
        return "AL_OUT_OF_MEMORY: the requested operation resulted in OpenAL running out of memory";
    default:
        return nullptr;
    }
}

// Integer formats libsndfile already scales to 16 bits by shifting; floating
// point and compressed data go through float so they keep their true level.
bool ReadsAsShort(const SF_INFO& info)
{
    switch (info.format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
        return info.channels <= 2;
    default:
        return false;
    }
}

// Containers that store PCM samples as they are, with nothing in between.
bool StoresPlainSamples(const SF_INFO& info)
{
    switch (info.format & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_W64:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_CAF:
    case SF_FORMAT_RAW:
        return true;
    default:
        return false;
    }
}

// 16-bit PCM stored plainly in this machine's byte order is read as it lies
// in the file, without a conversion pass. (FLAC also says PCM_16, but its
// bytes are compressed and only decode through the sample readers.)
bool ReadsAsRaw(SNDFILE* file, const SF_INFO& info)
{
    return (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 && info.channels <= 2 && StoresPlainSamples(info) &&
           sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_FALSE;
}

short FloatTo16(float sample)
{
    sample = std::min(1.0f, std::max(-1.0f, sample));
    return (short)lrintf(sample * 32767.0f);
}

// The size of the file at path, or 0 when it cannot be told.
sf_count_t FileBytes(const char* path)
{
    long long size = port::FileSize(path);
    return size > 0 ? (sf_count_t)size : 0;
}

// The sample block is gone after the upload; the field then points here.
u8* LoadedMarker()
{
    static u8 marker;
    return &marker;
}

} // namespace

void ReportALError(const std::string& filename, unsigned int line, ALenum error)
{
    fprintf(stderr, "***ERROR*** (%s: %u)\n", filename.c_str(), line);
    const char* message = ALErrorMessage(error);
    if (message)
        fprintf(stderr, "%s\n", message);
    else
        fprintf(stderr, "UNKNOWN AL ERROR: %d\n", (int)error);
    fflush(stderr);
}

void check_al_errors(const std::string& filename, unsigned int line)
{
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        ReportALError(filename, line, error);
}

ALenum SoundFormatForChannels(int channels)
{
    return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

void ConvertFramesTo16(const float* in, long long frames, int channels, short* out)
{
    if (channels <= 2)
    {
        for (long long i = 0; i < frames * channels; i++)
            out[i] = FloatTo16(in[i]);
        return;
    }
    // The first two channels are left and right; every further channel is
    // shared by both sides at half weight. Each side is a weighted mean, so
    // the mix never exceeds the loudest input.
    const float shared = 0.5f;
    const float norm = 1.0f / (1.0f + shared * (float)(channels - 2));
    for (long long f = 0; f < frames; f++)
    {
        const float* frame = in + f * channels;
        float rest = 0.0f;
        for (int c = 2; c < channels; c++)
            rest += frame[c];
        out[2 * f] = FloatTo16((frame[0] + shared * rest) * norm);
        out[2 * f + 1] = FloatTo16((frame[1] + shared * rest) * norm);
    }
}

long long SoundPC::ReadSamples16(const SF_INFO& info, const char* path)
{
    const int outChannels = info.channels == 1 ? 1 : 2;
    const long long frameBytes = 2LL * outChannels;
    // alBufferData takes its size as an ALsizei.
    const sf_count_t maxFrames = INT_MAX / frameBytes;
    const bool lengthKnown = info.frames >= 0 && info.frames != SF_COUNT_MAX;
    if (lengthKnown && info.frames > maxFrames)
    {
        printf("Sound file too long for one OpenAL buffer: '%s'\n", path);
        return -1;
    }

    // A declared length is a promise the bytes may not keep: the block
    // starts no larger than the file could fill as plain PCM and grows as
    // data really arrives, up to the declared length.
    const sf_count_t limit = lengthKnown ? info.frames : maxFrames;
    sf_count_t capacity = std::min(limit, std::max(kUnknownLengthFrames, FileBytes(path) / (sf_count_t)frameBytes * 2));
    sampleData = (u8*)malloc((size_t)std::max(capacity, (sf_count_t)1) * frameBytes);
    ZARN_ASSERT_AT(kLineOutOfMemory, sampleData != nullptr, "Out of memory!");
    if (!sampleData)
        return -1;

    const bool asRaw = ReadsAsRaw(sndFile, info);
    const bool asShort = ReadsAsShort(info);
    std::vector<float> chunk(asShort ? 0 : (size_t)kChunkFrames * info.channels);
    sf_count_t frames = 0;
    for (;;)
    {
        if (frames == capacity)
        {
            if (lengthKnown && capacity == limit)
                break;
            if (capacity == maxFrames)
            {
                std::vector<float> probe((size_t)info.channels);
                if (sf_readf_float(sndFile, probe.data(), 1) <= 0)
                    break;
                printf("Sound file too long for one OpenAL buffer: '%s'\n", path);
                return -1;
            }
            sf_count_t grown = std::min(capacity * 2, limit);
            u8* bigger = (u8*)realloc(sampleData, (size_t)grown * frameBytes);
            ZARN_ASSERT_AT(kLineOutOfMemory, bigger != nullptr, "Out of memory!");
            if (!bigger)
                return -1;
            sampleData = bigger;
            capacity = grown;
        }
        short* out = (short*)sampleData + frames * outChannels;
        sf_count_t read;
        if (asRaw)
        {
            const sf_count_t bytes = sf_read_raw(sndFile, out, (capacity - frames) * frameBytes);
            read = bytes > 0 ? bytes / frameBytes : bytes;
            // A torn last frame ends the data; it is not uploaded.
            if (bytes > 0 && bytes % frameBytes != 0)
                return (frames + read) * frameBytes;
        }
        else if (asShort)
        {
            read = sf_readf_short(sndFile, out, capacity - frames);
        }
        else
        {
            read = sf_readf_float(sndFile, chunk.data(), std::min(kChunkFrames, capacity - frames));
            if (read > 0)
                ConvertFramesTo16(chunk.data(), read, info.channels, out);
        }
        if (read <= 0)
            break;
        frames += read;
    }
    return frames * frameBytes;
}

bool SoundPC::LoadFile(const char* path)
{
    printf("Loading sound file: %s\n", path);
    // A sound loaded earlier goes first: its source and buffer would
    // otherwise be lost, and its loaded marker is no block that a failure
    // below could free.
    UnloadData();
    SF_INFO info = {};
    sndFile = port::OpenSoundFile(path, SFM_READ, &info);
    if (!sndFile)
    {
        printf("Error opening the file '%s'\n", path);
        return false;
    }
    alCallImpl(__FILE__, kLineGenBuffer, alGenBuffers, 1, &buffer);
    alCallImpl(__FILE__, kLineGenSource, alGenSources, 1, &source);

    const ALenum format = SoundFormatForChannels(info.channels);
    const long long bytes = ReadSamples16(info, path);
    sf_close(sndFile);
    sndFile = nullptr;
    if (bytes < 0)
    {
        free(sampleData);
        sampleData = nullptr;
        ReleaseALObjects();
        return false;
    }

    alBufferData(buffer, format, sampleData, (ALsizei)bytes, info.samplerate);
    check_al_errors(__FILE__, kLineBufferData);
    alSourcei(source, AL_BUFFER, (ALint)buffer);
    check_al_errors(__FILE__, kLineAttachBuffer);

    free(sampleData);
    sampleData = LoadedMarker();
    printf("Sound loaded\n");
    return true;
}

bool SoundPC::LoadBuffer(const u8* data, size_t size)
{
    (void)data;
    (void)size;
    ZARN_ASSERT_AT(kLineNotImplemented, false, "Not implemented");
    return false;
}

void SoundPC::ReleaseALObjects()
{
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    source = 0;
    buffer = 0;
}

void SoundPC::UnloadData()
{
    if (!sampleData)
        return;
    ReleaseALObjects();
    sampleData = nullptr;
}

void SoundPC::Play(float, float)
{
    alSourcePlay(source);
}

void SoundPC::SetPaused(bool paused)
{
    if (paused)
        alSourcePause(source);
    else
        alSourcePlay(source);
}

void SoundPC::SetLooping(bool loop)
{
    looping = loop;
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void SoundPC::Stop()
{
    alSourceStop(source);
}

float SoundPC::GetElapsedSeconds()
{
    ALfloat seconds = 0.0f;
    alGetSourcef(source, AL_SEC_OFFSET, &seconds);
    return seconds;
}

void SoundPC::SetElapsedSeconds(float seconds)
{
    alSourcef(source, AL_SEC_OFFSET, seconds);
}

SoundStatus SoundStatusFromALState(ALint state)
{
    switch (state)
    {
    case AL_STOPPED:
        return SoundStopped;
    case AL_PLAYING:
        return SoundPlaying;
    case AL_PAUSED:
        return SoundPaused;
    default:
        return SoundInitial;
    }
}

SoundStatus SoundPC::GetStatus()
{
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return SoundStatusFromALState(state);
}

void SoundPC::UpdatePlay()
{
}

SoundPC::~SoundPC()
{
    UnloadData();
}

} // namespace zarn
