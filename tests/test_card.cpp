// The birthday card: whole runs of the program on the virtual display,
// recorded by OpenAL's wave writer, photographed with ImageMagick and ended
// with a real Escape key. Frames drawn in-process are in test_card_frame.cpp.
#include <GL/gl.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

#include "support/al_context.h"
#include "support/fixtures.h"
#include "support/gl_context.h"
#include "support/process.h"
#include "zarn-png.h"


using namespace zarn_test;

namespace
{

// The window's title, by which Quit finds it.
const char* const kTitle = "Press 2 to write Rocket tracks";
const Pixel kBackground{247, 255, 174, 255};
const Pixel kLightGreen{127, 255, 127, 255};
const Pixel kLightRed{255, 127, 127, 255};
const Pixel kBlack{0, 0, 0, 255};

// The card is full screen on the 1920 x 1080 display: a 1440 x 1080 viewport.
const int kScreenW = 1920, kScreenH = 1080, kViewX = 240, kViewW = 1440;


struct Shot
{
    std::vector<Pixel> pixels; // top row first
    Pixel At(int x, int y) const { return pixels[(size_t)y * kScreenW + x]; }
    // Counts exact matches only, so blended edge pixels are left out. By default it covers the
    // viewport, columns 240 to 1679, and not the bars at the sides.
    int Count(const Pixel& colour, bool viewportOnly = true) const
    {
        int n = 0;
        for (int y = 0; y < kScreenH; ++y)
            for (int x = viewportOnly ? kViewX : 0; x < (viewportOnly ? kViewX + kViewW : kScreenW); ++x)
                if (At(x, y) == colour)
                    ++n;
        return n;
    }
    // The share of the viewport's 1440 * 1080 = 1555200 pixels that something has been drawn over
    // in another colour.
    double ViewportFractionNot(const Pixel& colour) const
    {
        return 1.0 - (double)Count(colour) / ((double)kViewW * kScreenH);
    }
};

// Captures the whole display as PNG, then has it turned into raw RGBA bytes that are copied
// straight into the pixels. On a wrong size the test is marked failed, and a full-size blank
// picture is returned so that At stays within its vector.
Shot Screenshot(const std::string& dir, const std::string& name)
{
    Shot shot;
    std::string png = dir + "/" + name + ".png", raw = dir + "/" + name + ".rgba";
    ProcessResult r = Shell("import -window root '" + png + "' && convert '" + png + "' -depth 8 'rgba:" + raw + "'");
    EXPECT_EQ(0, r.exitCode) << "ImageMagick's import/convert failed (scripts/setup.sh installs imagemagick): "
                             << r.err;
    std::string bytes = ReadFileBytes(raw);
    // 1920 * 1080 * 4 is 8294400 bytes.
    if (bytes.size() != (size_t)kScreenW * kScreenH * 4)
    {
        ADD_FAILURE() << "screenshot is " << bytes.size() << " bytes; is the display 1920x1080x24?";
        shot.pixels.assign((size_t)kScreenW * kScreenH, Pixel{0, 0, 0, 0});
        return shot;
    }
    shot.pixels.resize((size_t)kScreenW * kScreenH);
    memcpy(shot.pixels.data(), bytes.data(), bytes.size());
    return shot;
}

void RequireDisplayAndTools()
{
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "No DISPLAY: run under a virtual display (scripts/test.sh starts Xvfb)";
    ASSERT_EQ(0, Shell("command -v xdotool && command -v import && command -v convert").exitCode)
        << "xdotool or ImageMagick is missing (scripts/setup.sh installs them)";
}

// The card running from a folder holding "assets".
class Card
{
public:
    // The card looks for "assets" in its working folder, so the folder picks which files it gets.
    // The default input is four lines of i, the answer that ignores a console assertion.
    Card(const std::string& folder, std::vector<std::string> env = {}, const std::string& input = "i\ni\ni\ni\n")
    {
        ProcessOptions options;
        options.workingDirectory = folder;
        options.env = env;
        options.input = input;
        process.reset(new BackgroundProcess({ZARN_CARD_PATH}, options));
    }

