// Recording programs to files: the settings reader, and whole recordings of
// a probe program and of the card, read back with ffprobe and ffmpeg.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <unistd.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "example.h"
#include "pc/pc-record-encoder.h"
#include "pc/pc-record-settings.h"
#include "pc/pc-record-yuv.h"
#include "rocket/zarn-rocket.h"
#include "support/gl_context.h"
#include "zarn-font.h"
#include "zarn-image.h"
#include "zarn-scene.h"
#include "support/al_context.h"
#include "support/fixtures.h"
#include "support/probe_output.h"
#include "support/process.h"

using namespace zarn;
using namespace zarn_test;

namespace
{

// Samples per second in a recording. At 30 frames a second one frame is 48000 / 30 = 1600 samples,
// the figure behind many limits below.
const int kRate = 48000;

// Acts like getenv on a map: null for a name that is not there. The returned function keeps a
// reference to the table and hands out pointers into its strings, so the map must outlive both.
std::function<const char*(const char*)> Lookup(const std::map<std::string, std::string>& table)
{
    return [&table](const char* name) -> const char* {
        auto found = table.find(name);
        return found == table.end() ? nullptr : found->second.c_str();
    };
}

// stat follows symlinks, so a dangling link counts as absent. Tests that care about links compare
// Tree instead.
bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Sorted because readdir promises no order. Digits sort before letters, so in a folder of frames
// the pictures come first and "audio.wav" is last. A folder that cannot be opened gives the same
// empty list as an empty one.
std::vector<std::string> FolderNames(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* folder = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(folder))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a program with the recording settings; DISPLAY names a display that
// does not exist, so nothing may reach for a window.
ProcessResult Record(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& workingDirectory = "")
{
    ProcessOptions options;
    options.env = env;
    // Added after the caller's entries, so each recording here gets it without having to ask.
    options.env.push_back("DISPLAY=:9999");
    options.timeoutSeconds = 240.0;
    options.workingDirectory = workingDirectory;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, options);
}

std::string Probe() { return ProbePath("probe_record"); }

// A 10 ms click, loud enough to find its first sample.
std::string WriteClick(const std::string& dir)
{
    // 480 samples at 48 kHz are 10 ms, and the sign flips every 24 samples, a 1 kHz square wave.
    // It starts at full level, about 19660 in 16 bits, so its very first sample passes the 3000
    // that Onsets looks for.
    std::vector<float> samples(480);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i / 24) % 2 == 0 ? 0.6f : -0.6f;
    const std::string path = dir + "/click.wav";
    EXPECT_TRUE(WriteSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kRate, samples));
    return path;
}

// A failing tool is recorded as a test failure but does not stop the caller, which goes on with
// whatever was printed. That is why callers check sizes before they index.
std::string ToolOutput(const std::string& command)
{
    ProcessResult result = Shell(command, 120.0);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << command << "\n" << result.err;
    return result.out;
}

// Counts by decoding, so frames that cannot be read are not taken on the header's word. If ffprobe
// prints nothing, atol makes it 0.
long VideoFrames(const std::string& file)
{
    return std::atol(ToolOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_read_frames -of csv=p=0 '" + file + "'")
                         .c_str());
}

