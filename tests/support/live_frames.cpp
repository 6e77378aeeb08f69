/*
 * Parses the probe's printed lines into frames, then holds each pixel against the track values
 * printed on the same line.
 */
#include "support/live_frames.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>

namespace zarn_test
{

std::map<std::string, std::vector<track_key>> LiveProbeKeys()
{
    return {{"fill:red", {{0, 0.25f, KEY_STEP}}}, {"fill:green", {{0, 0.5f, KEY_STEP}}},
            {"late", {{0, 2.0f, KEY_STEP}}}};
}

std::vector<LiveFrame> ParseLiveFrames(const std::string& output)
{
    std::vector<LiveFrame> frames;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
    {
        LiveFrame f;
        // All seven numbers must convert, so other output and a line cut off before its last
        // number are skipped.
        if (sscanf(line.c_str(), "frame %d red %f green %f late %f pixel %d %d %d", &f.number, &f.red, &f.green,
                   &f.late, &f.pixel[0], &f.pixel[1], &f.pixel[2]) == 7)
            frames.push_back(f);
    }
    return frames;
}

int ExpectPixelsFollowTheKeys(const std::string& output)
{
    int edited = 0;
    for (const LiveFrame& f : ParseLiveFrames(output))
    {
        // The tolerance of one covers rounding to 8 bits: 0.25 gives 63.75, drawn as 64.
        EXPECT_NEAR(f.red * 255.0f, (float)f.pixel[0], 1.0f) << "frame " << f.number;
        EXPECT_NEAR(f.green * 255.0f, (float)f.pixel[1], 1.0f) << "frame " << f.number;
        // Only exactly 255 counts, though 254 passes the check above.
        edited += f.pixel[0] == 255 ? 1 : 0;
    }
    return edited;
}

} // namespace zarn_test
