// pc-music: Ogg Vorbis songs on the desktop.
//
// Preloading reads the file through libvorbisfile's own stdio callbacks;
// streaming reads it through ours, which keep their place in the object and
// can reopen the file if the decoder closed it. Depends on libvorbisfile,
// OpenAL, pc-sound for the OpenAL error report and pc-ogg-end for the
// cut-short warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <vorbis/vorbisfile.h>
#pragma GCC diagnostic pop

#include "pc-music.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

#include "pc-sound.h"
#include "port/port-files.h"
#include "port/port-system.h"

namespace zarn
{

namespace
{

// Reported lines of each OpenAL check; they stay fixed so that reports read
// the same across edits.
const unsigned int kLineGenSource = 246;
const unsigned int kLinePitch = 247;
const unsigned int kLineGain = 248;
const unsigned int kLinePosition = 250;
const unsigned int kLineVelocity = 251;
const unsigned int kLineLooping = 252;
const unsigned int kLineIsSource = 258;
const unsigned int kLineGenBuffer = 301;
const unsigned int kLineBufferData = 315;
const unsigned int kLineAttachBuffer = 316;
const unsigned int kLineGenStreamBuffers = 355;
const unsigned int kLineStreamBufferData = 378;
const unsigned int kLineStreamQueue = 381;
const unsigned int kLineDeleteSource = 394;
const unsigned int kLineDeleteBuffers = 395;
const unsigned int kLinePlay = 407;
const unsigned int kLinePause = 420;
const unsigned int kLineResume = 423;
const unsigned int kLineSetLooping = 430;
const unsigned int kLineStop = 434;
const unsigned int kLineSetOffset = 449;
const unsigned int kLineProcessed = 553;
const unsigned int kLineUnqueue = 563;
const unsigned int kLineRefillData = 571;
const unsigned int kLineRequeue = 572;

// The pointer is the MusicPC that OpenOggCallbacks gave to the decoder as its data source.
MusicPC& StreamState(void* state)
{
    return *static_cast<MusicPC*>(state);
}

// Returns null for a code it does not know, so the caller has to test the result before printing
// it.
const char* RewindErrorLine(int result)
{
    switch (result)
    {
    case OV_EOF:
        return "ERROR: OV_EOF found when trying to loop";
    case OV_ENOSEEK:
        return "ERROR: OV_ENOSEEK found when trying to loop";
    case OV_EBADLINK:
        return "ERROR: OV_EBADLINK found when trying to loop";
    case OV_EINVAL:
        return "ERROR: OV_EINVAL found when trying to loop";
    case OV_EFAULT:
        return "ERROR: OV_EFAULT found when trying to loop";
    case OV_EREAD:
        return "ERROR: OV_EREAD found when trying to loop";
    default:
        return nullptr;
    }
}

} // namespace

// A song cut short decodes and plays up to the cut; say so, since nothing
// else will.
static void WarnIfCutShort(const char* path)
{
    if (OggFileCutShort(path))
        std::cerr << "OGG Warning: " << path << " is cut short: it ends before its last page" << std::endl;
}

// ---- decoder callbacks over the stream state

size_t read_ogg_callback(void* destination, size_t size, size_t count, void* state)
{
    // Stands in for fread. The request is cut to what is left of the song: with streamSize 10000
    // and readPosition 9000, a request for 8500 bytes becomes 1000. At the end it becomes 0, which
    // the decoder takes as end of file. The result is a byte count, which matches fread's item
    // count when size is 1, as libvorbisfile passes it.
    MusicPC& music = StreamState(state);
    long long length = (long long)size * (long long)count;
    const long long remaining = (long long)music.streamSize - music.readPosition;
    if (length > remaining)
        length = std::max(remaining, 0LL);

    if (!music.fileStream.is_open())
    {
        port::OpenForReading(music.fileStream, music.fileName.c_str());
        if (!music.fileStream.is_open())
        {
            std::cerr << "ERROR: Could not re-open streaming file \"" << music.fileName << "\"" << std::endl;
            return 0;
        }
    }
    music.fileStream.clear();
    // The place is set from readPosition on every read, since the seek callback moves only that
    // number and a reopened file starts at 0.
    music.fileStream.seekg(music.readPosition, std::ios::beg);
    music.fileStream.read(static_cast<char*>(destination), (std::streamsize)length);
    // A short read sets both the eof and the fail bit, so eof must be tested first or the bytes
    // that did arrive would be thrown away as an error.
    if (music.fileStream.eof())
    {
        // The file is shorter than when it was measured: hand over only
        // the bytes that really arrived.
        music.fileStream.clear();
        // clear() resets only the state bits; gcount still tells how much the last read delivered.
        length = music.fileStream.gcount();
    }
    else if (music.fileStream.fail())
    {
        std::cerr << "ERROR: OGG stream has fail bit set " << music.fileName << std::endl;
        music.fileStream.clear();
        return 0;
    }
    music.readPosition += (int)length;
    music.fileStream.clear();
    return (size_t)length;
}

// Moves only readPosition; the file itself is positioned by the next read. A target outside the
// song is clamped to the nearer end and reported as -1. Exactly streamSize is allowed, because the
// decoder seeks to the end to learn the length.
int seek_ogg_callback(void* state, ogg_int64_t offset, int whence)
{
    MusicPC& music = StreamState(state);
    long long position;
    switch (whence)
    {
    case SEEK_SET:
        position = offset;
        break;
    case SEEK_CUR:
        position = (long long)music.readPosition + offset;
        break;
    case SEEK_END:
        position = (long long)music.streamSize + offset;
        break;
    default:
        return -1;
    }
    if (position < 0)
    {
        music.readPosition = 0;
        return -1;
    }
    if (position > music.streamSize)
    {
        music.readPosition = music.streamSize;
        return -1;
    }
    music.readPosition = (int)position;
    return 0;
}

// Only the stream is closed. fileName and readPosition survive, and they are all the read callback
// needs to reopen the file and carry on at the same place.
int close_ogg_callback(void* state)
{
    // ifstream::close sets the fail state itself when closing fails.
    StreamState(state).fileStream.close();
    return 0;
}

// Answers from readPosition, because after a seek callback the stream's own position is out of
// date until the next read.
long tell_ogg_callback(void* state)
{
    return StreamState(state).readPosition;
}

// ---- loading

bool MusicPC::LoadFile(const char* path)
{
    return LoadFileNonStreaming(path);
}

bool MusicPC::LoadBuffer(const u8*, size_t)
{
    return false;
}

// Leaves the file open in the object; AbandonPreloadedFile closes it, or the destructor if it is
// still open then.
bool MusicPC::LoadAudioDataFilePtr(const char* path)
{
    fileName = path;
    file = port::OpenFile(path, "rb");
    if (!file)
    {
        std::cerr << "OGG Error: could not open file" << path << std::endl;
        return false;
    }
    return true;
}

bool MusicPC::OpenOggNoCallbacks()
{
    // NOCLOSE keeps ov_clear from closing the file, so the fclose in AbandonPreloadedFile is the
    // only one. If opening fails, decoderOpen stays false and ov_clear is not called on a decoder
    // that never opened.
    if (ov_open_callbacks(file, &vorbisFile, nullptr, 0, OV_CALLBACKS_NOCLOSE) < 0)
    {
        std::cerr << "OGG Error: could not use ov_open_callbacks" << std::endl;
        return false;
    }
    decoderOpen = true;
    return true;
}

// Takes channels and rate from the decoder and chooses the OpenAL format. The sample size is fixed
// at 16 bits because ReadOggToPCMBuffer asks ov_read for 2-byte samples. Missing info counts as 0
// channels and so ends in the error branch, as does anything beyond stereo.
bool MusicPC::ReadOggProperties()
{
    vorbis_info* info = ov_info(&vorbisFile, -1);
    channels = info ? (u8)info->channels : 0;
    sampleRate = info ? (int)info->rate : 0;
    bitsPerSample = 16;
    if (channels == 1)
        format = bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    else if (channels == 2)
        format = bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    else
    {
        std::cerr << "ERROR: unrecognised ogg format: " << (int)channels << " channels, " << (int)bitsPerSample
                  << " bps" << std::endl;
        if (fileStream.is_open())
            fileStream.close();
        return false;
    }
    return true;
}

// Creates the source with neutral pitch and gain, at rest at the origin. streaming must already
// have its final value, since SourceLoops uses it to decide the looping flag.
void MusicPC::SetALSourceToOrigo()
{
    alGenSources(1, &source);
    check_al_errors(__FILE__, kLineGenSource);
    // Tells UnloadData that there is a source to delete.
    sourceGenerated = true;
    alSourcef(source, AL_PITCH, 1.0f);
    check_al_errors(__FILE__, kLinePitch);
    alSourcef(source, AL_GAIN, 1.0f);
    check_al_errors(__FILE__, kLineGain);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    check_al_errors(__FILE__, kLinePosition);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    check_al_errors(__FILE__, kLineVelocity);
    alSourcei(source, AL_LOOPING, SourceLoops() ? AL_TRUE : AL_FALSE);
    check_al_errors(__FILE__, kLineLooping);
}

// A looping source never hands back its queued buffers, so a streamed song
// would repeat its first two chunks; the decoder does its looping instead.
bool MusicPC::SourceLoops() const
{
    return looping && !streaming;
}

bool MusicPC::VerifyALSource()
{
    const ALboolean valid = alIsSource(source);
    check_al_errors(__FILE__, kLineIsSource);
    if (!valid)
    {
        std::cerr << "Audiodata did not get valid AL source ID" << source << std::endl;
        return false;
    }
    std::cout << "Ogg file loaded ok" << std::endl;
    return true;
}

// Closes the song file of a preloaded load that went wrong.
void MusicPC::AbandonPreloadedFile()
{
    // The decoder goes first, since it still refers to the file. Both parts are guarded, so this
    // works after a failure at any stage and also as the normal clean-up.
    if (decoderOpen)
    {
        ov_clear(&vorbisFile);
        decoderOpen = false;
    }
    if (file)
    {
        fclose(file);
        file = nullptr;
    }
}

// Decodes the whole song into one OpenAL buffer, then closes the decoder and the file. A failure
// along the way closes those two as well, but leaves any source, buffer and PCM memory already
// made for UnloadData, which the destructor runs.
bool MusicPC::LoadFileNonStreaming(const char* path)
{
    // Reading the error also clears it, so the first check below cannot report something left over
    // from earlier calls.
    alGetError();
    if (!LoadAudioDataFilePtr(path))
        return false;
    if (!OpenOggNoCallbacks() || !ReadOggProperties())
    {
        AbandonPreloadedFile();
        return false;
    }
    WarnIfCutShort(path);

    alGenBuffers(1, &buffers[0]);
    check_al_errors(__FILE__, kLineGenBuffer);
    buffersGenerated = 1;
    SetALSourceToOrigo();

    // Sized in 64 bits: a long song must fail here, not wrap to a small or
    // negative allocation.
    const ogg_int64_t frames = ov_pcm_total(&vorbisFile, -1);
    if (frames < 0)
    {
        std::cerr << "OGG Error: could not tell the length of " << path << std::endl;
        AbandonPreloadedFile();
        return false;
    }
    // Two bytes per sample: three minutes of stereo at 44100 Hz is 7938000 frames, or 31752000
    // bytes. At that rate the INT_MAX limit is reached after roughly 3 hours 22 minutes.
    const long long bytes = (long long)channels * frames * 2;
    if (bytes > INT_MAX)
    {
        std::cerr << "OGG Error: song too long for one OpenAL buffer: " << path << std::endl;
        AbandonPreloadedFile();
        return false;
    }
    // malloc(0) may return null, which would be reported as out of memory. Asking for at least one
    // byte lets an empty song reach the message about no decoded sound.
    pcmBuffer = (u8*)malloc((size_t)std::max(bytes, 1LL));
    if (!pcmBuffer)
    {
        std::cerr << "OGG Error: out of memory for " << path << std::endl;
        AbandonPreloadedFile();
        return false;
    }

    const int decoded = ReadOggToPCMBuffer(pcmBuffer, (int)bytes);
    if (decoded <= 0)
    {
        if (decoded == 0)
            std::cerr << "OGG Error: no sound decoded from " << path << std::endl;
        AbandonPreloadedFile();
        return false;
    }
    std::cout << "PCM data buffered" << std::endl;

    // Uses the decoded count rather than the expected size, so a song that ended early does not
    // play uninitialised memory at its tail.
    alBufferData(buffers[0], format, pcmBuffer, decoded, sampleRate);
    check_al_errors(__FILE__, kLineBufferData);
    alSourcei(source, AL_BUFFER, (ALint)buffers[0]);
    check_al_errors(__FILE__, kLineAttachBuffer);

    if (!VerifyALSource())
    {
        AbandonPreloadedFile();
        return false;
    }
    // alBufferData has taken its own copy of the samples, so the decoding memory is no longer
    // needed.
    free(pcmBuffer);
    pcmBuffer = nullptr;
    AbandonPreloadedFile();
    return true;
}

// Opens the song for the callbacks and measures it. The stream stays open on success, with
// readPosition at the start and streamSize as the limit that the read and seek callbacks keep to.
bool MusicPC::LoadAudioDataStreaming(const char* path)
{
    std::cout << "Loading Ogg file: " << path << std::endl;
    fileName = path;
    port::OpenForReading(fileStream, path);
    if (!fileStream.is_open())
    {
        std::cerr << "OGG Error: could not open file" << path << std::endl;
        return false;
    }
    fileStream.seekg(0, std::ios::beg);
    // This maximum means no limit, so ignore runs to the end of the file and gcount gives its size
    // in bytes.
    fileStream.ignore(std::numeric_limits<std::streamsize>::max());
    const std::streamsize size = fileStream.gcount();
    // Running to the end set the eof bit; clearing it lets the tests below judge the seek back to
    // the start alone.
    fileStream.clear();
    fileStream.seekg(0, std::ios::beg);
    readPosition = 0;
    if (fileStream.eof())
    {
        std::cerr << "ERROR: Already reached EOF without loading data" << std::endl;
        fileStream.close();
        return false;
    }
    if (fileStream.fail())
    {
        std::cerr << "ERROR: Fail bit set" << std::endl;
        return false;
    }
    // Positions are kept in 32 bits.
    if (size > INT_MAX)
    {
        std::cerr << "OGG Error: file too large to stream: " << path << std::endl;
        fileStream.close();
        return false;
    }
    streamSize = (int)size;
    return true;
}

bool MusicPC::OpenOggCallbacks()
{
    const ov_callbacks callbacks = {read_ogg_callback, seek_ogg_callback, close_ogg_callback, tell_ogg_callback};
    // The decoder keeps this object's address as its data source, so the object must stay where it
    // is in memory while the decoder is open.
    if (ov_open_callbacks(this, &vorbisFile, nullptr, 0, callbacks) < 0)
    {
        std::cerr << "OGG Error: could not use ov_open_callbacks" << std::endl;
        fileStream.close();
        return false;
    }
    decoderOpen = true;
    return true;
}

// Opens the song through the callbacks and queues the first chunks; the rest is decoded by
// UpdatePlay during playback. After a failure, whatever was opened or generated stays recorded in
// the object for UnloadData to release.
bool MusicPC::LoadFileStreaming(const char* path)
{
    if (!LoadAudioDataStreaming(path) || !OpenOggCallbacks() || !ReadOggProperties())
        return false;
    WarnIfCutShort(path);
    // Must be set before SetALSourceToOrigo, or a looping song would get a looping source.
    streaming = true;

    alGenBuffers(kBufferCount, buffers);
    check_al_errors(__FILE__, kLineGenStreamBuffers);
    buffersGenerated = kBufferCount;
    SetALSourceToOrigo();

    // Kept for as long as the song is loaded, since UpdatePlay decodes each later chunk into it.
    pcmBuffer = (u8*)malloc(kChunkBytes);
    if (!pcmBuffer)
    {
        std::cerr << "OGG Error: out of memory for " << path << std::endl;
        return false;
    }
    CopyToAL();
    return VerifyALSource();
}

// ---- decoding

int MusicPC::ReadOggToPCMBuffer(u8* buffer, int size)
{
    // Returns size when the buffer was filled, a smaller count when the song ended first, and -1
    // on an error. With size 8000 and 3000 bytes left in the song, the loop gathers 3000, the next
    // ov_read returns 0, the decoder is rewound and 3000 is returned.
    int sum = 0;
    while (sum < size)
    {
        const int request = std::min(size - sum, kDecodeRequestBytes);
        // ov_read may deliver less than requested, hence the loop. The arguments 0, 2, 1 ask for
        // little-endian, 2-byte, signed samples, which the 16-bit OpenAL formats expect on a
        // little-endian machine.
        const long result = ov_read(&vorbisFile, (char*)buffer + sum, request, 0, 2, 1, &currentSection);
        if (result == OV_HOLE)
        {
            std::cerr << "ERROR: OV_HOLE found in update of buffer " << std::endl;
            return -1;
        }
        if (result == OV_EBADLINK)
        {
            std::cerr << "ERROR: OV_EBADLINK found in update of buffer " << std::endl;
            return -1;
        }
        if (result == OV_EINVAL)
        {
            std::cerr << "ERROR: OV_EINVAL found in update of buffer " << std::endl;
            return -1;
        }
        if (result < 0)
            return -1;
        if (result == 0)
        {
            // End of the song: the next read starts again at its beginning.
            const int rewind = ov_raw_seek(&vorbisFile, 0);
            // Zero means the rewind worked. Only then may the short count be returned, because the
            // next call relies on starting at the beginning.
            if (rewind == 0)
                return sum;
            const char* line = RewindErrorLine(rewind);
            if (line)
                std::cerr << line << std::endl;
            std::cerr << "ERROR: Unknown error in ov_raw_seek" << std::endl;
            return -1;
        }
        sum += (int)result;
    }
    return size;
}

// One streaming chunk. A read that found the song just rewound and decoded
// nothing is tried once more, so the chunk starts the song again instead of
// leaving a buffer empty.
int MusicPC::ReadChunk()
{
    int count = ReadOggToPCMBuffer(pcmBuffer, kChunkBytes);
    // This happens when the previous chunk ended exactly on the song's last sample. Trying only
    // once more keeps a song without any samples from looping here forever.
    if (count == 0)
        count = ReadOggToPCMBuffer(pcmBuffer, kChunkBytes);
    return count;
}

// Expects count bytes in pcmBuffer and a buffer that is off the queue, since OpenAL refuses to
// refill one that is still queued. A short count makes a shorter buffer; no silence is added. The
// two line numbers only label the error reports.
void MusicPC::FillAndQueue(ALuint buffer, int count, unsigned int bufferDataLine, unsigned int queueLine)
{
    alBufferData(buffer, format, pcmBuffer, count, sampleRate);
    check_al_errors(__FILE__, bufferDataLine);
    alSourceQueueBuffers(source, 1, &buffer);
    check_al_errors(__FILE__, queueLine);
}

// Fills every buffer before queueing them together in array order, so the first chunks of the song
// play in sequence.
void MusicPC::CopyToAL()
{
    for (int i = 0; i < kBufferCount; i++)
    {
        const int count = ReadChunk();
        // A failed read returns -1, which OpenAL would reject as a size; it becomes an empty
        // buffer instead.
        alBufferData(buffers[i], format, pcmBuffer, std::max(count, 0), sampleRate);
        check_al_errors(__FILE__, kLineStreamBufferData);
    }
    alSourceQueueBuffers(source, kBufferCount, buffers);
    check_al_errors(__FILE__, kLineStreamQueue);
}

void MusicPC::Rebuffer()
{
    CopyToAL();
}

void MusicPC::ResumeIfRanDry()
{
    // When updates come too late the source plays out its queue and stops, and queueing more
    // buffers does not start it again. Stop leaves the same state behind, so playWanted tells the
    // two apart. The queued test avoids starting a source with nothing to play.
    if (!playWanted)
        return;
    ALint state = AL_INITIAL;
    ALint queued = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (state == AL_STOPPED && queued > 0)
        alSourcePlay(source);
}

// Refills the buffers the source has finished with. It has to be called regularly during playback,
// at shorter intervals than the queued chunks last, or the sound breaks off until the next call.
// For a preloaded song it returns at once.
void MusicPC::UpdatePlay()
{
    if (!streaming || !pcmBuffer)
        return;
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    check_al_errors(__FILE__, kLineProcessed);
    if (processed <= 0)
        return;

    for (ALint i = 0; i < processed; i++)
    {
        // OpenAL hands back the oldest finished buffer and writes its name here, so buffers rejoin
        // the queue in the order they were played.
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        check_al_errors(__FILE__, kLineUnqueue);
        memset(pcmBuffer, 0, kChunkBytes);
        const int count = ReadChunk();
        if (count > 0)
            FillAndQueue(buffer, count, kLineRefillData, kLineRequeue);
        // A short chunk is also what the ordinary end of a song produces, so this message alone
        // does not mean that decoding failed.
        if (count < kChunkBytes)
            std::cout << "Data missing" << std::endl;
    }
    // Has to follow the refills, since it restarts the source only if something is queued.
    ResumeIfRanDry();
}

// ---- playback

void MusicPC::Play(float, float)
{
    // Both arguments are ignored. A paused source continues where it was, while one that is
    // already playing starts over from the beginning of its buffer or queue.
    alSourcePlay(source);
    check_al_errors(__FILE__, kLinePlay);
    playWanted = true;
}

// Acts only on a source in the opposite state, so pausing a stopped song does nothing and
// unpausing cannot start a song that was never played. playWanted follows, which keeps
// ResumeIfRanDry away from a paused song.
void MusicPC::SetPaused(bool paused)
{
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING && paused)
    {
        alCallImpl(__FILE__, kLinePause, alSourcePause, source);
        playWanted = false;
    }
    else if (state == AL_PAUSED && !paused)
    {
        alCallImpl(__FILE__, kLineResume, alSourcePlay, source);
        playWanted = true;
    }
}