// Takes an ffmpeg command without its output file and adds that file itself. The -y matters: tests
// reuse one raw path for several recordings, and ffmpeg would otherwise not overwrite it.
std::vector<unsigned char> Raw(const std::string& command, const std::string& rawPath)
{
    ToolOutput(command + " -y '" + rawPath + "'");
    const std::string bytes = ReadFileBytes(rawPath);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Mean grey level of every decoded picture.
std::vector<double> FrameBrightness(const std::string& file, const std::string& dir)
{
    // Each picture is shrunk to 8 x 8 grey pixels of one byte, so 64 bytes make one picture and a
    // 60-frame video gives 3840 bytes.
    const std::vector<unsigned char> raw = Raw(
        "ffmpeg -v error -i '" + file + "' -map 0:v -vf scale=8:8 -f rawvideo -pix_fmt gray", dir + "/grey.raw");
    std::vector<double> levels;
    // The bound leaves out an incomplete picture at the end instead of reading past the data.
    for (size_t i = 0; i + 64 <= raw.size(); i += 64)
    {
        double sum = 0;
        for (size_t j = 0; j < 64; ++j)
            sum += raw[i + j];
        levels.push_back(sum / 64);
    }
    return levels;
}

// The first channel of the decoded sound.
std::vector<short> DecodedSound(const std::string& file, const std::string& dir)
{
    // Forcing two channels at 48 kHz fixes the layout whatever the codec stored: four bytes for
    // each moment, two for the left channel and two for the right.
    const std::vector<unsigned char> raw =
        Raw("ffmpeg -v error -i '" + file + "' -map 0:a -ac 2 -ar 48000 -f s16le", dir + "/sound.raw");
    std::vector<short> left;
    // Joins the low byte and the high byte, so 0x34 0x12 becomes 0x1234. The step of 4 passes over
    // the right channel.
    for (size_t i = 0; i + 4 <= raw.size(); i += 4)
        left.push_back((short)(raw[i] | (raw[i + 1] << 8)));
    return left;
}

// Sample positions where the sound rises out of silence.
std::vector<long> Onsets(const std::vector<short>& sound)
{
    std::vector<long> onsets;
    // Holds the position of the last loud sample, and 0 before there is one. A sound starting
    // within the first 2000 samples is therefore not reported; the probe's first flash, frame 5 at
    // 30 fps, falls at sample 8000.
    long quietSince = 0;
    for (long i = 0; i < (long)sound.size(); ++i)
    {
        if (std::abs(sound[(size_t)i]) > 3000)
        {
            // A gap of more than 2000 quiet samples is needed before a new onset. A click is only
            // 480 samples long and so counts once, while clicks ten frames apart at 30 fps are
            // 16000 samples from each other and count separately.
            if (i - quietSince > 2000)
                onsets.push_back(i);
            quietSince = i;
        }
    }
    return onsets;
}

// Where a stream of a file ends, in seconds, as the file says.
double StreamSeconds(const std::string& file, const std::string& stream)
{
    // The end is start plus duration, because a stream need not start at zero. If either value is
    // not a number, sscanf reads fewer than two and the check fails.
    double start = 0, duration = 0;
    const std::string text = ToolOutput("ffprobe -v error -select_streams " + stream +
                                        " -show_entries stream=start_time,duration -of csv=p=0 '" + file + "'");
    EXPECT_EQ(2, std::sscanf(text.c_str(), "%lf,%lf", &start, &duration)) << text;
    return start + duration;
}

// Seconds of sound a player gets from the file.
double SoundSeconds(const std::string& file, const std::string& dir)
{
    // Counts decoded samples and does not ask the header, so padding that the codec adds is
    // included. StreamSeconds gives the other figure.
    return (double)DecodedSound(file, dir).size() / kRate;
}

std::string FrameMd5(const std::string& file)
{
    // Hashes each decoded frame instead of the file, so two recordings compare equal when their
    // content does, even if the containers differ in other bytes.
    std::string text = ToolOutput("ffmpeg -v error -i '" + file + "' -f framemd5 -");
    EXPECT_NE(std::string::npos, text.find(", ")) << "no frames in " << file;
    return text;
}

// One update as the probe printed it. The times stay text so they can be compared exactly with
// Printed; row stays -1 when the line carries none.
struct Tick
{
    long frame;
    std::string elapsed, delta;
    double row;
};

std::vector<Tick> Ticks(const std::string& out)
{
    std::vector<Tick> ticks;
    for (const std::string& line : SplitLines(out))
    {
        char elapsed[64], delta[64];
        Tick tick = {0, "", "", -1.0};
        // 63 characters leave room for the closing null in the 64-byte buffers. The row is
        // optional, so three values read are enough; lines of any other form are passed over.
        int n = std::sscanf(line.c_str(), "tick %ld %63s %63s %lf", &tick.frame, elapsed, delta, &tick.row);
        if (n >= 3)
        {
            tick.elapsed = elapsed;
            tick.delta = delta;
            ticks.push_back(tick);
        }
    }
    return ticks;
}

// Nine significant digits tell any two floats apart, so equal text means an equal value with no
// tolerance needed.
std::string Printed(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Everything in a folder, one entry a line: files with their bytes,
// symlinks with their target, folders with what they hold. Symlinks are
// not followed, so a change made through one shows at its target.
std::string Tree(const std::string& path, const std::string& indent = "")
{
    std::string text;
    for (const std::string& name : FolderNames(path))
    {
        const std::string entry = path + "/" + name;
        struct stat info;
        // lstat describes a link itself. With stat a dangling link would be skipped here, and a
        // link to a folder would be walked as if it were one.
        if (lstat(entry.c_str(), &info) != 0)
            continue;
        if (S_ISLNK(info.st_mode))
        {
            char target[4096];
            // readlink writes no closing null, so the string is built from the returned size. A
            // failure returns -1 and becomes an empty target.
            const ssize_t size = readlink(entry.c_str(), target, sizeof target);
            text += indent + name + " -> " + std::string(target, size > 0 ? (size_t)size : 0) + "\n";
        }
        else if (S_ISDIR(info.st_mode))
        {
            text += indent + name + "/\n" + Tree(entry, indent + "  ");
        }
        else
        {
            text += indent + name + " = " + ReadFileBytes(entry) + "\n";
        }
    }
    return text;
}

// A folder holding what a user might keep beside a recording: a folder of
// theirs with a file in it, and a file of notes.
std::string MakeUsersFolder()
{
    const std::string dir = MakeTempDir();
    mkdir((dir + "/mine").c_str(), 0777);
    WriteFileBytes(dir + "/mine/keep.txt", "kept");
    WriteFileBytes(dir + "/notes.txt", "my notes");
    return dir;
}

std::string LastLine(const std::string& text)
{
    // Trailing blank lines are passed over, so the last line with text is found. Empty input gives
    // an empty string, which fails the callers' prefix checks without a special case.
    std::vector<std::string> lines = SplitLines(text);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines.empty() ? "" : lines.back();
}

} // namespace

TEST(RecordSettings, ReadsEachSetting)
{
    struct Case
    {
        std::map<std::string, std::string> env;
        RecordKindPC kind;
        int width, height, fps;
        double seconds;
        int quality;
        bool audio;
        long long frames;
    };
    // The first row pins the defaults: 1920x1080, 60 fps, no time limit (-1 for seconds and
    // frames) and quality 20 for MP4; the other kinds default to 31. Extensions match in any case.
    // Frames are seconds times fps: 2.5 * 240 = 600, 90 * 60 = 5400, while 0.001 * 60 = 0.06 still
    // gives one frame. A frames folder may have odd sizes.
    const Case cases[] = {
        {{{"ZARN_RECORD", "card.mp4"}}, RecordMP4, 1920, 1080, 60, -1.0, 20, true, -1},
        {{{"ZARN_RECORD", "a/B.MKV"}, {"ZARN_RECORD_SIZE", "320x240"}, {"ZARN_RECORD_FPS", "24"}},
         RecordMKV, 320, 240, 24, -1.0, 31, true, -1},
        {{{"ZARN_RECORD", "x.webm"}, {"ZARN_RECORD_SECONDS", "2.5"}, {"ZARN_RECORD_FPS", "240"},
          {"ZARN_RECORD_QUALITY", "40"}, {"ZARN_RECORD_AUDIO", "0"}},
         RecordWebM, 1920, 1080, 240, 2.5, 40, false, 600},
        {{{"ZARN_RECORD", "s.wav"}, {"ZARN_RECORD_SECONDS", "90"}, {"ZARN_RECORD_SIZE", "7680x4320"}},
         RecordWav, 7680, 4320, 60, 90.0, 31, true, 5400},
        {{{"ZARN_RECORD", "frames/"}, {"ZARN_RECORD_SIZE", "33x17"}, {"ZARN_RECORD_SECONDS", "0.001"}},
         RecordFrames, 33, 17, 60, 0.001, 31, true, 1},
    };
    for (const Case& c : cases)
    {
        RecordSettingsPC settings;
        std::string error;
        ASSERT_TRUE(ParseRecordSettings(Lookup(c.env), settings, error)) << c.env.at("ZARN_RECORD") << ": " << error;
        EXPECT_EQ(c.kind, settings.kind);
        EXPECT_EQ(c.width, settings.width);
        EXPECT_EQ(c.height, settings.height);
        EXPECT_EQ(c.fps, settings.fps);
        EXPECT_DOUBLE_EQ(c.seconds, settings.seconds);
        EXPECT_EQ(c.quality, settings.EffectiveQuality());
        EXPECT_EQ(c.audio, settings.audio);
        EXPECT_EQ(c.frames, settings.TotalFrames());
    }
    // The closing slash marks a folder and is dropped before ".part" is added, so the temporary
    // folder lies beside the final one and not inside it.
    RecordSettingsPC folder;
    std::string error;
    std::map<std::string, std::string> env = {{"ZARN_RECORD", "out/frames/"}};
    ASSERT_TRUE(ParseRecordSettings(Lookup(env), folder, error));
    EXPECT_EQ("out/frames", folder.FinalPath());
    EXPECT_EQ("out/frames.part", folder.PartialPath());
}

TEST(RecordSettings, RejectsBadSettingsWithOneLineNamingThem)
{
    struct Case
    {
        std::map<std::string, std::string> env;
        const char* fragment;
    };
    // Many rows sit just past a limit: 23 and 241 around the accepted 24 to 240, quality 52 for
    // MP4 but 64 for WebM. The large sizes are even, so they fail for being large, while 641x480
    // fails for being odd. Each fragment must appear in the message.
    const Case cases[] = {
        {{{"ZARN_RECORD", "card.avi"}}, "unknown extension"},
        {{{"ZARN_RECORD", "card"}}, "unknown extension"},
        {{{"ZARN_RECORD", "dir/.mp4"}}, "unknown extension"},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_FPS", "23"}}, "ZARN_RECORD_FPS \"23\""},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_FPS", "241"}}, "ZARN_RECORD_FPS \"241\""},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_FPS", "60.5"}}, "ZARN_RECORD_FPS"},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_FPS", "abc"}}, "ZARN_RECORD_FPS"},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_SIZE", "abc"}}, "ZARN_RECORD_SIZE \"abc\""},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_SIZE", "0x0"}}, "ZARN_RECORD_SIZE \"0x0\""},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_SIZE", "7682x4320"}}, "7680x4320"},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_SIZE", "1920x4322"}}, "7680x4320"},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_SIZE", "-640x480"}}, "ZARN_RECORD_SIZE"},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_SIZE", "99999999999x2"}}, "ZARN_RECORD_SIZE"},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_SIZE", "641x480"}}, "even"},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_SECONDS", "-1"}}, "ZARN_RECORD_SECONDS"},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_SECONDS", "0"}}, "ZARN_RECORD_SECONDS"},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_SECONDS", "1e9"}}, "ZARN_RECORD_SECONDS"},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_QUALITY", "52"}}, "0 to 51"},
        {{{"ZARN_RECORD", "a.webm"}, {"ZARN_RECORD_QUALITY", "64"}}, "0 to 63"},
        {{{"ZARN_RECORD", "a.mp4"}, {"ZARN_RECORD_AUDIO", "no"}}, "ZARN_RECORD_AUDIO"},
        {{{"ZARN_RECORD", "a.wav"}, {"ZARN_RECORD_AUDIO", "0"}}, "only sound"},
    };
    for (const Case& c : cases)
    {
        RecordSettingsPC settings;
        std::string error;
        EXPECT_FALSE(ParseRecordSettings(Lookup(c.env), settings, error)) << c.fragment;
        EXPECT_NE(std::string::npos, error.find(c.fragment)) << error;
        // The message is printed as a single line, so a newline inside it would break that promise
        // for every setting.
        EXPECT_EQ(std::string::npos, error.find('\n')) << error;
    }
}