    // Call this before WaitUntil, which measures from the time stored here. That is when the
    // output was noticed, so it trails the card's own start slightly.
    bool Started()
    {
        bool started = process->WaitForOutput("glutMainLoop", 60.0);
        startedAt = std::chrono::steady_clock::now();
        return started;
    }

    // Waits until the given seconds after the loop started.
    void WaitUntil(double seconds)
    {
        // The deadline counts from the start and not from now, so time spent on a screenshot does
        // not push later ones back. A moment already past returns at once.
        auto at = startedAt + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        std::this_thread::sleep_until(at);
    }

    ProcessResult Quit()
    {
        // The anchors demand the exact title, and head keeps one window if several match.
        std::string window = Shell(std::string("xdotool search --name '^") + kTitle + "$' | head -n 1").out;
        // Drops the newline, which would otherwise end the next shell command before its key part.
        window = window.substr(0, window.find('\n'));
        EXPECT_FALSE(window.empty()) << "the card's window is gone";
        // The key goes to whichever window has the focus, so the card must be focused first;
        // --sync waits until it is.
        Shell("xdotool windowfocus --sync " + window + " key Escape");
        return process->Wait(60.0);
    }

    std::string Output() { return process->Output(); }

private:
    std::unique_ptr<BackgroundProcess> process;
    std::chrono::steady_clock::time_point startedAt;
};

std::string SourceDir() { return ZARN_SOURCE_DIR; }

// The most frequent texel of the wrapping texture's rows from `firstRow`
// (a fraction of its height) down: the paper from 0, the ribbon band from
// 0.75. The present shows them unchanged (white colour, no lighting,
// nearest filtering).
Pixel WrappingColour(double firstRow = 0.0)
{
    zarn::PNGFile png;
    EXPECT_TRUE(png.ReadFile((SourceDir() + "/assets/texture.png").c_str()));
    std::map<unsigned, int> counts;
    const GLubyte* t = png.GetTexels();
    int bpp = png.GetBytesPerPixel();
    // Starts at the first texel of the chosen row: 0.75 of 256 rows is row 192, times the width.
    for (int i = (int)(firstRow * png.GetHeight()) * png.GetWidth(); i < png.GetWidth() * png.GetHeight(); ++i)
        ++counts[(unsigned)t[i * bpp] << 16 | (unsigned)t[i * bpp + 1] << 8 | t[i * bpp + 2]];
    // On a tie the first of the equals wins, which is the lowest packed colour.
    auto best = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    return Pixel{(u8)(best->first >> 16), (u8)(best->first >> 8), (u8)best->first, 255};
}

// Adds left and right as doubles, since two full-scale samples make 65534 and would not fit a
// short. The sum is not halved, because Correlation does not depend on loudness.
std::vector<double> MonoMix(const std::vector<short>& stereo)
{
    std::vector<double> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = (double)stereo[2 * i] + (double)stereo[2 * i + 1];
    return mono;
}

// Gives 1 for the same waveform at any volume, values near 0 for unrelated sound, and 0 if either
// stretch is silent. The caller must make sure that both stretches lie within their vectors.
double Correlation(const std::vector<double>& a, size_t aStart, const std::vector<double>& b, size_t bStart,
                   size_t length)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < length; ++i)
    {
        double x = a[aStart + i], y = b[bStart + i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// Where in the recording the song starts: coarse by loudness envelopes,
// then exact by correlating the samples around it.
long FindSongStart(const std::vector<double>& recording, const std::vector<double>& song)
{
    // 441 samples are 10 ms at 44100 Hz. Samples left over after the last whole block are dropped.
    const size_t block = 441;
    auto envelope = [&](const std::vector<double>& s) {
        std::vector<double> e(s.size() / block);
        for (size_t i = 0; i < e.size(); ++i)
            for (size_t j = 0; j < block; ++j)
                e[i] += std::fabs(s[i * block + j]);
        return e;
    };
    std::vector<double> re = envelope(recording), se = envelope(song);
    // Compares up to 15 s of loudness, at starts from 0 to just under 10 s into the recording.
    size_t span = std::min<size_t>(1500, se.size());
    long bestBlock = -1;
    double best = -1;
    for (size_t lag = 0; lag + span < re.size() && lag < 1000; ++lag)
    {
        double c = Correlation(re, lag, se, 0, span);
        if (c > best)
        {
            best = c;
            bestBlock = (long)lag;
        }
    }
    // No start was tried, because the recording is not longer than the stretch to compare.
    if (bestBlock < 0)
        return -1;
    long bestLag = -1;
    best = -1;
    size_t length = 44100 * 2;
    size_t from = 44100 * 12; // inside the beat, where the song is loud
    // Tries each sample within one block either side of the coarse answer: block 50 gives 21609 to
    // 22491. The lower end is held at 0 because the lag is used as an index.
    for (long lag = std::max(0L, bestBlock * (long)block - (long)block);
         lag <= bestBlock * (long)block + (long)block; ++lag)
    {
        // Later lags reach even further into the recording, so there is no point in going on.
        if ((size_t)lag + from + length > recording.size() || from + length > song.size())
            break;
        double c = Correlation(recording, (size_t)lag + from, song, from, length);
        if (c > best)
        {
            best = c;
            bestLag = lag;
        }
    }
    return bestLag;
}

} // namespace

TEST(CardRun, PlaysTheSongAndDrawsFromTheTracksUntilEscape)
{
    RequireDisplayAndTools();
    std::string dir = MakeTempDir();
    std::string wav = dir + "/played.wav";
    // The recording is made at 44100 Hz, the rate the song has, so sample offsets mean the same
    // time in both.
    Card card(SourceDir(), WaveWriterEnvironment(dir, 44100, wav));
    ASSERT_TRUE(card.Started()) << card.Output();

    // At 1 s the face is still opening; 12 s is past row 96 (10.3 s), 44 s past row 288 (30.9 s)
    // and 73.5 s past row 664 (71.1 s).
    card.WaitUntil(1.0);
    Shot opening = Screenshot(dir, "at1");
    card.WaitUntil(12.0);
    Shot beat = Screenshot(dir, "at12");
    card.WaitUntil(44.0);
    Shot present = Screenshot(dir, "at44");
    card.WaitUntil(73.5);
    Shot outro = Screenshot(dir, "at73");
    ProcessResult r = card.Quit();

    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.out << r.err;
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("DoProgramExit\n"));
    EXPECT_EQ(std::string::npos, r.out.find("No material found"));
    EXPECT_EQ(std::string::npos, r.out.find("did not load"));

    for (const Shot* shot : {&opening, &beat, &present, &outro})
    {
        // Both points lie in the side bars, outside the viewport, which must show the background
        // colour too.
        EXPECT_TRUE(shot->At(5, 5) == kBackground);
        EXPECT_TRUE(shot->At(kScreenW - 5, kScreenH - 5) == kBackground);
    }
    // The face opens huge and is down to about twice its size by the beat.
    EXPECT_GT(opening.ViewportFractionNot(kBackground), 0.9);
    EXPECT_LT(beat.ViewportFractionNot(kBackground), 0.4);
    EXPECT_GT(beat.ViewportFractionNot(kBackground), 0.05);
    // Both texts scroll with black shadows.
    EXPECT_GT(beat.Count(kLightGreen), 500);
    EXPECT_GT(beat.Count(kLightRed), 500);
    EXPECT_GT(beat.Count(kBlack), 500);
    // The present shows only once its track turns it on (row 288, about 31 s).
    Pixel wrapping = WrappingColour();
    // Allows a few pixels that match the colour by chance.
    EXPECT_LT(beat.Count(wrapping), 50);
    EXPECT_GT(present.Count(wrapping), 1000);
    // Its ribbon and bow wear the texture's ribbon band, not flat white.
    Pixel ribbon = WrappingColour(0.75);
    EXPECT_FALSE(ribbon == wrapping) << "the wrapping texture has no ribbon band";
    EXPECT_LT(beat.Count(ribbon), 50);
    // Wherever the paper shows, the ribbon shows too (a slow run may catch
    // the present half out of view, so no fixed amount).
    EXPECT_GT(present.Count(ribbon), 50);
    // Ribbon pixels must come to more than a tenth of the paper's.
    EXPECT_GT(present.Count(ribbon) * 10, present.Count(wrapping));
    // After row 664 the texts have height 0.
    EXPECT_LT(outro.Count(kLightGreen), 50);
    EXPECT_LT(outro.Count(kLightRed), 50);

    // What OpenAL played is the song.
    std::vector<double> recording = MonoMix(ReadShorts(wav));
    std::vector<double> song = MonoMix(ReadShorts(SourceDir() + "/assets/BDAY.ogg"));
    // The card ran for at least 73.5 s before Escape, so a shorter recording means that sound was
    // lost.
    ASSERT_GT(recording.size(), 44100u * 70);
    long start = FindSongStart(recording, song);
    ASSERT_GE(start, 0);
    EXPECT_LT(start, 44100 * 10) << "the song started late";
    // Three stretches far apart are checked against one start, so a song playing at the wrong
    // speed would drift out of step and fail.
    for (double second : {11.0, 31.0, 60.0})
    {
        size_t from = (size_t)(second * 44100);
        // Skips a stretch that the recording ends before: the last one needs 63 s after the start.
        if ((size_t)start + from + 44100 * 3 > recording.size())
            continue;
        EXPECT_GT(Correlation(recording, (size_t)start + from, song, from, 44100 * 3), 0.95) << "at " << second;
    }
}