void MusicPC::SetLooping(bool loop)
{
    // The wish is stored even for a streamed song, whose source itself is kept from looping by
    // SourceLoops.
    looping = loop;
    alSourcei(source, AL_LOOPING, SourceLoops() ? AL_TRUE : AL_FALSE);
    check_al_errors(__FILE__, kLineSetLooping);
}

// Stopping marks all queued buffers as processed, so the next UpdatePlay refills them. Clearing
// playWanted keeps that update from starting the song again.
void MusicPC::Stop()
{
    alSourceStop(source);
    check_al_errors(__FILE__, kLineStop);
    playWanted = false;
}

// For a streamed song this is the place within the queued chunks, not within the whole song, so it
// drops back whenever a finished chunk is unqueued.
float MusicPC::GetElapsedSeconds()
{
    ALfloat seconds = 0.0f;
    alGetSourcef(source, AL_SEC_OFFSET, &seconds);
    return seconds;
}

// Can only reach sound that is attached or queued at the moment; GetSeekableSeconds gives that
// range. OpenAL refuses an offset beyond it and the error is reported.
void MusicPC::SetElapsedSeconds(float seconds)
{
    alSourcef(source, AL_SEC_OFFSET, seconds);
    check_al_errors(__FILE__, kLineSetOffset);
}