TEST(RecordSettings, WholeSecondsGiveWholeSecondsOfSoundAtEveryRate)
{
    // Some rates do not divide 48000. At 59 fps a frame is 813.56 samples, so frames get 813 or
    // 814, yet 59 of them must add up to exactly 48000.
    for (int fps : {24, 25, 30, 50, 59, 60, 120, 144, 240})
    {
        for (long long seconds : {1LL, 7LL, 90LL, 3600LL})
            EXPECT_EQ(seconds * kRate, RecordSamplesAfter(seconds * fps, fps)) << fps;
        // No frame's share strays more than one sample from the exact rate.
        for (long long frame = 0; frame < 10 * fps; ++frame)
        {
            // A frame's share is the difference between two running totals. Rounding each frame on
            // its own would let the error grow with the length of the recording.
            const long long share = RecordSamplesAfter(frame + 1, fps) - RecordSamplesAfter(frame, fps);
            EXPECT_LE(std::abs((double)share - (double)kRate / fps), 1.0) << fps << " frame " << frame;
        }
    }
}

// Converts a picture given top row first, so the tables read as drawn.
struct Yuv
{
    std::vector<uint8_t> y, cb, cr;
};

// Both sides must be even, because each colour plane holds one value for every 2 x 2 pixels. The
// result has no padding between rows.
Yuv ConvertTopDown(const std::vector<uint32_t>& rgbTopDown, int width, int height, bool bgra)
{
    std::vector<uint8_t> pixels((size_t)width * height * 4);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
        {
            const uint32_t rgb = rgbTopDown[(size_t)row * width + x];
            // PictureToYuv420 takes the bottom row first, as OpenGL reads pixels back, so rows are
            // written in reverse. In a picture two rows high, row 0 as drawn goes to row 1 in
            // memory.
            uint8_t* p = &pixels[((size_t)(height - 1 - row) * width + x) * 4];
            const uint8_t r = rgb >> 16, g = (rgb >> 8) & 255, b = rgb & 255;
            p[0] = bgra ? b : r;
            p[1] = g;
            p[2] = bgra ? r : b;
            p[3] = 255;
        }
    Yuv out;
    out.y.assign((size_t)width * height, 0);
    out.cb.assign((size_t)width * height / 4, 0);
    out.cr.assign((size_t)width * height / 4, 0);
    uint8_t* const planes[3] = {out.y.data(), out.cb.data(), out.cr.data()};
    // Bytes from one row to the next in each plane: the full width for brightness and half of it
    // for the two colour planes.
    const int strides[3] = {width, width / 2, width / 2};
    PictureToYuv420(pixels.data(), width, height, bgra, planes, strides);
    return out;
}

TEST(RecordPicture, GivesBt709StudioRangeValues)
{
    struct Case
    {
        uint32_t rgb;
        int y, cb, cr;
    };
    // The reference values of BT.709 in 8 bits.
    const Case cases[] = {{0x000000, 16, 128, 128}, {0xffffff, 235, 128, 128}, {0x808080, 126, 128, 128},
                          {0xff0000, 63, 102, 240}, {0x00ff00, 173, 42, 26},   {0x0000ff, 32, 240, 118},
                          {0xffff00, 219, 16, 138}, {0x00ffff, 188, 154, 16},  {0xff00ff, 78, 214, 230}};
    // Red and blue trade places in memory between the two orders, so both must give the same
    // result. A swap would turn red's 63, 102, 240 into blue's 32, 240, 118.
    for (bool bgra : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << std::hex << c.rgb << (bgra ? " BGRA" : " RGBA"));
            // A 4 x 4 picture of one colour gives 16 brightness values and 4 of each colour
            // difference, all the same, so averaging cannot change the expected numbers.
            const Yuv out = ConvertTopDown(std::vector<uint32_t>(16, c.rgb), 4, 4, bgra);
            for (uint8_t v : out.y)
                EXPECT_EQ(c.y, v);
            for (size_t i = 0; i < out.cb.size(); ++i)
            {
                EXPECT_EQ(c.cb, out.cb[i]);
                EXPECT_EQ(c.cr, out.cr[i]);
            }
        }
}

TEST(RecordPicture, KeepsTheTopRowOnTopAndAveragesEachTwoByTwoForColour)
{
    // 4x2: a red and a blue 2x2 block on top of nothing else; one row of the
    // left block is white, so its colour is the mean of red and white.
    const std::vector<uint32_t> picture = {0xffffff, 0xffffff, 0x0000ff, 0x0000ff,
                                           0xff0000, 0xff0000, 0x0000ff, 0x000000};
    const Yuv out = ConvertTopDown(picture, 4, 2, true);
    // Brightness is kept for each pixel: 235 white, 63 red, 32 blue and 16 black. The white row
    // must come out first; if the picture were not turned over, the 63s would lead.
    EXPECT_EQ((std::vector<uint8_t>{235, 235, 32, 32, 63, 63, 32, 16}), out.y);
    // Mean of two white and two red pixels: (255, 127.5, 127.5).
    EXPECT_EQ(128 - 13, out.cb[0]);
    // Pure red lies 112 above the neutral 128 and white adds nothing, so two red pixels of four
    // give 128 + 56 = 184.
    EXPECT_EQ(184, out.cr[0]);
    // Mean of three blue and one black pixel: (0, 0, 191.25).
    EXPECT_EQ(212, out.cb[1]);
    // Pure blue lies about 10.3 below 128, so three blue pixels of four give 128 - 7.7, rounded to
    // 120.
    EXPECT_EQ(120, out.cr[1]);
}

TEST(Recording, FrameFolderHoldsEveryFrameAndExactSoundOnAVirtualClock)
{
    const std::string dir = MakeTempDir();
    const std::string click = WriteClick(dir);
    ProcessResult run = Record(Probe(), {"click", click},
                               {"ZARN_RECORD=" + dir + "/frames/", "ZARN_RECORD_SECONDS=2", "ZARN_RECORD_FPS=30",
                                "ZARN_RECORD_SIZE=64x48"});
    ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
    EXPECT_FALSE(Exists(dir + "/frames.part"));

    std::vector<std::string> names = FolderNames(dir + "/frames");
    // Two seconds at 30 fps are 60 pictures, and the sound file makes 61. This is an ASSERT
    // because fixed positions in the list are read next.
    ASSERT_EQ(61u, names.size());
    EXPECT_EQ("000000.png", names.front());
    EXPECT_EQ("000059.png", names[59]);
    EXPECT_EQ("audio.wav", names.back());
    int channels = 0;
    // The sound must be exact here, not merely close: 2 s * 48000 samples * 2 channels.
    EXPECT_EQ(2u * 96000u, ReadShorts(dir + "/frames/audio.wav", &channels).size());
    EXPECT_EQ(2, channels);

    // Each frame is one update at exactly frame / fps, one fps-th apart.
    std::vector<Tick> ticks = Ticks(run.out);
    ASSERT_EQ(60u, ticks.size());
    for (size_t k = 0; k < ticks.size(); ++k)
    {
        EXPECT_EQ((long)k, ticks[k].frame);
        // Calculated from the frame number in double and narrowed once. Adding up float deltas
        // would drift and no longer match the text.
        EXPECT_EQ(Printed((float)((double)k / 30)), ticks[k].elapsed) << k;
        EXPECT_EQ(Printed((float)(1.0 / 30)), ticks[k].delta) << k;
    }
    EXPECT_NE(std::string::npos, LastLine(run.err).find("Recorded 60 frames, 2.000 s"));

    // The flash frames are white in the pictures, and only they.
    ProcessResult grey = Shell("ffmpeg -v error -framerate 30 -i '" + dir +
                               "/frames/%06d.png' -vf scale=1:1 -f rawvideo -pix_fmt gray -");
    // Each picture is reduced to a single grey byte, so the output length is the number of
    // pictures, and the loop may index 60 of them.
    ASSERT_EQ(60u, grey.out.size());
    // The flash falls on frames 5, 15, 25 and so on. The cast matters: where char is signed, a
    // white byte would read as -1 instead of 255.
    for (size_t k = 0; k < 60; ++k)
        EXPECT_EQ(k % 10 == 5 ? 255 : 0, (unsigned char)grey.out[k]) << k;
}

