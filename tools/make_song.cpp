// make_song: synthesises the card's song and encodes it as Ogg Vorbis
// (stereo, 44.1 kHz, variable bit rate at quality 0.4) with libvorbisenc.
// Usage: make_song OUTPUT.ogg [FROM SECONDS]
// With FROM and SECONDS it keeps only that stretch of the song (times in
// seconds), faded in and out, for programs that want a short song.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vorbis/vorbisenc.h>

#include "song_synth.h"

using namespace zarn_tools;

namespace
{

const float kQuality = 0.4f;
const int kSerial = 0x42444159; // fixed, so the file is the same on every run
const int kChunk = 1024;

bool WritePages(std::FILE* file, ogg_stream_state& stream, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
    {
        if (std::fwrite(page.header, 1, page.header_len, file) != static_cast<size_t>(page.header_len) ||
            std::fwrite(page.body, 1, page.body_len, file) != static_cast<size_t>(page.body_len))
            return false;
    }
    return true;
}

bool Encode(const StereoSamples& song, const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        std::printf("Cannot write %s\n", path.c_str());
        return false;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, kSongSampleRate, kQuality) != 0)
    {
        std::printf("The Vorbis encoder refused its settings\n");
        vorbis_info_clear(&info);
        std::fclose(file);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "Happy Birthday (zarn card mix)");
    vorbis_comment_add_tag(&comment, "ARTIST", "zarn make_song");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kSerial);

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    bool ok = WritePages(file, stream, true); // audio starts on a fresh page

    // Feed the samples in chunks, then an empty write that ends the stream;
    // after each, drain every finished packet into pages.
    size_t total = song.left.size(), at = 0;
    bool ended = false;
    while (ok && !ended)
    {
        size_t count = std::min<size_t>(kChunk, total - at);
        if (count == 0)
        {
            vorbis_analysis_wrote(&dsp, 0);
            ended = true;
        }
        else
        {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i)
            {
                buffer[0][i] = song.left[at + i];
                buffer[1][i] = song.right[at + i];
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            at += count;
        }
        while (ok && vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (ok && vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                ok = WritePages(file, stream, false);
            }
        }
    }
    ok = ok && WritePages(file, stream, true);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    if (std::fclose(file) != 0 || !ok)
    {
        std::printf("Cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Short fades keep the cut from clicking where the stretch starts and ends.
const double kFadeSeconds = 0.05;

bool Excerpt(StereoSamples& song, double from, double seconds)
{
    const size_t total = song.left.size();
    if (!(from >= 0.0 && seconds > 2.0 * kFadeSeconds && (from + seconds) * kSongSampleRate <= total))
        return false;
    const size_t first = static_cast<size_t>(from * kSongSampleRate);
    const size_t count = static_cast<size_t>(seconds * kSongSampleRate);
    const size_t fade = static_cast<size_t>(kFadeSeconds * kSongSampleRate);
    StereoSamples part;
    for (size_t i = 0; i < count; ++i)
    {
        float gain = static_cast<float>(std::min({1.0, static_cast<double>(i) / fade,
                                                  static_cast<double>(count - 1 - i) / fade}));
        part.left.push_back(song.left[first + i] * gain);
        part.right.push_back(song.right[first + i] * gain);
    }
    song = part;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 1 && argc != 2 && argc != 4)
    {
        std::printf("Usage: make_song OUTPUT.ogg [FROM SECONDS]\n");
        return 2;
    }
    std::string path = argc > 1 ? argv[1] : "assets/BDAY.ogg";
    StereoSamples song = RenderBirthdaySong();
    if (argc == 4 && !Excerpt(song, std::atof(argv[2]), std::atof(argv[3])))
    {
        std::printf("make_song: %s s from %s s is not within the song's %.0f s\n", argv[3], argv[2], kSongSeconds);
        return 2;
    }
    if (!Encode(song, path))
        return 1;
    std::printf("Wrote %s (%.1f s stereo at %d Hz)\n", path.c_str(),
                static_cast<double>(song.left.size()) / kSongSampleRate, kSongSampleRate);
    return 0;
}
