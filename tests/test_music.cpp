// Ogg Vorbis songs: preloaded and streamed loads, their messages and
// failures, the decoder callbacks at and beyond the file's ends, playback
// states and looping, the streamed refill, and what the wave writer hears.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <AL/al.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <zlib.h>

#include "pc/pc-music.h"
#include "support/al_context.h"
#include "support/captured_output.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "zarn-main.h"

using namespace zarn;
using namespace zarn_test;

namespace
{

// The song's 16-bit PCM as plain libvorbisfile decodes it.
std::vector<short> DecodeOgg(const std::string& path)
{
    OggVorbis_File vf;
    // A failed open is recorded with EXPECT, not ASSERT, because ASSERT needs a function that
    // returns void and this one returns the samples.
    EXPECT_EQ(0, ov_fopen(path.c_str(), &vf)) << path;
    std::vector<short> pcm;
    char chunk[4096];
    int section = 0;
    long got;
    // The arguments ask for little-endian, 2-byte, signed samples. Each call returns a byte count
    // that may be well below 4096, 0 at the end of the song and a negative code on an error, so a
    // decoding error also ends the loop and leaves the samples gathered so far.
    while ((got = ov_read(&vf, chunk, sizeof(chunk), 0, 2, 1, &section)) > 0)
        pcm.insert(pcm.end(), (short*)chunk, (short*)(chunk + got));
    // ov_clear also closes the file that ov_fopen opened, so no separate fclose is needed.
    ov_clear(&vf);
    return pcm;
}

// A stereo Ogg Vorbis song of exactly the given length, made with libsndfile.
std::string MakeSong(const std::string& dir, const std::string& name, long frames, int channels = 2)
{
    const std::string path = dir + "/" + name;
    // The sine is passed as interleaved samples, so a stereo song of 8192 frames must decode to
    // 16384 shorts.
    EXPECT_TRUE(WriteSoundFile(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, channels, 44100,
                               Sine(channels, 44100, frames, 523.25, 0.4)));
    // Vorbis works in blocks, so the length is checked by decoding the file again: callers rely on
    // a song ending exactly where they asked, for instance on a chunk's edge.
    EXPECT_EQ((size_t)frames * channels, DecodeOgg(path).size()) << "the encoder kept the length";
    return path;
}

// Ogg's page checksum (polynomial 0x04c11db7, not reflected, initial 0).
uint32_t OggCrc(const std::string& page)
{
    uint32_t crc = 0;
    for (unsigned char byte : page)
    {
        // Each byte enters at the top of the register and is shifted out to the left, highest bit
        // first. A reflected CRC-32, such as zlib's, gives other values for the same page.
        crc ^= (uint32_t)byte << 24;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// Rewrites the last page's granule position, so the song claims that length.
void SetFinalGranule(const std::string& path, uint64_t granule)
{
    std::string bytes = ReadFileBytes(path);
    // The last capture pattern marks the start of the last page. In its header the granule
    // position takes bytes 6 to 13, the checksum bytes 22 to 25, byte 26 counts the segments, and
    // their lengths follow from byte 27.
    const size_t page = bytes.rfind("OggS");
    ASSERT_NE(std::string::npos, page);
    // The granule is stored lowest byte first: for 1 << 40, byte 5 of the eight becomes 1 and the
    // other seven become 0.
    for (int i = 0; i < 8; i++)
        bytes[page + 6 + i] = (char)((granule >> (8 * i)) & 0xFF);
    const size_t segments = (unsigned char)bytes[page + 26];
    // A page is its 27 fixed bytes, the segment table and the sum of the lengths in that table.
    // With 2 segments of 255 and 10 bytes that makes 27 + 2 + 265 = 294.
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; i++)
        length += (unsigned char)bytes[page + 27 + i];
    std::string body = bytes.substr(page, length);
    // The checksum is defined over the page with its own field set to zero. This clears the copy,
    // taken after the granule was changed; without a matching checksum the decoder would drop the
    // page and never see the new length.
    memset(&body[22], 0, 4);
    const uint32_t crc = OggCrc(body);
    for (int i = 0; i < 4; i++)
        bytes[page + 22 + i] = (char)((crc >> (8 * i)) & 0xFF);
    WriteFileBytes(path, bytes);
}

// Index of the first frame holding sound.
size_t FirstSound(const std::vector<short>& samples, int channels)
{
    // For all-zero or empty input find_if gives the end, so the result is the size rounded down to
    // a whole frame; callers compare it with size() to tell that nothing was heard. The rounding
    // keeps the index on a frame's first channel: in stereo, a first non-zero sample at 7 gives 6.
    size_t i = (size_t)(std::find_if(samples.begin(), samples.end(), [](short s) { return s != 0; }) -
                        samples.begin());
    return i - i % channels;
}

// Checks that heard, from its first sound, is the song played over and over
// for at least minimum samples.
void ExpectSongRepeats(const std::vector<short>& heard, const std::vector<short>& song, size_t minimum)
{
    // The song may open with silence of its own, which can't be told from the silence recorded
    // before playback. Lining up the first sounds solves this: with a lead of 4 and a first sound
    // at 1004, the song began at 1000.
    const size_t lead = FirstSound(song, 2);
    const size_t first = FirstSound(heard, 2);
    ASSERT_LT(first, heard.size()) << "nothing was heard";
    // The indices are unsigned, so first - lead would wrap to a huge value if the recording had
    // less silence in front than the song itself.
    ASSERT_GE(first, lead);
    size_t checked = 0;
    // The modulo carries the comparison over the song's end: for a song of 16384 samples, checked
    // sample 16384 is compared with song[0] again. A gap, a lost chunk or a repeated one therefore
    // shows as a mismatch at the place where it happens.
    for (size_t i = first - lead; i < heard.size() && checked < minimum; i++, checked++)
        ASSERT_EQ(song[checked % song.size()], heard[i])
            << "sample " << checked << " of the repeated song (pass " << checked / song.size() << ")";
    EXPECT_GE(checked, minimum) << "the recording ended early";
}

// The whole warning with its newline, since the tests compare the captured error output exactly
// and any extra line fails them.
std::string CutShortLine(const std::string& path)
{
    return "OGG Warning: " + path + " is cut short: it ends before its last page\n";
}

} // namespace

// Loads each file in one piece and then asks OpenAL itself what it received. The frame counts are
// the decoded lengths, so the buffer's size proves that nothing was lost or padded.
TEST(MusicLoad, PreloadedSongsBecomeOneBuffer)
{
    EnsureALContext();
    struct Case
    {
        const char* file;
        int channels;
        int frequency;
        int frames;
    };
    const Case cases[] = {
        {"gen-sine440-mono-44100-2s.ogg", 1, 44100, 88200},
        {"gen-sine-stereo-44100-2s.ogg", 2, 44100, 88200},
        {"fd-phone-outgoing-calling-mono-8k.ogg", 1, 8000, 9505},
        {"truncated-mid-audio-stereo.ogg", 2, 44100, 55872},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        MusicPC music;
        bool loaded = false;
        const std::string path = AudioFixture(c.file);
        Captured log = Capture([&] { loaded = music.LoadFile(path.c_str()); });
        EXPECT_TRUE(loaded);
        EXPECT_EQ("PCM data buffered\nOgg file loaded ok\n", log.out);
        // What a cut file still holds loads, with a warning.
        const bool cut = std::string(c.file).rfind("truncated", 0) == 0;
        // rfind with position 0 can match only at the start of the name, so it serves as a
        // starts-with test.
        EXPECT_EQ(cut ? CutShortLine(path) : "", log.err);
        EXPECT_EQ(c.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, music.format);
        EXPECT_EQ(c.channels, BufferInt(music.buffers[0], AL_CHANNELS));
        EXPECT_EQ(16, BufferInt(music.buffers[0], AL_BITS));
        EXPECT_EQ(c.frequency, BufferInt(music.buffers[0], AL_FREQUENCY));
        // AL_SIZE is in bytes: 9505 mono frames make 19010, and 55872 stereo frames make 223488.
        EXPECT_EQ(c.frames * c.channels * 2, BufferInt(music.buffers[0], AL_SIZE));
        EXPECT_EQ((ALint)music.buffers[0], SourceInt(music.source, AL_BUFFER));
        EXPECT_EQ(SoundInitial, music.GetStatus());
        // OpenAL holds the only copy now.
        EXPECT_EQ(nullptr, music.pcmBuffer);
        EXPECT_EQ(nullptr, music.file);
    }
    // OpenAL keeps the first error until alGetError fetches it, so this single call covers the
    // loads and queries in the loop above.
    EXPECT_EQ(AL_NO_ERROR, alGetError());
}

TEST(MusicLoad, FailuresPrintTheirLinesAndLeaveNothing)
{
    EnsureALContext();
    const std::string dir = MakeTempDir();
    const std::string missing = dir + "/missing.ogg";
    const std::string notVorbis = "OGG Error: could not use ov_open_callbacks\n";
    struct Case
    {
        std::string path;
        std::string err;
    };
    // Messages are compared letter by letter. The line for a missing file has no space between
    // "file" and the path, and the file cut after its headers prints two lines, the warning first.
    const Case cases[] = {
        {missing, "OGG Error: could not open file" + missing + "\n"},
        {AudioFixture("text-not-audio.ogg"), notVorbis},
        {AudioFixture("empty.ogg"), notVorbis},
        {AudioFixture("truncated-in-headers.ogg"), notVorbis},
        {AudioFixture("alsa-noise-mono16.wav"), notVorbis},
        {AudioFixture("gen-sine-3ch-44100-1s.ogg"), "ERROR: unrecognised ogg format: 3 channels, 16 bps\n"},
        {AudioFixture("truncated-after-headers-stereo.ogg"),
         CutShortLine(AudioFixture("truncated-after-headers-stereo.ogg")) + "OGG Error: no sound decoded from " +
             AudioFixture("truncated-after-headers-stereo.ogg") + "\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        Sound* song = nullptr;
        Captured log = Capture([&] { song = LoadOgg(c.path); });
        EXPECT_EQ(nullptr, song);
        // The success lines go to standard output, so an empty string here shows that a failed
        // load never reported progress.
        EXPECT_EQ("", log.out);
        EXPECT_EQ(c.err, log.err);
    }
    EXPECT_EQ(AL_NO_ERROR, alGetError());
}

// A streamed load announces the file before it tries to open it, so even a missing file leaves the
// "Loading" line on standard output, unlike the preloaded failures.
TEST(MusicLoad, StreamedFailuresPrintTheirLines)
{
    EnsureALContext();
    const std::string missing = MakeTempDir() + "/missing.ogg";
    const std::string threeChannels = AudioFixture("gen-sine-3ch-44100-1s.ogg");
    const std::string text = AudioFixture("text-not-audio.ogg");
    struct Case
    {
        std::string path;
        std::string err;
    };
    const Case cases[] = {
        {missing, "OGG Error: could not open file" + missing + "\n"},
        {text, "OGG Error: could not use ov_open_callbacks\n"},
        {threeChannels, "ERROR: unrecognised ogg format: 3 channels, 16 bps\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        MusicPC music;
        // Starting from true means that the false checked below must come from the call itself.
        bool loaded = true;
        Captured log = Capture([&] { loaded = music.LoadFileStreaming(c.path.c_str()); });
        EXPECT_FALSE(loaded);
        EXPECT_EQ("Loading Ogg file: " + c.path + "\n", log.out);
        EXPECT_EQ(c.err, log.err);
        EXPECT_FALSE(music.fileStream.is_open());
    }
    EXPECT_EQ(AL_NO_ERROR, alGetError());
}

TEST(MusicLoad, SongsCutShortLoadWhatTheyHoldAndSaySo)
{
    EnsureALContext();
    // Cut at a page boundary: every page whole, but the one closing the
    // stream missing. Whole files must not warn, even with bytes after the
    // closing page: padding, a torn page header, or more trailing bytes than
    // the largest page.
    const std::string whole = ReadFileBytes(AudioFixture("gen-sine-stereo-44100-2s.ogg"));
    const size_t lastPage = whole.rfind("OggS");
    ASSERT_NE(std::string::npos, lastPage);
    // The explicit length 6 is needed because the literal holds a zero byte, at which the plain
    // constructor would stop after "OggS". The last byte is the header's flag field with the
    // end-of-stream bit set, so the fragment looks like the beginning of a closing page without
    // being one.
    const std::string tornHeader("OggS\0\4", 6);
    // The closing page with a damaged checksum is no page at all.
    std::string damaged = whole;
    // Byte 22 is the first of the checksum. XOR with a non-zero value is sure to change it,
    // whatever it was.
    damaged[lastPage + 22] ^= 0x55;
    // The largest Ogg page is 27 + 255 + 255 * 255 = 65307 bytes, and this tail is over 80000. A
    // search for the closing page that looks back by only one page's length from the file's end
    // would miss the real one, and the damaged copy in the middle must not be taken for it.
    const std::string manyBytes = std::string(40000, '\0') + damaged.substr(lastPage) + std::string(40000, 'x');
    const std::string dir = MakeTempDir();
    struct Case
    {
        std::string path;
        bool cut;
    };
    // Writes the file at the moment its table entry is built, so the files exist before the loop
    // below starts.
    auto made = [&dir](const char* name, const std::string& bytes, bool cut) {
        WriteFileBytes(dir + "/" + name, bytes);
        return Case{dir + "/" + name, cut};
    };
    const Case cases[] = {
        {AudioFixture("truncated-mid-audio-stereo.ogg"), true},
        made("at-page.ogg", whole.substr(0, lastPage), true),
        made("at-page-then-bytes.ogg", whole.substr(0, lastPage) + tornHeader, true),
        made("closing-page-damaged.ogg", damaged, true),
        {AudioFixture("gen-sine-stereo-44100-2s.ogg"), false},
        {AudioFixture("fd-bell-stereo.ogg"), false},
        made("torn-header-after-end.ogg", whole + tornHeader, false),
        made("padded.ogg", whole + std::string(3000, '\0'), false),
        made("long-tail-after-end.ogg", whole + manyBytes, false),
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Both ways of loading must reach the same verdict about the same file, with the same
        // warning.
        for (bool streamed : {false, true})
        {
            MusicPC music;
            bool loaded = false;
            Captured log = Capture(
                [&] { loaded = streamed ? music.LoadFileStreaming(c.path.c_str()) : music.LoadFile(c.path.c_str()); });
            EXPECT_TRUE(loaded) << (streamed ? "streamed" : "preloaded");
            EXPECT_EQ(c.cut ? CutShortLine(c.path) : "", log.err) << (streamed ? "streamed" : "preloaded");
            music.UnloadData();
        }
    }
    EXPECT_EQ(AL_NO_ERROR, alGetError());
}

TEST(MusicLoad, LengthsThatCannotBeHeldOrToldFailClearly)
{
    EnsureALContext();
    const std::string dir = MakeTempDir();

    // A last page claiming 2^40 frames: terabytes of PCM, which a 32-bit size
    // would wrap into a small or negative allocation.
    const std::string huge = MakeSong(dir, "huge.ogg", 44100 * 5);
    // At 4 bytes a stereo frame, 2^40 frames are 2^42 bytes, whose low 32 bits are all zero.
    // MakeSong has already checked the real length, so the claim is changed only afterwards.
    SetFinalGranule(huge, 1ULL << 40);
    // A non-null start value that is never dereferenced: the nullptr expected below can then come
    // only from LoadOgg.
    Sound* song = reinterpret_cast<Sound*>(1);
    Captured log = Capture([&] { song = LoadOgg(huge); });
    EXPECT_EQ(nullptr, song);
    EXPECT_EQ("OGG Error: song too long for one OpenAL buffer: " + huge + "\n", log.err);

    EXPECT_EQ(AL_NO_ERROR, alGetError());
}

// Follows one decoder through five reads, each of which depends on where the one before it
// stopped, so their order matters. A read that meets the end of the song returns what it got and
// leaves the decoder at the start.
TEST(MusicDecode, ReadStopsAtTheSongsEndAndRewinds)
{
    const std::string path = AudioFixture("gen-sine440-mono-44100-2s.ogg");
    const std::vector<short> song = DecodeOgg(path);
    const int songBytes = (int)song.size() * 2;
    // 88200 mono frames of 2 bytes each.
    ASSERT_EQ(176400, songBytes);

    MusicPC music;
    // The file's bytes have to be loaded before a decoder can be opened on them.
    ASSERT_TRUE(music.LoadAudioDataFilePtr(path.c_str()));
    ASSERT_TRUE(music.OpenOggNoCallbacks());
    std::vector<u8> pcm(songBytes + 5000);
    // Asking for exactly the remaining bytes does not reveal the end yet, so no rewind has
    // happened here. The next read finds it, returns 0 and rewinds.
    EXPECT_EQ(songBytes, music.ReadOggToPCMBuffer(pcm.data(), songBytes)) << "exactly the song";
    EXPECT_EQ(0, memcmp(pcm.data(), song.data(), songBytes));
    EXPECT_EQ(0, music.ReadOggToPCMBuffer(pcm.data(), 4096)) << "the end, found on the next read";
    // Asks for 181400 bytes and gets 176400. This read meets the end itself, so the following one
    // starts at the song's first sample without a 0 in between.
    EXPECT_EQ(songBytes, music.ReadOggToPCMBuffer(pcm.data(), songBytes + 5000)) << "more than remains";
    EXPECT_EQ(4000, music.ReadOggToPCMBuffer(pcm.data(), 4000));
    EXPECT_EQ(0, memcmp(pcm.data(), song.data(), 4000)) << "decoding went on from the song's start";
}

TEST(MusicDecode, DecodeErrorsPrintTheirLinesAndFail)
{
    EnsureALContext();
    const std::string dir = MakeTempDir();

    // A page in the middle of the song with a damaged body: the decoder
    // drops it and finds a hole where it was, and the preloaded load fails.
    std::string bytes = ReadFileBytes(MakeSong(dir, "long.ogg", 44100 * 10));
    std::vector<size_t> pages;
    for (size_t at = bytes.find("OggS"); at != std::string::npos; at = bytes.find("OggS", at + 1))
        pages.push_back(at);
    // The stream's first pages carry the Vorbis headers. With at least 6 pages the middle one,
    // index 3 or later, lies among the audio, so the damage hits sound and not the setup.
    ASSERT_GE(pages.size(), 6u);
    const size_t page = pages[pages.size() / 2];
    // Skips the 27 fixed bytes and the segment table, then goes 100 bytes into the page's data.
    // The stored checksum no longer fits, so libogg rejects the page.
    bytes[page + 27 + (unsigned char)bytes[page + 26] + 100] ^= 0x55;
    const std::string holed = dir + "/holed.ogg";
    WriteFileBytes(holed, bytes);
    Sound* song = reinterpret_cast<Sound*>(1);
    Captured log = Capture([&] { song = LoadOgg(holed); });
    EXPECT_EQ(nullptr, song);
    EXPECT_EQ("", log.out);
    EXPECT_EQ("ERROR: OV_HOLE found in update of buffer \n", log.err);

    // No decoder open at all.
    MusicPC closed;
    std::vector<u8> pcm(4096);
    int result = 0;
    log = Capture([&] { result = closed.ReadOggToPCMBuffer(pcm.data(), 4096); });
    // A negative result sets an error apart from the 0 that marks the end of the song.
    EXPECT_EQ(-1, result);
    EXPECT_EQ("ERROR: OV_EINVAL found in update of buffer \n", log.err);

}

// Calls the four decoder callbacks directly, as libvorbisfile would, with the MusicPC as their
// data source. They share readPosition, which the test sets by hand to start each case from a
// known place.
TEST(MusicDecode, StreamCallbacksAtAndBeyondBothEnds)
{
    const std::string path = AudioFixture("fd-bell-stereo.ogg");
    const std::string bytes = ReadFileBytes(path);
    const int size = (int)bytes.size();
    MusicPC music;
    bool opened = false;
    Captured log = Capture([&] { opened = music.LoadAudioDataStreaming(path.c_str()); });
    ASSERT_TRUE(opened);
    EXPECT_EQ("Loading Ogg file: " + path + "\n", log.out);
    ASSERT_EQ(size, music.streamSize);
    EXPECT_EQ(0, music.readPosition);

    struct Seek
    {
        int from;
        long long offset;
        int whence;
        int result;
        int position;
    };
    // A target outside the file returns -1 and moves the position to the nearer end: from 10, an
    // offset of -11 gives 0. Seeking exactly to size is allowed, and an unknown whence leaves the
    // position alone. The offset 1LL << 40 would become 0 if cut to 32 bits, and so wrongly
    // succeed.
    const Seek seeks[] = {
        {5, 0, SEEK_END, 0, size},
        {5, -10, SEEK_END, 0, size - 10},
        {5, 1, SEEK_END, -1, size},
        {5, size + 1LL, SEEK_SET, -1, size},
        {5, 1LL << 40, SEEK_SET, -1, size},
        {5, -1, SEEK_SET, -1, 0},
        {10, 5, SEEK_CUR, 0, 15},
        {10, -11, SEEK_CUR, -1, 0},
        {10, 0, SEEK_SET, 0, 0},
        {10, 3, 99, -1, 10},
    };
    for (const Seek& s : seeks)
    {
        SCOPED_TRACE(testing::Message() << "from " << s.from << " offset " << s.offset << " whence " << s.whence);
        music.readPosition = s.from;
        EXPECT_EQ(s.result, seek_ogg_callback(&music, s.offset, s.whence));
        EXPECT_EQ(s.position, music.readPosition);
        // Tell has to agree after failed seeks too, since the decoder asks it where it is.
        EXPECT_EQ(s.position, tell_ogg_callback(&music));
    }

    char data[100];
    music.readPosition = 0;
    EXPECT_EQ(4u, read_ogg_callback(data, 1, 4, &music));
    EXPECT_EQ("OggS", std::string(data, 4));
    EXPECT_EQ(4, music.readPosition);
    music.readPosition = size - 10;
    // Asks for 10 items of 10 bytes with 10 bytes left. The result counts bytes, where fread would
    // report 1 whole item.
    EXPECT_EQ(10u, read_ogg_callback(data, 10, 10, &music)) << "cut at the end";
    EXPECT_EQ(bytes.substr(size - 10), std::string(data, 10));
    EXPECT_EQ(size, music.readPosition);
    EXPECT_EQ(0u, read_ogg_callback(data, 1, 100, &music)) << "nothing beyond the end";

    EXPECT_EQ(0, close_ogg_callback(&music));
    EXPECT_FALSE(music.fileStream.is_open());
    // Closing does not have to reset the position, so the test does it to read from the file's
    // start after the stream is opened again.
    music.readPosition = 0;
    EXPECT_EQ(4u, read_ogg_callback(data, 2, 2, &music)) << "reopened on demand";
    EXPECT_TRUE(music.fileStream.is_open());

    close_ogg_callback(&music);
    // With the stream closed, the next read must open the file by name, so a name that does not
    // exist makes that step fail. The read then reports 0 bytes.
    music.fileName = MakeTempDir() + "/gone.ogg";
    size_t got = 1;
    log = Capture([&] { got = read_ogg_callback(data, 1, 4, &music); });
    EXPECT_EQ(0u, got);
    EXPECT_EQ("ERROR: Could not re-open streaming file \"" + music.fileName + "\"\n", log.err);
}

// Walks one preloaded song of 2 s through its states in order. Un-pausing is tried in each state,
// because it may change nothing unless the song is paused.
TEST(MusicPlayback, StatusAndPauseOnlyResumeAPausedSong)
{
    EnsureALContext();
    Sound* song = nullptr;
    Capture([&] { song = LoadOgg(AudioFixture("gen-sine-stereo-44100-2s.ogg")); });
    ASSERT_NE(nullptr, song);

    EXPECT_EQ(SoundInitial, song->GetStatus());
    song->SetPaused(false);
    EXPECT_EQ(SoundInitial, song->GetStatus()) << "un-pausing never starts a song";
    song->SetPaused(true);
    EXPECT_EQ(SoundInitial, song->GetStatus());

    song->Play(1.0f, 100.0f);
    EXPECT_EQ(SoundPlaying, song->GetStatus());
    SleepSeconds(0.3);
    const float playedFor = song->GetElapsedSeconds();
    EXPECT_GT(playedFor, 0.1f);
    // The bounds are wide so that a slow machine passes, yet stay below the song's 2 s, so it is
    // still playing in the steps that follow.
    EXPECT_LT(playedFor, 1.5f);
    song->SetPaused(false);
    EXPECT_EQ(SoundPlaying, song->GetStatus());
    // A restart would put the position back near 0, below the value read a moment earlier.
    EXPECT_GE(song->GetElapsedSeconds(), playedFor) << "un-pausing a playing song does not restart it";

    song->SetPaused(true);
    EXPECT_EQ(SoundPaused, song->GetStatus());
    song->SetPaused(false);
    EXPECT_EQ(SoundPlaying, song->GetStatus());
    song->SetElapsedSeconds(1.5f);
    // The song keeps playing between the two calls, so the position may already have moved on a
    // little.
    EXPECT_NEAR(1.5f, song->GetElapsedSeconds(), 0.05f);

    song->Stop();
    EXPECT_EQ(SoundStopped, song->GetStatus());
    song->SetPaused(false);
    EXPECT_EQ(SoundStopped, song->GetStatus()) << "un-pausing a stopped song does not start it";

    Captured log = Capture([&] { song->UpdatePlay(); });
    EXPECT_EQ("", log.out + log.err) << "a preloaded song has nothing to refill";
    // A buffer attached directly to a source counts as a queue of one, so 1 means that UpdatePlay
    // neither removed nor added anything.
    EXPECT_EQ(1, SourceInt(static_cast<MusicPC*>(song)->source, AL_BUFFERS_QUEUED));
    EXPECT_EQ(AL_NO_ERROR, alGetError());
    delete song;
}

TEST(MusicPlayback, LoopingSetBeforeLoadingRepeatsAndRestartsThePosition)
{
    EnsureALContext();
    // The bell lasts 0.14 s.
    for (bool loop : {true, false})
    {
        SCOPED_TRACE(loop ? "looping" : "not looping");
        MusicPC song;
        Captured early = Capture([&] { song.SetLooping(loop); });
        // The flag is stored although the OpenAL call fails on source 0. The expected text pins
        // where that call stands in pc-music.cpp, so moving code there changes this string.
        EXPECT_EQ("***ERROR*** (source/pc/pc-music.cpp: 430)\n"
                  "AL_INVALID_NAME: a bad name (ID) was passed to an OpenAL function\n",
                  early.err)
            << "no source to set yet; the flag is stored";
        EXPECT_EQ(loop, song.GetLooping());
        bool loaded = false;
        Capture([&] { loaded = song.LoadFile(AudioFixture("fd-bell-stereo.ogg").c_str()); });
        ASSERT_TRUE(loaded);
        // Loading creates the source and must pass on the flag stored before it existed.
        EXPECT_EQ(loop ? AL_TRUE : AL_FALSE, SourceInt(song.source, AL_LOOPING));
        song.Play(1.0f, 100.0f);
        float last = 0.0f;
        int wraps = 0;
        // 25 steps of 0.02 s are at least 0.5 s, over three times the bell's length, so a looping
        // song has wrapped and a single play has ended.
        for (int i = 0; i < 25; i++)
        {
            SleepSeconds(0.02);
            const float now = song.GetElapsedSeconds();
            EXPECT_LT(now, 0.15f);
            // Playback only moves forward, so a smaller position means a new start. A stopped song
            // may fall back to 0 as well, which is why wraps is checked only when looping.
            if (now < last)
                wraps++;
            last = now;
        }
        if (loop)
        {
            EXPECT_GE(wraps, 1) << "the position starts again from 0";
            EXPECT_EQ(SoundPlaying, song.GetStatus());
        }
        else
            EXPECT_EQ(SoundStopped, song.GetStatus());
        song.SetLooping(!loop);
        EXPECT_EQ(!loop, song.GetLooping());
        EXPECT_EQ(!loop ? AL_TRUE : AL_FALSE, SourceInt(song.source, AL_LOOPING));
    }
    EXPECT_EQ(AL_NO_ERROR, alGetError());
}

TEST(MusicPlayback, UnloadReleasesOnceAndOnlyWhatWasMade)
{
    EnsureALContext();
    MusicPC* song = new MusicPC();
    bool loaded = false;
    Capture([&] { loaded = song->LoadFileStreaming(AudioFixture("fd-bell-stereo.ogg").c_str()); });
    ASSERT_TRUE(loaded);
    // The names are copied first, because the object is unloaded and deleted before OpenAL is
    // asked about them.
    const ALuint source = song->source;
    const ALuint first = song->buffers[0];
    const ALuint second = song->buffers[1];
    Captured log = Capture([&] {
        song->UnloadData();
        song->UnloadData();
        delete song;
        delete new MusicPC();
    });
    EXPECT_EQ("", log.err) << "no OpenAL error from releasing twice or releasing nothing";
    EXPECT_FALSE(alIsSource(source));
    EXPECT_FALSE(alIsBuffer(first));
    EXPECT_FALSE(alIsBuffer(second));

    MusicPC never;
    bool bufferLoaded = true;
    // Four bytes hold the capture pattern but no complete page, so no decoder can open on them.
    // The source still being 0 shows that the load failed before it made any OpenAL object.
    Captured quiet = Capture([&] { bufferLoaded = never.LoadBuffer((const u8*)"OggS", 4); });
    EXPECT_FALSE(bufferLoaded);
    EXPECT_EQ("", quiet.out + quiet.err);
    EXPECT_EQ(0u, never.source);
    EXPECT_EQ(AL_NO_ERROR, alGetError());
}

// Checks the streamed queue directly: two buffers filled at load, then refilled by UpdatePlay,
// which the program must call often enough that neither runs out.
TEST(MusicStream, LoadQueuesTwoChunksAndRefillsKeepTheQueueFull)
{
    EnsureALContext();
    const std::string path = AudioFixture("fd-bell-stereo.ogg"); // 24604 bytes of PCM
    MusicPC song;
    bool loaded = false;
    Captured log = Capture([&] { loaded = song.LoadFileStreaming(path.c_str()); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ("Loading Ogg file: " + path + "\nOgg file loaded ok\n", log.out);
    EXPECT_EQ("", log.err);
    EXPECT_EQ(2, SourceInt(song.source, AL_BUFFERS_QUEUED));
    // A chunk of 16384 bytes is 4096 stereo frames, about 93 ms. The second buffer holds the
    // remaining 8220 bytes of the song.
    EXPECT_EQ(16384, BufferInt(song.buffers[0], AL_SIZE));
    EXPECT_EQ(24604 - 16384, BufferInt(song.buffers[1], AL_SIZE)) << "the song's end, then it starts over";
    // Unlike a preloaded song, a streamed one keeps its decoding buffer, because each refill needs
    // it.
    EXPECT_NE(nullptr, song.pcmBuffer);

    song.Play(1.0f, 100.0f);
    int shortQueues = 0;
    int notPlaying = 0;
    log = Capture([&] {
        // 100 polls of 5 ms take at least 0.5 s, or about 88200 bytes of sound. The song therefore
        // passes its end several times while the queue is watched.
        for (int i = 0; i < 100; i++)
        {
            SleepSeconds(0.005);
            song.UpdatePlay();
            shortQueues += SourceInt(song.source, AL_BUFFERS_QUEUED) != 2;
            notPlaying += song.GetStatus() != SoundPlaying;
        }
    });
    EXPECT_EQ(0, shortQueues);
    EXPECT_EQ(0, notPlaying);
    EXPECT_NE(std::string::npos, log.out.find("Data missing\n")) << "a partial chunk at the song's end";
    EXPECT_EQ("", log.err);

    // The decoder loops a streamed song; a looping source would hold on to
    // its two chunks and play them over and over.
    song.SetLooping(true);
    EXPECT_TRUE(song.GetLooping());
    EXPECT_EQ(AL_FALSE, SourceInt(song.source, AL_LOOPING));
    int refills = 0;
    Capture([&] {
        for (int i = 0; i < 100; i++)
        {
            SleepSeconds(0.005);
            // Counted before UpdatePlay, which takes the finished buffers off the queue and would
            // leave nothing to see.
            refills += SourceInt(song.source, AL_BUFFERS_PROCESSED) > 0;
            song.UpdatePlay();
        }
    });
    EXPECT_GT(refills, 0) << "buffers are still handed back for refilling";
    EXPECT_EQ(AL_NO_ERROR, alGetError());
}

TEST(MusicHeard, SongsPlayThroughTheirEndAndOnWithoutAGap)
{
    const std::string dir = MakeTempDir();
    // The bell ends inside a chunk; the made song ends exactly at a chunk's
    // end (8192 stereo frames are two chunks), so one refill finds the song
    // just rewound and must decode again from its start.
    struct Case
    {
        const char* way;
        std::string path;
        size_t minimumSamples;
        bool partialChunks;
    };
    const Case cases[] = {
        {"stream", AudioFixture("fd-bell-stereo.ogg"), 44100 * 2, true},
        {"stream", MakeSong(dir, "two-chunks.ogg", 8192), 44100 * 2, false},
        {"preload", AudioFixture("gen-sine-stereo-44100-2s.ogg"), 88200 * 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.way) + " " + c.path);
        const std::vector<short> song = DecodeOgg(c.path);
        const std::string wav = MakeTempDir() + "/out.wav";
        ProcessOptions options;
        options.env = WaveWriterEnvironment(dir, 44100, wav);
        // The probe plays for at least 1.5 s, or half a second longer than the song: 2.5 s for the
        // 2 s song. That leaves room for the silence before the first sound and still yields the
        // minimum number of samples.
        const double seconds = std::max(1.5, song.size() / 2 / 44100.0 + 0.5);
        // On a busy machine the probe itself may come too late to refill;
        // such a run says nothing about the player, so it is run again.
        ProcessResult r;
        for (int attempt = 0; attempt < 5; attempt++)
        {
            r = RunProcess({ProbePath("probe_audio_play"), c.way, c.path, std::to_string(seconds)}, options);
            if (r.out.find("starved 0\n") != std::string::npos)
                break;
        }
        ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
        ASSERT_NE(std::string::npos, r.out.find("starved 0\n")) << "the probe never kept the stream fed\n" << r.out;
        EXPECT_EQ("", r.err);
        EXPECT_EQ(c.partialChunks, r.out.find("Data missing\n") != std::string::npos) << r.out;
        int channels = 0;
        std::vector<short> heard = ReadShorts(wav, &channels);
        ASSERT_EQ(2, channels);
        // A minimum of 44100 * 2 samples is one second of stereo, about 5.4 passes of the
        // 8192-frame song. The preloaded song is compared for its full 2 s, one pass.
        ExpectSongRepeats(heard, song, c.minimumSamples);
    }
}

TEST(MusicHeard, StreamThatRanDryResumesAndAStoppedOneStaysStopped)
{
    const std::string path = AudioFixture("gen-sine-stereo-44100-2s.ogg");
    const std::vector<short> song = DecodeOgg(path);
    const std::string dir = MakeTempDir();

    // Refills held back for 0.5 s one second in: the two buffers run out.
    const std::string wav = dir + "/dry.wav";
    ProcessOptions options;
    options.env = WaveWriterEnvironment(dir, 44100, wav);
    ProcessResult r = RunProcess({ProbePath("probe_audio_play"), "stream", path, "2.5", "starve", "500"}, options);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("status 1")) << "playing again after running dry\n" << r.out;

    // What was heard, with the silent stretch taken out, is the song without
    // a lost or repeated chunk.
    int channels = 0;
    std::vector<short> heard = ReadShorts(wav, &channels);
    const size_t first = FirstSound(heard, 2);
    ASSERT_LT(first, heard.size());
    std::vector<short> sound;
    size_t silentRun = 0;
    size_t longestSilence = 0;
    for (size_t i = first; i + 1 < heard.size(); i += 2)
    {
        // Frames are dropped as a pair and only if both channels are zero, so left and right
        // cannot slip against each other.
        const bool silent = heard[i] == 0 && heard[i + 1] == 0;
        silentRun = silent ? silentRun + 1 : 0;
        longestSilence = std::max(longestSilence, silentRun);
        if (!silent)
        {
            sound.push_back(heard[i]);
            sound.push_back(heard[i + 1]);
        }
    }
    // The two queued chunks last about 0.19 s, so a hold of 0.5 s leaves roughly 0.3 s of silence.
    // The limit of 0.1 s is far longer than the zero frames inside a sine.
    EXPECT_GT(longestSilence, 44100u / 10) << "the source did run dry";
    std::vector<short> songSound;
    // The song has zero frames of its own, which the filter above removed from the recording. They
    // are removed here in the same way, or the two would stop matching at the first of them.
    for (size_t i = FirstSound(song, 2); i + 1 < song.size(); i += 2)
        if (song[i] != 0 || song[i + 1] != 0)
        {
            songSound.push_back(song[i]);
            songSound.push_back(song[i + 1]);
        }
    ASSERT_GT(sound.size(), (size_t)44100 * 2) << "well over a second of the song was heard";
    // The recording may be shorter than the song or run on into a second pass, so only the length
    // they share is compared.
    const size_t n = std::min(sound.size(), songSound.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + n, songSound.begin()));

    // Stopped by the application half a second in: refills must not restart it.
    const std::string stoppedWav = dir + "/stopped.wav";
    options.env = WaveWriterEnvironment(dir, 44100, stoppedWav);
    r = RunProcess({ProbePath("probe_audio_play"), "stream", path, "1.5", "stop-at", "0.5"}, options);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("status 0")) << r.out;
    heard = ReadShorts(stoppedWav, &channels);
    const size_t start = FirstSound(heard, 2);
    ASSERT_LT(start, heard.size());
    // 0.8 s after the first sound is 35280 frames, index 70560 from start, which leaves 0.3 s for
    // the stop at 0.5 s to take effect. Doubling after the cast keeps the index on a left sample.
    const size_t afterStop = start + (size_t)(0.8 * 44100) * 2;
    // Without this, a recording that ended early would leave all_of an empty range, which counts
    // as true.
    ASSERT_LT(afterStop, heard.size());
    EXPECT_TRUE(std::all_of(heard.begin() + afterStop, heard.end(), [](short s) { return s == 0; }))
        << "silence after the stop";
}