TEST(Recording, EachClickStartsWithinOneFrameOfItsFlash)
{
    for (const char* extension : {".mp4", ".mkv", ".webm"})
    {
        SCOPED_TRACE(extension);
        const std::string dir = MakeTempDir();
        const std::string file = dir + "/flash" + extension;
        ProcessResult run = Record(Probe(), {"click", WriteClick(dir)},
                                   {"ZARN_RECORD=" + file, "ZARN_RECORD_SECONDS=2", "ZARN_RECORD_FPS=30",
                                    "ZARN_RECORD_SIZE=64x48"});
        ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
        EXPECT_FALSE(Exists(file + ".part"));
        EXPECT_EQ(60, VideoFrames(file));
        EXPECT_NEAR(2.0, SoundSeconds(file, dir), 1.0 / 30);

        std::vector<long> flashes;
        // Video is lossy, so unlike with PNG frames a flash is any picture above mid-grey, not
        // exactly 255.
        const std::vector<double> levels = FrameBrightness(file, dir);
        ASSERT_EQ(60u, levels.size());
        for (size_t k = 0; k < levels.size(); ++k)
            if (levels[k] > 128)
                flashes.push_back((long)k);
        EXPECT_EQ((std::vector<long>{5, 15, 25, 35, 45, 55}), flashes);

        const std::vector<short> sound = DecodedSound(file, dir);
        EXPECT_NEAR(96000.0, (double)sound.size(), 1600.0);
        const std::vector<long> onsets = Onsets(sound);
        // The counts must agree before the loop pairs each onset with the flash of the same index.
        ASSERT_EQ(flashes.size(), onsets.size());
        // Frame k is shown from sample k * 1600. The flash at frame 5 belongs to sample 8000, and
        // its click may start anywhere from 6400 to 9600.
        for (size_t i = 0; i < onsets.size(); ++i)
            EXPECT_LE(std::labs(onsets[i] - flashes[i] * 1600), 1600) << "click " << i << " at " << onsets[i];
    }
}

TEST(Recording, SameSettingsGiveTheSameFramesAndSamples)
{
    for (const char* extension : {".mp4", ".mkv", ".wav"})
    {
        SCOPED_TRACE(extension);
        const std::string dir = MakeTempDir();
        const std::string click = WriteClick(dir);
        std::string first;
        for (const char* name : {"/one", "/two"})
        {
            const std::string file = dir + name + extension;
            ProcessResult run = Record(Probe(), {"click", click},
                                       {"ZARN_RECORD=" + file, "ZARN_RECORD_SECONDS=1", "ZARN_RECORD_FPS=50",
                                        "ZARN_RECORD_SIZE=96x64"});
            ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
            // WAV files must match byte for byte. The videos are compared by their decoded frames,
            // so this test leaves the containers' own bytes open; the H.264 test below covers
            // those for MP4.
            const std::string content = std::string(extension) == ".wav" ? ReadFileBytes(file) : FrameMd5(file);
            if (first.empty())
                first = content;
            else
                EXPECT_TRUE(first == content) << "the second recording differs";
        }
        if (std::string(extension) == ".wav")
        {
            EXPECT_EQ(2u * 48000u, ReadShorts(dir + "/one.wav").size());
        }
    }
}

// x264 reads heap memory it never wrote; whatever the heap held before,
// the same pictures must give the same H.264 bytes.
TEST(Recording, H264IsTheSameByteForByteWhateverTheHeapHeld)
{
    const std::string dir = MakeTempDir();
    std::string first;
    // glibc fills new and freed memory with patterns derived from this number, so two values give
    // two different heaps. Any use of unwritten memory that reaches the output then shows as a
    // difference.
    for (const char* fill : {"1", "165"})
    {
        SCOPED_TRACE(fill);
        const std::string file = dir + "/card" + fill + ".mp4";
        ProcessResult run = Record(ZARN_BINARY_DIR "/card", {},
                                   {"ZARN_RECORD=" + file, "ZARN_RECORD_SECONDS=1", "ZARN_RECORD_FPS=30",
                                    "ZARN_RECORD_SIZE=320x240", std::string("MALLOC_PERTURB_=") + fill},
                                   ZARN_SOURCE_DIR);
        ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
        const std::string bytes = ReadFileBytes(file);
        // An empty file has to stop the test: first would stay empty, and the second run would be
        // stored instead of compared.
        ASSERT_FALSE(bytes.empty());
        if (first.empty())
            first = bytes;
        else
            EXPECT_TRUE(first == bytes) << "the H.264 file differs with another heap fill";
    }
}

// That fill holds for the whole process, so recordings that do not use
// x264 leave the heap as the program would have it.
TEST(Recording, OnlyH264RecordingsFillTheHeap)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator takes no notice of glibc's fill.
    const bool h264Fills = false;
#else
    // Of the outputs listed below, MP4 is the one encoded with x264, so this value applies to that
    // row alone.
    const bool h264Fills = true;
#endif
    struct Case
    {
        const char* output;
        bool filled;
    };
    // The probe reports whether fresh heap memory is filled. Each run starts with
    // MALLOC_PERTURB_=0, so a setting inherited from the caller cannot pass for the recorder's
    // own.
    const Case cases[] = {
        {"out.mp4", h264Fills}, {"out.webm", false}, {"out.mkv", false}, {"out.wav", false}, {"frames/", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.output);
        const std::string dir = MakeTempDir();
        ProcessResult run = Record(Probe(), {"heap-fill", "1"},
                                   {"ZARN_RECORD=" + dir + "/" + c.output, "ZARN_RECORD_SECONDS=0.1",
                                    "ZARN_RECORD_SIZE=64x48", "MALLOC_PERTURB_=0"});
        ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
        EXPECT_NE(std::string::npos, run.out.find(c.filled ? "heap-fill filled\n" : "heap-fill clear\n"))
            << run.out.substr(0, 200);
    }
}

TEST(Recording, RowsFollowTheSongAndTheRecordingEndsWithIt)
{
    const std::string dir = MakeTempDir();
    const std::string song = dir + "/song.ogg";
    // 66150 samples at 44100 Hz are 1.5 s. The rate differs from the recording's on purpose of the
    // figures below: 1.5 s must come out as 72000 samples at 48 kHz.
    ASSERT_TRUE(WriteSoundFile(song, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, Sine(2, 44100, 66150, 440.0, 0.5)));
    // No length is set, so the end of the song is what ends this recording. If that failed, the
    // run would go on until the timeout in Record.
    ProcessResult run = Record(Probe(), {"song", song}, {"ZARN_RECORD=" + dir + "/song.wav", "ZARN_RECORD_FPS=30"});
    ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;

    // 1.5 s of song at 30 frames a second, and not a frame more.
    std::vector<Tick> ticks = Ticks(run.out);
    ASSERT_EQ(45u, ticks.size());
    EXPECT_EQ(2u * 72000u, ReadShorts(dir + "/song.wav").size());
    // 4 * 140 / 60 is 9 1/3 rows a second, so frame 15, half a second in, must be at row 4.67. The
    // tolerance is the distance played in one millisecond.
    const double rowsPerSecond = 4 * 140.0 / 60.0;
    for (const Tick& tick : ticks)
        EXPECT_NEAR(rowsPerSecond * tick.frame / 30.0, tick.row, rowsPerSecond * 0.001) << tick.frame;
}