TEST(CardRun, WithoutAnAudioDeviceTheRowsFollowTheClock)
{
    RequireDisplayAndTools();
    std::string dir = MakeTempDir();
    // Naming a driver that does not exist leaves OpenAL with no device to open.
    Card card(SourceDir(), {"ALSOFT_DRIVERS=no-such-driver"});
    ASSERT_TRUE(card.Started()) << card.Output();
    card.WaitUntil(12.0);
    Shot beat = Screenshot(dir, "silent12");
    ProcessResult r = card.Quit();
    ASSERT_TRUE(r.exited) << r.out << r.err;
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("Failed to open OpenAL device"));
    EXPECT_NE(std::string::npos, r.out.find("the card plays in silence"));
    // The same limits as in the run with sound at 12 s, so the rows must have moved on about as
    // far without it.
    EXPECT_LT(beat.ViewportFractionNot(kBackground), 0.4);
    EXPECT_GT(beat.Count(kLightGreen), 500);
}

TEST(CardRun, EachAssetMissingOrDamagedIsReportedAndSkipped)
{
    RequireDisplayAndTools();
    const char* assets[] = {"pelko.png", "BDAY.ogg", "texture.png", "wrapped_present.fbx"};
    for (const char* asset : assets)
        for (bool missing : {true, false})
        {
            SCOPED_TRACE(std::string(asset) + (missing ? " missing" : " damaged"));
            std::string dir = MakeTempDir();
            // Each of the eight runs gets its own copy of the assets, so the committed files stay
            // whole and one run's damage does not reach the next.
            ASSERT_EQ(0, Shell("mkdir -p '" + dir + "/assets' && cp '" + SourceDir() + "'/assets/* '" + dir +
                               "/assets/'")
                             .exitCode);
            std::string path = dir + "/assets/" + asset;
            if (missing)
                unlink(path.c_str());
            else
            {
                // Half the file, with its first bytes wiped.
                std::string bytes = ReadFileBytes(path);
                bytes.resize(bytes.size() / 2);
                // The start becomes 0, 37, 74 and so on, so the signature that marks the file's
                // format is gone as well as its second half.
                for (size_t i = 0; i < 64 && i < bytes.size(); ++i)
                    bytes[i] = (char)(i * 37);
                WriteFileBytes(path, bytes);
            }
            Card card(dir);
            // The card must still reach its main loop with an asset gone.
            ASSERT_TRUE(card.Started()) << card.Output();
            // Three seconds of drawing show that the frames cope without the asset, not only the
            // loading.
            card.WaitUntil(3.0);
            ProcessResult r = card.Quit();
            ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.out << r.err;
            EXPECT_EQ(0, r.exitCode);
            EXPECT_NE(std::string::npos, r.out.find(std::string("Card: assets/") + asset + " did not load"))
                << r.out;
        }
}