// Turns the bytes the source holds into seconds. For 16-bit stereo at 44100 Hz, 1764000 bytes at 4
// bytes per frame are 441000 frames, or 10 seconds.
float MusicPC::GetSeekableSeconds()
{
    const int frameBytes = channels * (bitsPerSample / 8);
    // Covers a song that is not loaded, and keeps the divisions at the end from dividing by zero.
    if (!sourceGenerated || buffersGenerated == 0 || frameBytes <= 0 || sampleRate <= 0)
        return 0.0f;
    long long bytes = 0;
    if (!streaming)
    {
        ALint size = 0;
        alGetBufferi(buffers[0], AL_SIZE, &size);
        bytes = size;
    }
    else
    {
        // The offset counts from the first queued buffer; which of the two
        // is queued alone near the end is not known, so take the shorter.
        ALint queued = 0, sizes[kBufferCount] = {0, 0};
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        for (int i = 0; i < buffersGenerated; ++i)
            alGetBufferi(buffers[i], AL_SIZE, &sizes[i]);
        // With buffers of 8000 and 3000 bytes the result is 11000 when both are queued, 3000 when
        // one is, and 0 when none is.
        bytes = queued >= kBufferCount ? (long long)sizes[0] + sizes[1] : (queued > 0 ? std::min(sizes[0], sizes[1]) : 0);
    }
    return (float)((double)bytes / frameBytes / sampleRate);
}