TEST(Recording, ProgramExitEndsTheRecordingWithTheFramesMadeBeforeIt)
{
    const std::string dir = MakeTempDir();
    const std::string file = dir + "/short.mkv";
    ProcessResult run = Record(Probe(), {"exit-after", "15"},
                               {"ZARN_RECORD=" + file, "ZARN_RECORD_SECONDS=10", "ZARN_RECORD_FPS=30",
                                "ZARN_RECORD_SIZE=64x48"});
    ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("DoProgramExit"));
    // The limit of 10 s is never reached: the 15 frames made before the exit are 0.5 s, and both
    // picture and sound must stop there.
    EXPECT_EQ(15, VideoFrames(file));
    EXPECT_NEAR(0.5, SoundSeconds(file, dir), 1.0 / 30);
}

// The window platform's probe, recorded on a surface twice as wide as the
// wide window: the program sees the window's screen and aspect, and its
// picture sits where the window would letterbox it.
TEST(Recording, EachScreenAspectGetsTheWindowsSizesAndLetterbox)
{
    struct AspectCase
    {
        const char* arg;
        int viewport[4];
        float aspect;
    };
    // The picture is centred in the 1708-pixel surface: (1708 - 640) / 2 = 534 for 4:3 and (1708 -
    // 854) / 2 = 427 for 16:9. The automatic aspect must match 16:9, and the logical screen stays
    // 640 x 480 in each case.
    const AspectCase cases[] = {
        {"aspect=4x3", {534, 0, 640, 480}, 4.0f / 3.0f},
        {"aspect=16x9", {427, 0, 854, 480}, 16.0f / 9.0f},
        {"aspect=auto", {427, 0, 854, 480}, 16.0f / 9.0f},
    };
    for (const AspectCase& c : cases)
    {
        SCOPED_TRACE(c.arg);
        const std::string dir = MakeTempDir();
        ProcessResult run = Record(ProbePath("probe_platform"), {c.arg, "ticks=3"},
                                   {"ZARN_RECORD=" + dir + "/frames/", "ZARN_RECORD_FPS=30",
                                    "ZARN_RECORD_SIZE=1708x480"});
        ASSERT_TRUE(run.exited && run.exitCode == 0) << run.out << run.err;
        std::vector<DrawLine> draws = ParseDraws(run.out);
        // Three ticks give only two draws, so do not expect the numbers to match when changing the
        // tick count.
        ASSERT_EQ(2u, draws.size()) << run.out;
        for (const DrawLine& d : draws)
        {
            EXPECT_EQ(std::vector<int>(c.viewport, c.viewport + 4), std::vector<int>(d.viewport, d.viewport + 4));
            EXPECT_FLOAT_EQ(c.aspect, d.aspect);
            EXPECT_EQ(640, d.screenWidth);
            EXPECT_EQ(480, d.screenHeight);
        }
    }
}

TEST(Recording, BadSettingsFailWithOneLineAndLeaveNoFile)
{
    struct Case
    {
        std::vector<std::string> env;   // "@" stands for the test's folder
        const char* fragment;
    };
    const Case cases[] = {
        {{"ZARN_RECORD=@/missing/out.mp4"}, "does not exist"},
        {{"ZARN_RECORD=/proc/zarn-record-test.mp4"}, "/proc"},
        {{"ZARN_RECORD=@/out.avi"}, "unknown extension"},
        {{"ZARN_RECORD=@/out.mp4", "ZARN_RECORD_FPS=23"}, "ZARN_RECORD_FPS"},
        {{"ZARN_RECORD=@/out.mp4", "ZARN_RECORD_FPS=241"}, "ZARN_RECORD_FPS"},
        {{"ZARN_RECORD=@/out.mp4", "ZARN_RECORD_SIZE=abc"}, "ZARN_RECORD_SIZE"},
        {{"ZARN_RECORD=@/out.mp4", "ZARN_RECORD_SIZE=0x0"}, "ZARN_RECORD_SIZE"},
        {{"ZARN_RECORD=@/out.mp4", "ZARN_RECORD_SIZE=7682x4320"}, "ZARN_RECORD_SIZE"},
        {{"ZARN_RECORD=@/missing/frames/"}, "does not exist"},
        {{"ZARN_RECORD=@/full/"}, "not an empty folder"},
        {{"ZARN_RECORD=@/folder.mp4"}, "is a folder"},
    };
    for (const Case& c : cases)
    {
        const std::string dir = MakeTempDir();
        mkdir((dir + "/full").c_str(), 0777);
        WriteFileBytes(dir + "/full/keep.txt", "kept");
        mkdir((dir + "/folder.mp4").c_str(), 0777);
        // A short length, so a bad setting that slipped through ends soon.
        std::vector<std::string> env;
        // Copied, not referenced, because the "@" is replaced in place and the table is const.
        // Every case gets a new folder, so one case's leftovers cannot affect the next.
        for (std::string entry : c.env)
        {
            const size_t at = entry.find('@');
            if (at != std::string::npos)
                entry.replace(at, 1, dir);
            env.push_back(entry);
        }
        // Takes the last entry for the trace before anything is inserted. Where a case has a
        // second setting, that is the bad one, so keep it last in the table.
        SCOPED_TRACE(env.back());
        env.insert(env.begin(), "ZARN_RECORD_SECONDS=0.1");
        // OpenAL's own error lines count too: nothing may follow ours.
        env.insert(env.begin(), "ALSOFT_LOGLEVEL=1");
        ProcessResult run = Record(Probe(), {}, env);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(1, run.exitCode);
        const std::string line = LastLine(run.err);
        // The prefix must be at position 0 of the final line, so our message is both the last
        // thing printed and on a line of its own.
        EXPECT_EQ(0u, line.find("zarn record: ")) << run.err;
        EXPECT_NE(std::string::npos, line.find(c.fragment)) << line;
        // Only the two folders made above may be there. An output file or a ".part" left behind
        // would show up as an extra name.
        EXPECT_EQ((std::vector<std::string>{"folder.mp4", "full"}), FolderNames(dir));
        EXPECT_EQ(std::vector<std::string>{"keep.txt"}, FolderNames(dir + "/full"));
    }
    // This path passes the check that its folder exists but no file can be created there, so it
    // fails later than the "missing" rows do.
    EXPECT_FALSE(Exists("/proc/zarn-record-test.mp4.part"));
}

// What a user may have at a recording's temporary name, in a folder from
// MakeUsersFolder.
struct PartCase
{
    const char* output;   // ZARN_RECORD, inside the folder
    const char* part;     // its temporary name
    const char* linkTo;   // the temporary name is a symlink to this; null: not a symlink
    bool folder;          // not a symlink: a folder of the user's; else a leftover file
};

const PartCase kPartCases[] = {
    {"shots/", "shots.part", nullptr, true},
    {"movie.mp4", "movie.mp4.part", "mine", false},
    {"song.wav", "song.wav.part", "notes.txt", false},
    {"frames/", "frames.part", "mine", false},
    {"clip.mkv", "clip.mkv.part", "absent.txt", false},   // dangling; nothing may appear there
    {"old.webm", "old.webm.part", nullptr, false},        // as a killed recording leaves it
};

void MakePart(const std::string& dir, const PartCase& c)
{
    const std::string part = dir + "/" + c.part;
    if (c.linkTo != nullptr)
    {
        // The target is relative and is resolved from the folder holding the link, so "mine" means
        // the user's folder made by MakeUsersFolder beside it.
        ASSERT_EQ(0, symlink(c.linkTo, part.c_str()));
    }
    else if (c.folder)
    {
        ASSERT_EQ(0, mkdir(part.c_str(), 0777));
        WriteFileBytes(part + "/keep.txt", "kept too");
    }
    else
    {
        WriteFileBytes(part, "half a recording");
    }
}

