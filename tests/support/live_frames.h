// Reads what tests/probes/probe_live_tracks prints each frame: the track
// values it read and the pixel it drew with them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "rocket/track.h"

namespace zarn_test
{

struct LiveFrame
{
    int number = -1;
    float red = 0, green = 0, late = 0;
    int pixel[3] = {0, 0, 0};
};

// The keys the probe is built with, as an editor's project.
std::map<std::string, std::vector<track_key>> LiveProbeKeys();

std::vector<LiveFrame> ParseLiveFrames(const std::string& output);

// Expects every frame's pixel to be the colour of the keys it read; returns
// how many frames drew fill:red at full.
int ExpectPixelsFollowTheKeys(const std::string& output);

} // namespace zarn_test