SoundStatus MusicPC::GetStatus()
{
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return SoundStatusFromALState(state);
}

// Tells whether the song has stopped or will stop in less than the given time. A song that has not
// stopped but loops, or is streamed, gives false.
bool MusicPC::EndsWithin(float seconds)
{
    if (GetStatus() == SoundStopped)
        return true;
    // OpenAL marks the source stopped only on the mix after its last
    // sample, so a whole song loaded at once is measured by what is left of
    // its buffer. A streamed song is judged by its state alone.
    if (source == 0 || GetLooping())
        return false;
    // These locals hide the members of the same name: the figures come from the buffer actually
    // attached to the source.
    ALint type = 0, buffer = 0, offset = 0, size = 0, channels = 0, bits = 0, rate = 0;
    alGetSourcei(source, AL_SOURCE_TYPE, &type);
    alGetSourcei(source, AL_BUFFER, &buffer);
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    // A source with one buffer attached directly is static; one fed through a queue is of the
    // streaming type and leaves here.
    if (type != AL_STATIC || buffer == 0)
        return false;
    alGetBufferi((ALuint)buffer, AL_SIZE, &size);
    alGetBufferi((ALuint)buffer, AL_CHANNELS, &channels);
    alGetBufferi((ALuint)buffer, AL_BITS, &bits);
    alGetBufferi((ALuint)buffer, AL_FREQUENCY, &rate);
    // Fewer than 8 bits would make bits / 8 zero and the division below fail.
    if (channels <= 0 || bits < 8 || rate <= 0)
        return false;
    // 176400 bytes of 16-bit stereo are 44100 frames. At 44100 Hz and offset 39690, 4410 frames
    // remain: within 0.2 seconds (8820 frames), but not within 0.05 (2205).
    const long long frames = (long long)size / (channels * (bits / 8));
    return (double)(frames - offset) < (double)seconds * rate;
}