TEST(Recording, AnythingAtTheTemporaryNameIsRefusedAndLeftAsItWas)
{
    for (const PartCase& c : kPartCases)
    {
        SCOPED_TRACE(c.part);
        const std::string dir = MakeUsersFolder();
        MakePart(dir, c);
        // Taken after MakePart, so the snapshot includes the item at the temporary name as well as
        // the user's files. A write through a link would change the text at the link's target.
        const std::string before = Tree(dir);
        ProcessResult run = Record(Probe(), {},
                                   {"ZARN_RECORD=" + dir + "/" + c.output, "ZARN_RECORD_SECONDS=0.1",
                                    "ZARN_RECORD_SIZE=64x48", "ALSOFT_LOGLEVEL=1"});
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(1, run.exitCode);
        const std::string line = LastLine(run.err);
        EXPECT_EQ(0u, line.find("zarn record: ")) << run.err;
        // The full path is looked for in quotes, so a message naming only the final output would
        // not do.
        EXPECT_NE(std::string::npos, line.find("\"" + dir + "/" + c.part + "\" already exists")) << line;
        EXPECT_EQ(before, Tree(dir));
    }
}

// Should something take the temporary name after the settings were
// checked, the encoder still neither writes through it nor removes it.
TEST(RecordEncoder, LeavesAloneWhatTookTheTemporaryNameAfterTheCheck)
{
    for (const PartCase& c : kPartCases)
    {
        SCOPED_TRACE(c.part);
        const std::string dir = MakeUsersFolder();
        const std::map<std::string, std::string> env = {{"ZARN_RECORD", dir + "/" + c.output},
                                                        {"ZARN_RECORD_SIZE", "64x48"}};
        RecordSettingsPC settings;
        std::string error;
        ASSERT_TRUE(ParseRecordSettings(Lookup(env), settings, error)) << error;
        // Must come after ParseRecordSettings, which would otherwise refuse the name itself, and
        // the encoder's own check would never be reached.
        MakePart(dir, c);
        const std::string before = Tree(dir);
        {
            // The inner block ends the encoder's life before the folder is compared, so its
            // destructor is tested along with Open and Abandon.
            RecordEncoderPC encoder;
            EXPECT_FALSE(encoder.Open(settings, true, error));
            EXPECT_NE(std::string::npos, error.find(dir + "/" + c.part)) << error;
            encoder.Abandon();
        }
        EXPECT_EQ(before, Tree(dir));
    }
}

// A complete recording that cannot take its final name, because a folder
// of the user's appeared there meanwhile, stays under its temporary name
// and says where it is.
TEST(Recording, AFinishedRecordingThatCannotTakeItsNameIsKeptUnderItsTemporaryOne)
{
    for (const std::string output : {"out.mp4", "shots/"})
    {
        SCOPED_TRACE(output);
        const std::string dir = MakeTempDir();
        // Cuts closing slashes: in "shots/" the last other character is at index 4, so five
        // characters remain. "out.mp4" is left whole.
        const std::string final = dir + "/" + output.substr(0, output.find_last_not_of('/') + 1);
        const std::string part = final + ".part";
        ProcessOptions options;
        options.env = {"ZARN_RECORD=" + dir + "/" + output, "ZARN_RECORD_SIZE=64x48", "ZARN_RECORD_FPS=30",
                       "DISPLAY=:9999"};
        BackgroundProcess program({Probe()}, options);
        // By now the start-up checks on both names have passed, so the folder made next stands in
        // the way only of the final rename.
        ASSERT_TRUE(program.WaitForOutput("tick 10 ", 120.0));
        ASSERT_EQ(0, mkdir(final.c_str(), 0777));
        // The file matters: rename may replace an empty folder with another folder, which would
        // let the "shots/" case succeed.
        WriteFileBytes(final + "/keep.txt", "kept");
        kill(program.Pid(), SIGINT);
        ProcessResult run = program.Wait(120.0);
        ASSERT_TRUE(run.exited) << run.err;
        // The failed rename decides the status. An interrupted recording that does get its name
        // ends with 130 instead.
        EXPECT_EQ(1, run.exitCode);
        const std::string line = LastLine(run.err);
        EXPECT_EQ(0u, line.find("zarn record: cannot rename " + part + " to " + final)) << run.err;
        EXPECT_NE(std::string::npos, line.find("kept as " + part)) << line;
        EXPECT_EQ("keep.txt = kept\n", Tree(final));
        if (output == "out.mp4")
        {
            // Ticks are counted from 0, so ten frames came before "tick 10" was printed.
            EXPECT_GE(VideoFrames(part), 10);
        }
        else
        {
            const std::vector<std::string> names = FolderNames(part);
            // At least ten pictures plus the sound file, which is written even though the folder
            // keeps its temporary name.
            EXPECT_GE(names.size(), 11u);
            EXPECT_EQ("audio.wav", names.back());
        }
    }
}

TEST(Recording, AMissingEncoderIsNamedAndLeavesNoFile)
{
    struct Case
    {
        const char* output;
        const char* hidden;
    };
    // Pairs each output with an encoder it cannot do without. MP4 appears twice because its
    // picture and its sound each need one.
    const Case cases[] = {{"out.mp4", "libx264"}, {"out.mp4", "aac"}, {"out.webm", "libvpx-vp9"},
                          {"out.mkv", "libopus"}, {"frames/", "png"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hidden);
        const std::string dir = MakeTempDir();
        // An empty folder is accepted as an output place, so it exists beforehand here and must
        // still be there, and still empty, after the failure.
        mkdir((dir + "/frames").c_str(), 0777);
        const char* preloaded = std::getenv("LD_PRELOAD");
        // Our library goes first so that its functions are found before FFmpeg's. One that was
        // already preloaded is kept behind it, since the program may depend on it.
        const std::string preload = std::string(ZARN_HIDE_ENCODERS) + (preloaded ? std::string(":") + preloaded : "");
        ProcessResult run = Record(Probe(), {},
                                   {"ZARN_RECORD=" + dir + "/" + c.output, "ZARN_RECORD_SECONDS=0.1",
                                    "ALSOFT_LOGLEVEL=1", "LD_PRELOAD=" + preload,
                                    std::string("ZARN_HIDDEN_ENCODERS=") + c.hidden});
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(1, run.exitCode);
        const std::string line = LastLine(run.err);
        EXPECT_EQ(0u, line.find("zarn record: FFmpeg here has no " + std::string(c.hidden) + " encoder")) << run.err;
        EXPECT_EQ(std::vector<std::string>{"frames"}, FolderNames(dir));
        EXPECT_TRUE(FolderNames(dir + "/frames").empty());
    }
}

TEST(Recording, AProgramThatDiesLeavesNoFinishedLookingFile)
{
    struct Case
    {
        std::vector<std::string> args;
        bool signalled;
    };
    const Case cases[] = {
        {{"crash-after", "10"}, true},          // abort() mid-recording
        {{"song", "/nonexistent.ogg"}, false},   // exit(3) in init, without DoProgramExit
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        const std::string dir = MakeTempDir();
        // Both outputs go into the same folder, so the check after the loop sees what the two runs
        // left together.
        for (const char* name : {"/out.mp4", "/frames/"})
        {
            ProcessResult run = Record(Probe(), c.args, {std::string("ZARN_RECORD=") + dir + name,
                                                         "ZARN_RECORD_SECONDS=5", "ZARN_RECORD_SIZE=64x48"});
            // A program killed by abort has no exit status, so exited is false for it. The other
            // case leaves through exit and must not be reported as a signal.
            EXPECT_EQ(c.signalled, !run.exited) << run.err;
        }
        // A folder of frames cut short keeps only its ".part" name.
        const std::vector<std::string> left = FolderNames(dir);
        // An empty folder or "frames.part" alone will do. "out.mp4.part" is not accepted, so a
        // single-file recording must leave nothing even when the program is killed by its own
        // abort.
        EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"frames.part"}) << left.size();
    }
}

