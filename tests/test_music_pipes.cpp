// Ogg Vorbis songs read through a named pipe, which the decoder can read but
// not seek: POSIX-only, so kept apart from test_music.cpp, whose other tests
// the Windows build runs too.
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <AL/al.h>
#include <gtest/gtest.h>

#include "pc/pc-music.h"
#include "support/al_context.h"
#include "support/captured_output.h"
#include "support/fixtures.h"
#include "zarn-main.h"

using namespace zarn;
using namespace zarn_test;

namespace
{

// Writes the bytes into a named pipe from a thread of its own; a reader
// that stops early only ends the writing (SIGPIPE is ignored).
std::thread FeedPipe(const std::string& pipe, std::string bytes)
{
    signal(SIGPIPE, SIG_IGN);
    return std::thread([pipe, bytes = std::move(bytes)] {
        int fd = open(pipe.c_str(), O_WRONLY);
        if (fd < 0)
            return;
        size_t done = 0;
        ssize_t n;
        while (done < bytes.size() && (n = write(fd, bytes.data() + done, bytes.size() - done)) > 0)
            done += (size_t)n;
        close(fd);
    });
}

} // namespace

TEST(MusicLoad, ThroughAPipeTheLengthCannotBeToldAndTheLoadFails)
{
    EnsureALContext();
    const std::string dir = MakeTempDir();
    Sound* song = nullptr;
    Captured log;
    // Through a pipe the decoder cannot seek, so it cannot tell the length.
    const std::string pipe = dir + "/pipe.ogg";
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    const std::string bytes = ReadFileBytes(AudioFixture("gen-sine-stereo-44100-2s.ogg"));
    std::thread writer = FeedPipe(pipe, bytes);
    song = reinterpret_cast<Sound*>(1);
    log = Capture([&] { song = LoadOgg(pipe); });
    EXPECT_EQ(nullptr, song);
    writer.join();
    EXPECT_EQ("OGG Error: could not tell the length of " + pipe + "\n", log.err);
    EXPECT_EQ(AL_NO_ERROR, alGetError());
}

TEST(MusicDecode, ThroughAPipeTheSongDecodesToItsEndButCannotBeRewound)
{
    EnsureALContext();
    const std::string dir = MakeTempDir();
    std::vector<u8> pcm;
    int result = 0;
    Captured log;
    // Through a pipe the song decodes to its end, but cannot be rewound.
    const std::string pipe = dir + "/pipe.ogg";
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    const std::string bell = ReadFileBytes(AudioFixture("fd-bell-stereo.ogg"));
    std::thread writer = FeedPipe(pipe, bell);
    MusicPC streamed;
    const bool opened = streamed.LoadAudioDataFilePtr(pipe.c_str()) && streamed.OpenOggNoCallbacks();
    EXPECT_TRUE(opened);
    pcm.resize(65536);
    if (opened)
    {
        log = Capture([&] { result = streamed.ReadOggToPCMBuffer(pcm.data(), (int)pcm.size()); });
        EXPECT_EQ(-1, result);
        EXPECT_EQ("ERROR: OV_ENOSEEK found when trying to loop\nERROR: Unknown error in ov_raw_seek\n", log.err);
    }
    writer.join();
}