// ---- release

void MusicPC::UnloadData()
{
    // The source goes before the buffers, because OpenAL will not delete a buffer that a source
    // still uses. Every step is guarded or resets what it released, so a partly loaded song and a
    // repeated call are both handled.
    if (sourceGenerated)
    {
        alDeleteSources(1, &source);
        check_al_errors(__FILE__, kLineDeleteSource);
        sourceGenerated = false;
        source = 0;
    }
    if (buffersGenerated > 0)
    {
        alDeleteBuffers(buffersGenerated, buffers);
        check_al_errors(__FILE__, kLineDeleteBuffers);
        buffersGenerated = 0;
        buffers[0] = buffers[1] = 0;
    }
    free(pcmBuffer);
    pcmBuffer = nullptr;
    if (decoderOpen)
    {
        // For a streamed song this also calls close_ogg_callback, which closes fileStream.
        ov_clear(&vorbisFile);
        decoderOpen = false;
    }
    streaming = false;
    playWanted = false;
}

MusicPC::~MusicPC()
{
    // Runs while the members still exist, since clearing a streamed decoder calls back into
    // fileStream. The decoder never closes file itself, so it is closed separately here if a load
    // left it open.
    UnloadData();
    if (file)
        fclose(file);
    fileStream.close();
}

} // namespace zarn