// Frames are encoded on their own thread: a write that fails there still
// ends the recording with one line on a line of its own, a failed exit and
// no file, whether it fails mid-recording (sound alone, written as it
// comes) or while finishing (the encoder's last frames).
TEST(Recording, AFailedWriteEndsTheRecordingWithOneLineAndNoFile)
{
    // The shell counts ulimit -f in blocks of 512 bytes, so 64 is 32768 bytes. An ignored signal
    // stays ignored across exec, so the write returns an error to the probe, and exec makes the
    // probe's exit status the one seen here.
    for (const char* name : {"/big.wav", "/big.mp4"})
    {
        SCOPED_TRACE(name);
        const std::string dir = MakeTempDir();
        // Files of this program may not grow past 32 kB; past it a write
        // fails instead of killing the program.
        ProcessResult run = Record("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\"", Probe()},
                                   {std::string("ZARN_RECORD=") + dir + name, "ZARN_RECORD_SECONDS=5",
                                    "ZARN_RECORD_SIZE=640x480"});
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(1, run.exitCode);
        const size_t at = run.err.find("zarn record: ");
        ASSERT_NE(std::string::npos, at) << run.err;
        // Progress may have been printed before the failure, so the message need not come first,
        // but it must start a line and not continue one.
        EXPECT_TRUE(at == 0 || run.err[at - 1] == '\n') << run.err;
        // If no newline follows, find gives npos and the huge length is cut to the end of the
        // text.
        const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
        EXPECT_NE(std::string::npos, line.find(dir + name + ".part")) << line;
        // Unlike the kept recording whose rename failed, this one is incomplete, so its temporary
        // file has to go too.
        EXPECT_TRUE(FolderNames(dir).empty());
    }
}

// Ctrl-C, and SIGTERM as a shutdown or a plain kill sends it, end the
// recording with a finished file whose sound ends with its last picture.
TEST(Recording, InterruptFinishesTheFileWithWhatWasRecorded)
{
    struct Case
    {
        int signal;
        int status;
        const char* said;
    };
    // The statuses follow the shell's rule of 128 plus the signal number: 128 + 2 for SIGINT and
    // 128 + 15 for SIGTERM.
    const Case cases[] = {{SIGINT, 130, "interrupted"}, {SIGTERM, 143, "terminated"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.said);
        const std::string dir = MakeTempDir();
        const std::string file = dir + "/until-stopped.mp4";
        ProcessOptions options;
        // No length is set, so only the signal can end this run.
        options.env = {"ZARN_RECORD=" + file, "ZARN_RECORD_SIZE=64x48", "ZARN_RECORD_FPS=30", "DISPLAY=:9999"};
        BackgroundProcess program({Probe()}, options);
        ASSERT_TRUE(program.WaitForOutput("tick 40 ", 120.0));
        kill(program.Pid(), c.signal);
        ProcessResult run = program.Wait(120.0);
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(c.status, run.exitCode);
        EXPECT_NE(std::string::npos, run.err.find("Recording " + std::string(c.said))) << run.err;
        EXPECT_FALSE(Exists(file + ".part"));
        // How many frames are made before the signal arrives varies from run to run, so the later
        // checks work from this count and not from a fixed one.
        const long frames = VideoFrames(file);
        EXPECT_GE(frames, 40);
        EXPECT_NE(std::string::npos, LastLine(run.err).find("Recorded " + std::to_string(frames) + " frames"));

        // Both streams end on the last picture's time, to the sample.
        const double end = frames / 30.0;
        // Half a sample is about 10 microseconds, much tighter than the one-frame tolerance used
        // where decoded sound is measured.
        EXPECT_NEAR(end, StreamSeconds(file, "v:0"), 0.5 / kRate);
        EXPECT_NEAR(end, StreamSeconds(file, "a:0"), 0.5 / kRate);
        // FFmpeg decodes the last AAC frame whole, padding and all, however
        // the file says it ends.
        const double heard = SoundSeconds(file, dir);
        // An AAC frame has 1024 samples, about 21 ms, so what is decoded may run past the end by
        // less than that but may never fall short of it.
        EXPECT_GE(heard, end);
        EXPECT_LT(heard, end + 1024.0 / kRate);
    }
}

TEST(Recording, CardRecordsWithoutADisplayTheSameEachTime)
{
    const std::string dir = MakeTempDir();
    std::string first;
    for (const char* name : {"/card1.mp4", "/card2.mp4"})
    {
        const std::string file = dir + name;
        ProcessResult run = Record(ZARN_BINARY_DIR "/card", {},
                                   {"ZARN_RECORD=" + file, "ZARN_RECORD_SECONDS=1", "ZARN_RECORD_FPS=30",
                                    "ZARN_RECORD_SIZE=320x240"},
                                   ZARN_SOURCE_DIR);
        ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
        // The card reports an asset it could not load and still runs, so without this check a
        // recording lacking its picture or song could pass.
        EXPECT_EQ(std::string::npos, run.out.find("did not load")) << run.out;
        EXPECT_EQ(30, VideoFrames(file));
        EXPECT_NEAR(1.0, SoundSeconds(file, dir), 1.0 / 30);
        const std::string frames = FrameMd5(file);
        if (first.empty())
            first = frames;
        else
            EXPECT_TRUE(first == frames) << "the second recording of the card differs";
        // The song is heard from the first frame.
        const std::vector<short> sound = DecodedSound(file, dir);
        short loudest = 0;
        // 9600 samples are the first 0.2 s. The smaller of the two sizes is used so that a sound
        // shorter than that is not read past its end.
        for (size_t i = 0; i < std::min<size_t>(sound.size(), 9600); ++i)
            loudest = std::max<short>(loudest, (short)std::abs(sound[i]));
        EXPECT_GT(loudest, 1000);
    }
}

TEST(Recording, VideoShowsTheColoursTheFramesHold)
{
    // The same second of the card as PNG frames and as video; a decoded video
    // frame must look like its PNG (a wrong matrix or swapped red and blue
    // moves the mean by several levels; H.264 and VP9 add about one).
    const std::string dir = MakeTempDir();
    const std::vector<std::string> settings = {"ZARN_RECORD_SECONDS=1", "ZARN_RECORD_FPS=30",
                                               "ZARN_RECORD_SIZE=320x240"};
    // Adds the output to a copy of the shared settings, so the PNG frames and each video differ
    // only in their format. Its checks are EXPECTs, so a failed run is caught again by the size
    // ASSERTs that follow.
    auto record = [&](const std::string& output) {
        std::vector<std::string> env = settings;
        env.push_back("ZARN_RECORD=" + output);
        ProcessResult run = Record(ZARN_BINARY_DIR "/card", {}, env, ZARN_SOURCE_DIR);
        EXPECT_TRUE(run.exited && run.exitCode == 0) << run.err;
    };
    record(dir + "/frames/");
    const std::vector<unsigned char> png =
        Raw("ffmpeg -v error -i '" + dir + "/frames/000020.png' -f rawvideo -pix_fmt rgb24", dir + "/png.raw");
    ASSERT_EQ(320u * 240u * 3u, png.size());
    for (const char* extension : {".mp4", ".webm"})
    {
        SCOPED_TRACE(extension);
        const std::string file = dir + "/card" + extension;
        record(file);
        // The filter counts pictures from 0, as the file names do, so n = 20 is the same moment as
        // 000020.png. The comma is escaped because a plain one would end the filter.
        const std::vector<unsigned char> video =
            Raw("ffmpeg -v error -i '" + file + "' -vf 'select=eq(n\\,20)' -frames:v 1 -f rawvideo -pix_fmt rgb24",
                dir + "/video.raw");
        ASSERT_EQ(png.size(), video.size());
        double difference[3] = {0, 0, 0};
        // The bytes run red, green, blue, so i % 3 is the channel. The sums are kept apart because
        // a swap or a wrong matrix can shift one channel more than another.
        for (size_t i = 0; i < png.size(); ++i)
            difference[i % 3] += std::abs((int)png[i] - (int)video[i]);
        // Dividing by 320 * 240 turns each sum into the mean difference per pixel, in levels out
        // of 255.
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_LT(difference[channel] / (320 * 240), 2.0) << "channel " << channel;
    }
}

