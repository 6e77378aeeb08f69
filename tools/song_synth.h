// song_synth: synthesises the card's song, a festive arrangement of the
// traditional birthday tune at 140 beats per minute in 4/4, with lead,
// harmony, music box, pad, chord stabs, bass and drums, mixed in stereo with
// a little reverb. The sections follow the card's sync tracks: intro to
// beat 24 (row 96), the beat from there, a lift at beat 72 (row 288), a key
// change at beat 104, a build, the climax at beat 160 (row 640), and a quiet
// music-box outro after beat 166 (row 664) that fades out by 90 seconds.
// Deterministic: the same samples on every run.
#pragma once

#include <vector>

namespace zarn_tools
{

const int kSongSampleRate = 44100;
const double kSongSeconds = 90.0;
const double kSongBeatsPerMinute = 140.0;

struct StereoSamples
{
    std::vector<float> left, right; // equal lengths, peak below 1
};

StereoSamples RenderBirthdaySong();

} // namespace zarn_tools
