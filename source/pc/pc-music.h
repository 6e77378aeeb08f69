// pc-music: Ogg Vorbis songs on the desktop.
//
// LoadFile decodes the whole song up front into a single OpenAL buffer,
// which suits a song that must report its position exactly (the sync
// driver reads it). LoadFileStreaming keeps memory small instead: two
// 16384-byte buffers take turns on the source, and UpdatePlay decodes into
// whichever one OpenAL has finished with, starting the song over at its
// end. Depends on libvorbisfile and OpenAL, and on pc-sound for the OpenAL
// error report; needs the OpenAL context the platform makes current.
#pragma once

#include <fstream>
#include <string>

#include <AL/al.h>
// The header's ready-made callback records are only wanted in pc-music.cpp.
#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#define ZARN_UNDEF_OV_EXCLUDE
#endif
#include <vorbis/vorbisfile.h>
#ifdef ZARN_UNDEF_OV_EXCLUDE
#undef OV_EXCLUDE_STATIC_CALLBACKS
#undef ZARN_UNDEF_OV_EXCLUDE
#endif

#include "zarn-sound.h"
#include "zarn-types.h"

namespace zarn
{

class MusicPC : public Sound
{
public:
    static constexpr int kChunkBytes = 16384;
    static constexpr int kBufferCount = 2;
    static constexpr int kDecodeRequestBytes = 4096;

    ALuint buffers[kBufferCount] = {0, 0};
    std::string fileName;
    std::ifstream fileStream;
    FILE* file = nullptr;
    u8 channels = 0;
    int sampleRate = 0;
    u8 bitsPerSample = 16;
    int streamSize = 0;
    ALuint source = 0;
    int readPosition = 0;
    ALenum format = 0;
    OggVorbis_File vorbisFile = {};
    int currentSection = 0;
    u8* pcmBuffer = nullptr;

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
    bool EndsWithin(float seconds) override;
    void UpdatePlay() override;
    ~MusicPC() override;

    // How far SetElapsedSeconds can move the song: its whole length when
    // preloaded, what is queued when streamed; 0 with nothing loaded.
    float GetSeekableSeconds();

    bool LoadFileNonStreaming(const char* path);
    bool LoadFileStreaming(const char* path);
    void Rebuffer();
    bool LoadAudioDataFilePtr(const char* path);
    bool LoadAudioDataStreaming(const char* path);
    bool OpenOggCallbacks();
    bool OpenOggNoCallbacks();
    bool ReadOggProperties();
    int ReadOggToPCMBuffer(u8* buffer, int size);
    void CopyToAL();
    void SetALSourceToOrigo();
    bool VerifyALSource();

private:
    // What the object has made, so that unloading releases exactly that.
    int buffersGenerated = 0;
    bool sourceGenerated = false;
    bool decoderOpen = false;
    bool streaming = false;
    // Whether the application wants the song to be heard; a streamed source
    // that ran dry is started again only then.
    bool playWanted = false;

    bool SourceLoops() const;
    int ReadChunk();
    void FillAndQueue(ALuint buffer, int count, unsigned int bufferDataLine, unsigned int queueLine);
    void AbandonPreloadedFile();
    void ResumeIfRanDry();
};

// libvorbisfile's read, seek, close and tell callbacks over a MusicPC's
// stream state (fileName, fileStream, streamSize, readPosition).
size_t read_ogg_callback(void* destination, size_t size, size_t count, void* state);
int seek_ogg_callback(void* state, ogg_int64_t offset, int whence);
int close_ogg_callback(void* state);
long tell_ogg_callback(void* state);

// True when the last intact page of the regular file at path does not close
// its Ogg stream, i.e. the file was cut before the stream's end. Bytes after
// the closing page do not count. A file cut short still decodes up to the
// cut, so this is the only sign that the song is incomplete.
bool OggFileCutShort(const char* path);

} // namespace zarn