TEST(Recording, TheCardsRecordedRowShowsWhatTheCardDrawsAtThatRow)
{
    // At 28 fps the card's 9 1/3 rows a second make three frames a row, so
    // frame 3R is row R. Row 50 is mid-way down the face's shrinking ramp;
    // row 20 has it huge.
    const int rows[] = {20, 50};
    // Row 50 is frame 150, the 151st picture. The 5.4 s recorded at 28 fps are 151.2 frames, just
    // enough; a later row here needs a longer recording.
    const std::string dir = MakeTempDir();
    ProcessResult run = Record(ZARN_BINARY_DIR "/card", {},
                               {"ZARN_RECORD=" + dir + "/frames/", "ZARN_RECORD_SECONDS=5.4", "ZARN_RECORD_FPS=28",
                                "ZARN_RECORD_SIZE=640x480", "ZARN_RECORD_AUDIO=0"},
                               ZARN_SOURCE_DIR);
    ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;

    // The same card code drawing in the window platform's OpenGL, with the
    // song held at the row.
    EnsureGLContext();
    EnsureALContext();
    // The card runs above get the same working directory. It stays changed for the rest of this
    // process, so code that runs later cannot count on the earlier one.
    ASSERT_EQ(0, chdir(ZARN_SOURCE_DIR));
    Example example;
    example.Init();
    ASSERT_NE(nullptr, example.pelko);
    // Without the pause the song would move on between SetRow and Draw, and the live picture would
    // belong to a slightly later row.
    RocketSync::GetSingleton().Pause(true);
    for (int row : rows)
    {
        SCOPED_TRACE(row);
        RocketSync::SetRow(row);
        example.Update();
        // Update must leave the row where it was set. If it moved, the pixel comparison would fail
        // without showing why.
        ASSERT_NEAR(row, RocketSync::GetRow(), 1e-3);
        glViewport(0, 0, 640, 480);
        // The background the recorded frames have: in bytes 247, 255, 174. If the card's clear
        // colour changes, this has to change with it or nearly every background pixel will differ.
        glClearColor(0.96862745f, 1.0f, 0.68235296f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        example.Draw();
        std::vector<Pixel> live = ReadPixels(0, 0, 640, 480);

        char name[32];
        std::snprintf(name, sizeof name, "/frames/%06d.png", 3 * row);
        // ReadPixels gives the bottom row first and a PNG the top row, so the recorded picture is
        // flipped before the two are compared index by index.
        ProcessResult png = Shell("ffmpeg -v error -i '" + dir + name + "' -vf vflip -f rawvideo -pix_fmt rgb24 -");
        ASSERT_EQ(640u * 480u * 3u, png.out.size()) << png.err;
        long differing = 0;
        for (size_t i = 0; i < live.size(); ++i)
        {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(png.out.data()) + i * 3;
            // Up to 8 levels are allowed in each channel, so small rendering differences do not
            // count; one channel beyond that marks the pixel.
            if (std::abs(p[0] - live[i].r) > 8 || std::abs(p[1] - live[i].g) > 8 || std::abs(p[2] - live[i].b) > 8)
                ++differing;
        }
        // Integer division gives 614, so fewer than 614 of the 307200 pixels, about 0.2 percent,
        // may differ.
        EXPECT_LT(differing, 640 * 480 / 500) << "pixels that differ";
    }
    // The card keeps its assets for the whole run; this test gives them back.
    example.sampleMusic->Stop();
    // Comes before the deletes, so the sync is shut down while the music object still exists.
    RocketSync::Disconnect();
    delete example.sampleMusic;
    delete example.wiiScene;
    delete example.pelko;
    delete example.wiiTexture;
    delete example.debugFont;
}

namespace
{

std::string ExampleProgram(const std::string& name) { return std::string(ZARN_BINARY_DIR) + "/examples/example_" + name; }

// The lines of ldd's report that name FFmpeg's libraries or EGL.
std::string HeavyLibraries(const std::string& program)
{
    // ldd follows indirect dependencies, so a library pulled in by another one is found too. It
    // does not list what a program opens while running, which is how the recorder module comes in.
    ProcessResult ldd = Shell("ldd '" + program + "'");
    EXPECT_EQ(0, ldd.exitCode) << "ldd " << program << ": " << ldd.err;
    std::string heavy;
    for (const std::string& line : SplitLines(ldd.out))
        for (const char* name : {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample", "libEGL"})
            if (line.find(name) != std::string::npos)
                heavy += line + "\n";
    return heavy;
}

} // namespace

TEST(RecorderModule, ProgramsThatDoNotRecordLoadNoFFmpegOrEGL)
{
    for (const char* name : {"hello", "menu", "viewer", "soundboard"})
        EXPECT_EQ("", HeavyLibraries(ExampleProgram(name))) << "example_" << name;
    EXPECT_EQ("", HeavyLibraries(Probe()));
}

TEST(RecorderModule, RecordsAnExampleFromTheBuildTreeWithPlainProgressLines)
{
    const std::string dir = MakeTempDir();
    ProcessResult run = Record(ExampleProgram("hello"), {},
                               {"ZARN_RECORD=" + dir + "/frames/", "ZARN_RECORD_SECONDS=1", "ZARN_RECORD_FPS=30",
                                "ZARN_RECORD_SIZE=64x48"});
    ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
    std::vector<std::string> names = FolderNames(dir + "/frames");
    // Thirty pictures and the sound file. The ASSERT protects the fixed index on the next line.
    ASSERT_EQ(31u, names.size());
    EXPECT_EQ("000029.png", names[29]);
    EXPECT_EQ(2u * 48000u, ReadShorts(dir + "/frames/audio.wav").size());
    // The greeting is drawn: the last frame is not all black.
    ProcessResult grey = Shell("ffmpeg -v error -i '" + dir + "/frames/000029.png' -f rawvideo -pix_fmt gray -");
    ASSERT_EQ(64u * 48u, grey.out.size()) << grey.err;
    // Gives npos only when every byte is zero, so a single pixel that is not black is enough.
    EXPECT_NE(std::string::npos, grey.out.find_first_not_of('\0'));

    // Standard error is a pipe here: whole lines, never a redrawn one.
    EXPECT_EQ(std::string::npos, run.err.find('\r')) << run.err;
    // Counts whole progress lines. At least one must appear even in a recording of a single
    // second.
    int progress = 0;
    for (const std::string& line : SplitLines(run.err))
        progress += line.find("real time") != std::string::npos ? 1 : 0;
    EXPECT_GE(progress, 1) << run.err;
    EXPECT_NE(std::string::npos, LastLine(run.err).find("Recorded 30 frames, 1.000 s"));
}

TEST(RecorderModule, AMissingOrBrokenModuleIsOneLineAndStatusOne)
{
    const std::string dir = MakeTempDir();
    // This file exists but cannot be loaded as a library, and must give the same message as a file
    // that is not there.
    WriteFileBytes(dir + "/text.so", "not a shared object\n");
    struct Case
    {
        std::string module;
        const char* reason;
    };
    const Case cases[] = {
        {dir + "/missing.so", "cannot open the recorder module"},
        {dir + "/text.so", "cannot open the recorder module"},
        // A real shared object, but not the recorder.
        {ZARN_HIDE_ENCODERS, "has no zarn_record_create_platform"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        ProcessResult run = Record(ExampleProgram("hello"), {},
                                   {"ZARN_RECORD=" + dir + "/out.mp4", "ZARN_RECORD_SECONDS=0.1",
                                    "ZARN_RECORD_MODULE=" + c.module});
        EXPECT_TRUE(run.exited && run.exitCode == 1) << run.err;
        // Stricter than LastLine in the tests above: nothing else at all may be printed, before or
        // after the message.
        EXPECT_EQ(1u, SplitLines(run.err).size()) << run.err;
        // rfind with position 0 can match only at the very start, which makes it a test for a
        // prefix.
        EXPECT_EQ(0u, run.err.rfind("zarn record: ", 0)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.reason)) << run.err;
        EXPECT_FALSE(Exists(dir + "/out.mp4"));
    }
}
