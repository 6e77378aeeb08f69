// Files whose names are not ASCII: every loader opens them by the UTF-8
// name it is given. On Linux a name is its bytes; on Windows the loaders
// must turn it into UTF-16 for the wide calls, since the ANSI calls read
// the bytes in the machine's code page and miss the file.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>

#include "pc/pc-music.h"
#include "pc/pc-sound.h"
#include "port/port-system.h"
#include "support/al_context.h"
#include "support/fixtures.h"
#include "ufbx/ufbx.h"
#include "zarn-png.h"

using namespace zarn;
using namespace zarn_test;

namespace fs = std::filesystem;

namespace
{

// "dür €", in UTF-8, whatever the source file's encoding is taken to be.
const char* const kFolderName = "d\xc3\xbcr \xe2\x82\xac";

class NamedFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        base = MakeTempDir();
        dir = base + "/" + kFolderName;
        fs::create_directory(fs::u8path(dir));
    }
    void TearDown() override { RemoveTree(base); }

    // Copies the file into the folder under `name` and gives the copy's path.
    std::string Copy(const std::string& from, const std::string& name)
    {
        std::string to = dir + "/" + name;
        fs::copy_file(fs::u8path(from), fs::u8path(to));
        return to;
    }

    std::string base, dir;
};

} // namespace

TEST_F(NamedFiles, EachLoaderOpensTheFileByItsUtf8Name)
{
    EnsureALContext();
    const std::string assets = std::string(ZARN_SOURCE_DIR) + "/assets/";
    struct Case
    {
        const char* what;
        std::string path;
        std::function<bool(const std::string&)> opens;
    };
    const Case cases[] = {
        {"PNG", Copy(assets + "pelko.png", "\xc3\xa4iti.png"),
         [](const std::string& p) {
             PNGFile png;
             return png.ReadFile(p.c_str()) && png.GetWidth() > 0;
         }},
        {"FBX", Copy(assets + "wrapped_present.fbx", "lahja \xe2\x98\x85.fbx"),
         [](const std::string& p) {
             ufbx_scene* scene = ufbx_load_file(p.c_str(), nullptr, nullptr);
             ufbx_free_scene(scene);
             return scene != nullptr;
         }},
        {"sound", Copy(FixturePath("audio/gen-mono-8bit-22050-1s.wav"), "\xc3\xa4\xc3\xa4ni.wav"),
         [](const std::string& p) {
             SoundPC sound;
             return sound.LoadFile(p.c_str());
         }},
        {"preloaded song", Copy(FixturePath("audio/gen-sine440-mono-44100-2s.ogg"), "laulu \xc3\xb6.ogg"),
         [](const std::string& p) {
             MusicPC music;
             return music.LoadFile(p.c_str());
         }},
        {"streamed song", Copy(FixturePath("audio/gen-sine-stereo-44100-2s.ogg"), "virta \xc3\xb6.ogg"),
         [](const std::string& p) {
             MusicPC music;
             return music.LoadAudioDataStreaming(p.c_str());
         }},
        // Only a file that opens can be found cut short.
        {"cut-short check", Copy(FixturePath("audio/truncated-mid-audio-stereo.ogg"), "katkennut \xc3\xb6.ogg"),
         [](const std::string& p) { return OggFileCutShort(p.c_str()); }},
        {"file size", Copy(assets + "texture.png", "koko \xc3\xb6.png"),
         [](const std::string& p) {
             return port::FileSize(p.c_str()) == (long long)fs::file_size(fs::u8path(p));
         }},
    };
    for (const Case& c : cases)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool opened = c.opens(c.path);
        std::string out = testing::internal::GetCapturedStdout();
        out += testing::internal::GetCapturedStderr();
        EXPECT_TRUE(opened) << c.what << " at " << c.path << "\n" << out;
    }
}

TEST_F(NamedFiles, SoundFilesAreWrittenUnderTheirUtf8Name)
{
    const std::string path = dir + "/kirjoitettu \xc3\xb6.wav";
    SF_INFO info = {};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = port::OpenSoundFile(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, file) << sf_strerror(nullptr);
    const short samples[4] = {0, 1000, -1000, 0};
    EXPECT_EQ(4, sf_write_short(file, samples, 4));
    sf_close(file);
    // The name on the disk is the one asked for, not its bytes in some code page.
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(path)));
    EXPECT_EQ(44u + sizeof(samples), fs::file_size(fs::u8path(path)));
}
