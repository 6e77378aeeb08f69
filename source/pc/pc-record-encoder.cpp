// Encoding and muxing a recording with FFmpeg's libraries.
#include "pc-record-encoder.h"

#include "pc-record-yuv.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace zarn
{

namespace
{

// Chunk for encoders that take any number of sound frames at once.
const int kPcmChunkFrames = 1024;

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

// Bytes FFmpeg gathers before each write to a file.
const int kFileBufferSize = 1 << 16;

int FileOf(void* opaque) { return (int)(intptr_t)opaque; }

int WriteToFile(void* opaque, uint8_t* bytes, int size)
{
    int done = 0;
    while (done < size)
    {
        const ssize_t written = write(FileOf(opaque), bytes + done, (size_t)(size - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return AVERROR(errno);
        done += (int)written;
    }
    return size;
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence)
{
    if (whence == AVSEEK_SIZE)
    {
        struct stat info;
        return fstat(FileOf(opaque), &info) == 0 ? (int64_t)info.st_size : AVERROR(errno);
    }
    const off_t at = lseek(FileOf(opaque), (off_t)offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : (int64_t)at;
}

// One muxed file with up to one picture and one sound stream.
struct Output
{
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    std::string path;
    int file = -1;              // the descriptor under format->pb, when we opened one
    bool headerWritten = false;

    // Creates the file, failing if anything at all has its name: FFmpeg's
    // own opening would truncate a file there or write through a symlink.
    bool CreateFile(std::string& error)
    {
        file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file < 0)
        {
            error = "cannot make " + path + ": " + std::strerror(errno);
            return false;
        }
        unsigned char* buffer = static_cast<unsigned char*>(av_malloc(kFileBufferSize));
        format->pb = buffer == nullptr ? nullptr
                                       : avio_alloc_context(buffer, kFileBufferSize, 1, (void*)(intptr_t)file,
                                                            nullptr, WriteToFile, SeekInFile);
        if (format->pb == nullptr)
        {
            av_free(buffer);
            error = "out of memory for " + path;
            return false;
        }
        return true;
    }

    // Writes out what is buffered and makes it durable before the file may
    // take its final name; false with the reason when any write failed.
    bool CloseFile(std::string& error)
    {
        bool ok = true;
        if (file >= 0 && format != nullptr && format->pb != nullptr)
        {
            avio_flush(format->pb);
            if (format->pb->error < 0)
            {
                error = "cannot write " + path + ": " + AvError(format->pb->error);
                ok = false;
            }
            av_freep(&format->pb->buffer);
            avio_context_free(&format->pb);
        }
        if (file >= 0)
        {
            if (ok && fsync(file) != 0)
            {
                error = "cannot write " + path + ": " + std::strerror(errno);
                ok = false;
            }
            if (close(file) != 0 && ok)
            {
                error = "cannot write " + path + ": " + std::strerror(errno);
                ok = false;
            }
        }
        file = -1;
        return ok;
    }

    void Free()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format != nullptr)
        {
            // The image muxer opens and closes its own files; only ours is freed here.
            if (file >= 0 && format->pb != nullptr)
            {
                av_freep(&format->pb->buffer);
                avio_context_free(&format->pb);
            }
            avformat_free_context(format);
        }
        if (file >= 0)
            close(file);
        file = -1;
        format = nullptr;
        videoStream = audioStream = nullptr;
    }
};

bool IsRecordedName(const std::string& name)
{
    if (name == "audio.wav")
        return true;
    if (name.size() < 10 || name.compare(name.size() - 4, 4, ".png") != 0)
        return false;
    const size_t digits = name.size() - 4;
    for (size_t i = 0; i < digits; ++i)
        if (!std::isdigit((unsigned char)name[i]))
            return false;
    return true;
}

// Removes the frames and sound a recording wrote into its folder, then the
// folder if nothing else has been put there. The folder is opened without
// following a symlink, so nothing outside it is touched.
void RemoveRecordedFolder(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    DIR* folder = fdopendir(descriptor);
    if (folder == nullptr)
    {
        close(descriptor);
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(folder))
        if (IsRecordedName(entry->d_name))
            names.push_back(entry->d_name);
    for (const std::string& name : names)
        unlinkat(descriptor, name.c_str(), 0);
    closedir(folder);
    rmdir(path.c_str());
}

long long PathSize(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return 0;
    if (!S_ISDIR(info.st_mode))
        return (long long)info.st_size;
    long long total = 0;
    if (DIR* folder = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(folder))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                total += PathSize(path + "/" + name);
        }
        closedir(folder);
    }
    return total;
}

// x264's macroblock-tree lookahead, as the veryfast preset sets it up,
// reads memory it never wrote: the same pictures give a different stream
// for each byte the heap held before (seen with MALLOC_PERTURB_ = 1, 90,
// 165, 200; without the lookahead, or with VP9, the streams agree).
// Filling new allocations with a fixed byte makes every run the same; a
// 1080p recording took no measurable longer for it. The setting holds for
// the whole process, so only H.264 recordings pay for it.
void FillNewHeapMemory() { mallopt(M_PERTURB, 0x5a); }

} // namespace

struct RecordEncoderPC::State
{
    RecordSettingsPC settings;
    Output main;
    Output sound;               // a folder's audio.wav; unused otherwise
    Output* videoOut = nullptr;
    Output* audioOut = nullptr;
    SwsContext* scaler = nullptr;  // PNG frames only
    bool sourceIsBgra = false;
    SwrContext* converter = nullptr;
    AVFrame* videoFrame = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    int audioFrameSize = 0;
    bool smallLastFrame = false;
    std::vector<short> pending;  // sound frames not yet a whole encoder frame
    long long videoPts = 0;
    long long audioPts = 0;
    std::string partial;
    std::string final;
    bool madePartial = false;   // only then is there anything of ours to remove
    bool open = false;

    ~State()
    {
        sws_freeContext(scaler);
        swr_free(&converter);
        av_frame_free(&videoFrame);
        av_frame_free(&audioFrame);
        av_packet_free(&packet);
        main.Free();
        sound.Free();
    }

    bool OpenFormat(Output& out, const char* muxer, const std::string& path, std::string& error)
    {
        out.path = path;
        int result = avformat_alloc_output_context2(&out.format, nullptr, muxer, path.c_str());
        if (result < 0 || out.format == nullptr)
        {
            error = std::string("FFmpeg has no ") + muxer + " muxer";
            return false;
        }
        // No version strings or dates: the same recording gives the same bytes.
        out.format->flags |= AVFMT_FLAG_BITEXACT;
        return true;
    }

    const AVCodec* FindEncoder(const char* name, std::string& error)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (codec == nullptr)
            error = std::string("FFmpeg here has no ") + name + " encoder, which " + settings.output + " needs";
        return codec;
    }

    bool AddVideo(Output& out, const char* encoder, bool bgra, std::string& error)
    {
        const AVCodec* codec = FindEncoder(encoder, error);
        if (codec == nullptr)
            return false;
        AVCodecContext* c = out.video = avcodec_alloc_context3(codec);
        c->width = settings.width;
        c->height = settings.height;
        c->time_base = AVRational{1, settings.fps};
        c->framerate = AVRational{settings.fps, 1};
        c->flags |= AV_CODEC_FLAG_BITEXACT;
        AVDictionary* options = nullptr;
        const std::string quality = std::to_string(settings.EffectiveQuality());
        if (settings.kind == RecordFrames)
        {
            c->pix_fmt = AV_PIX_FMT_RGB24;
        }
        else
        {
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->gop_size = settings.fps * 2;
            c->color_range = AVCOL_RANGE_MPEG;
            c->colorspace = AVCOL_SPC_BT709;
            c->color_primaries = AVCOL_PRI_BT709;
            c->color_trc = AVCOL_TRC_BT709;
            av_dict_set(&options, "crf", quality.c_str(), 0);
            if (settings.kind == RecordMP4)
            {
                av_dict_set(&options, "preset", "veryfast", 0);
                // Lighter than veryfast where it costs little: at most one
                // B-frame in a row (the lookahead weighs fewer runs of them)
                // and the cheapest subpixel search. On 1080p60 of the card
                // x264 then needs about a third less time for a file about
                // 6 % larger at the same SSIM and PSNR.
                av_dict_set(&options, "x264-params", "bframes=1:subme=1", 0);
            }
            else
            {
                c->bit_rate = 0;
                av_dict_set(&options, "deadline", "realtime", 0);
                av_dict_set(&options, "cpu-used", "8", 0);
                av_dict_set(&options, "row-mt", "1", 0);
            }
        }
        if (out.format->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int result = avcodec_open2(c, codec, &options);
        av_dict_free(&options);
        if (result < 0)
        {
            error = std::string("the ") + encoder + " encoder refused " + std::to_string(settings.width) + "x" +
                    std::to_string(settings.height) + " at " + std::to_string(settings.fps) +
                    " fps: " + AvError(result);
            return false;
        }
        out.videoStream = avformat_new_stream(out.format, nullptr);
        avcodec_parameters_from_context(out.videoStream->codecpar, c);
        out.videoStream->time_base = c->time_base;
        out.videoStream->avg_frame_rate = c->framerate;
        videoOut = &out;

        videoFrame = av_frame_alloc();
        videoFrame->format = c->pix_fmt;
        videoFrame->width = c->width;
        videoFrame->height = c->height;
        if (av_frame_get_buffer(videoFrame, 0) < 0)
        {
            error = "out of memory for a picture";
            return false;
        }
        sourceIsBgra = bgra;
        // Video pictures go through PictureToYuv420; swscale only packs PNG frames.
        if (c->pix_fmt == AV_PIX_FMT_YUV420P)
            return true;
        const AVPixelFormat source = bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA;
        scaler = sws_getContext(c->width, c->height, source, c->width, c->height, c->pix_fmt,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler == nullptr)
        {
            error = "FFmpeg cannot convert RGBA pictures for the encoder";
            return false;
        }
        return true;
    }

    bool AddAudio(Output& out, const char* encoder, std::string& error)
    {
        const AVCodec* codec = FindEncoder(encoder, error);
        if (codec == nullptr)
            return false;
        AVCodecContext* c = out.audio = avcodec_alloc_context3(codec);
        c->sample_rate = RecordSettingsPC::kSampleRate;
        c->time_base = AVRational{1, RecordSettingsPC::kSampleRate};
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&c->ch_layout, &stereo);
        c->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        c->flags |= AV_CODEC_FLAG_BITEXACT;
        if (settings.kind == RecordMP4)
            c->bit_rate = 192000;
        else if (settings.kind == RecordMKV || settings.kind == RecordWebM)
            c->bit_rate = 128000;
        if (out.format->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int result = avcodec_open2(c, codec, nullptr);
        if (result < 0)
        {
            error = std::string("the ") + encoder + " encoder refused 48000 Hz stereo: " + AvError(result);
            return false;
        }
        out.audioStream = avformat_new_stream(out.format, nullptr);
        avcodec_parameters_from_context(out.audioStream->codecpar, c);
        out.audioStream->time_base = c->time_base;
        audioOut = &out;

        const bool anySize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || c->frame_size <= 0;
        audioFrameSize = anySize ? kPcmChunkFrames : c->frame_size;
        smallLastFrame = anySize || (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        audioFrame = av_frame_alloc();
        audioFrame->format = c->sample_fmt;
        audioFrame->sample_rate = c->sample_rate;
        av_channel_layout_copy(&audioFrame->ch_layout, &c->ch_layout);
        audioFrame->nb_samples = audioFrameSize;
        if (av_frame_get_buffer(audioFrame, 0) < 0)
        {
            error = "out of memory for sound";
            return false;
        }
        result = swr_alloc_set_opts2(&converter, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo,
                                     AV_SAMPLE_FMT_S16, RecordSettingsPC::kSampleRate, 0, nullptr);
        if (result < 0 || swr_init(converter) < 0)
        {
            error = "FFmpeg cannot convert 16-bit sound for the encoder";
            return false;
        }
        return true;
    }

    bool WriteHeader(Output& out, AVDictionary** options, std::string& error)
    {
        if (!(out.format->oformat->flags & AVFMT_NOFILE))
        {
            const bool ok = out.CreateFile(error);
            madePartial = madePartial || out.file >= 0;
            if (!ok)
                return false;
        }
        int result = avformat_write_header(out.format, options);
        if (result < 0)
        {
            error = "cannot start " + out.path + ": " + AvError(result);
            return false;
        }
        out.headerWritten = true;
        return true;
    }

    bool Drain(Output& out, AVCodecContext* codec, AVStream* stream, std::string& error)
    {
        while (true)
        {
            int result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
            {
                error = "encoding failed: " + AvError(result);
                return false;
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            result = av_interleaved_write_frame(out.format, packet);
            if (result < 0)
            {
                error = "cannot write " + out.path + ": " + AvError(result);
                return false;
            }
        }
    }

    bool Send(Output& out, AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error)
    {
        int result = avcodec_send_frame(codec, frame);
        if (result < 0)
        {
            error = "encoding failed: " + AvError(result);
            return false;
        }
        return Drain(out, codec, stream, error);
    }

    // Encodes count sound frames from the front of pending.
    bool SendAudio(int count, std::string& error)
    {
        if (av_frame_make_writable(audioFrame) < 0)
        {
            error = "out of memory for sound";
            return false;
        }
        const int encoded = count < audioFrameSize && !smallLastFrame ? audioFrameSize : count;
        pending.resize(std::max(pending.size(), (size_t)encoded * 2), 0);
        const uint8_t* in = reinterpret_cast<const uint8_t*>(pending.data());
        audioFrame->nb_samples = encoded;
        if (swr_convert(converter, audioFrame->data, encoded, &in, encoded) != encoded)
        {
            error = "sound conversion failed";
            return false;
        }
        audioFrame->pts = audioPts;
        audioPts += encoded;
        pending.erase(pending.begin(), pending.begin() + (long)count * 2);
        return Send(*audioOut, audioOut->audio, audioOut->audioStream, audioFrame, error);
    }

    bool Flush(Output* out, AVCodecContext* codec, AVStream* stream, std::string& error)
    {
        if (out == nullptr || codec == nullptr)
            return true;
        return Send(*out, codec, stream, nullptr, error);
    }
};

RecordEncoderPC::RecordEncoderPC() : state(new State()) {}

RecordEncoderPC::~RecordEncoderPC() = default;

const std::string& RecordEncoderPC::PartialPath() const { return state->partial; }

bool RecordEncoderPC::Open(const RecordSettingsPC& settings, bool bgra, std::string& error)
{
    State& s = *state;
    s.settings = settings;
    s.partial = settings.PartialPath();
    s.final = settings.FinalPath();
    s.madePartial = false;
    s.packet = av_packet_alloc();
    // The encoders' own chatter (x264's option dump) would bury the progress bar.
    av_log_set_level(AV_LOG_ERROR);

    bool ok = true;
    AVDictionary* muxerOptions = nullptr;
    switch (settings.kind)
    {
    case RecordMP4:
    case RecordMKV:
    case RecordWebM:
    {
        const bool mp4 = settings.kind == RecordMP4;
        if (mp4)
        {
            FillNewHeapMemory();   // before x264 makes its buffers
            // Edit lists count in the movie's timescale, 1/1000 s by default:
            // the sound's would end up to a millisecond before the last
            // picture. In samples, both end exactly on the last frame.
            av_dict_set_int(&muxerOptions, "movie_timescale", RecordSettingsPC::kSampleRate, 0);
        }
        const char* muxer = mp4 ? "mp4" : (settings.kind == RecordMKV ? "matroska" : "webm");
        ok = s.OpenFormat(s.main, muxer, s.partial, error) &&
             s.AddVideo(s.main, mp4 ? "libx264" : "libvpx-vp9", bgra, error) &&
             (!settings.audio || s.AddAudio(s.main, mp4 ? "aac" : "libopus", error));
        break;
    }
    case RecordWav:
        ok = s.OpenFormat(s.main, "wav", s.partial, error) && s.AddAudio(s.main, "pcm_s16le", error);
        break;
    case RecordFrames:
        // mkdir fails on any name already there, a symlink included.
        if (mkdir(s.partial.c_str(), 0777) != 0)
        {
            error = "cannot make the folder " + s.partial + ": " + std::strerror(errno);
            return false;
        }
        s.madePartial = true;
        av_dict_set(&muxerOptions, "start_number", "0", 0);
        ok = s.OpenFormat(s.main, "image2", s.partial + "/%06d.png", error) && s.AddVideo(s.main, "png", bgra, error) &&
             (!settings.audio ||
              (s.OpenFormat(s.sound, "wav", s.partial + "/audio.wav", error) && s.AddAudio(s.sound, "pcm_s16le", error)));
        break;
    }
    ok = ok && s.WriteHeader(s.main, &muxerOptions, error) &&
         (s.sound.format == nullptr || s.WriteHeader(s.sound, nullptr, error));
    av_dict_free(&muxerOptions);
    if (!ok)
    {
        Abandon();
        return false;
    }
    s.open = true;
    return true;
}

bool RecordEncoderPC::AddVideoFrame(const unsigned char* rgba, std::string& error)
{
    State& s = *state;
    if (s.videoOut == nullptr)
        return true;
    if (av_frame_make_writable(s.videoFrame) < 0)
    {
        error = "out of memory for a picture";
        return false;
    }
    if (s.scaler == nullptr)
    {
        PictureToYuv420(rgba, s.settings.width, s.settings.height, s.sourceIsBgra, s.videoFrame->data,
                        s.videoFrame->linesize);
    }
    else
    {
        // OpenGL gives the bottom row first: start at the last row and step back.
        const int stride = s.settings.width * 4;
        const uint8_t* top = rgba + (size_t)stride * (size_t)(s.settings.height - 1);
        const int strides[1] = {-stride};
        sws_scale(s.scaler, &top, strides, 0, s.settings.height, s.videoFrame->data, s.videoFrame->linesize);
    }
    s.videoFrame->pts = s.videoPts++;
    return s.Send(*s.videoOut, s.videoOut->video, s.videoOut->videoStream, s.videoFrame, error);
}

bool RecordEncoderPC::AddAudio(const short* samples, int frames, std::string& error)
{
    State& s = *state;
    if (s.audioOut == nullptr || frames <= 0)
        return true;
    s.pending.insert(s.pending.end(), samples, samples + (size_t)frames * 2);
    while ((int)(s.pending.size() / 2) >= s.audioFrameSize)
        if (!s.SendAudio(s.audioFrameSize, error))
            return false;
    return true;
}

bool RecordEncoderPC::Finish(std::string& error)
{
    State& s = *state;
    if (!s.open)
    {
        error = "the recording was never opened";
        return false;
    }
    bool ok = true;
    if (s.audioOut != nullptr && !s.pending.empty())
        ok = s.SendAudio((int)(s.pending.size() / 2), error);
    ok = ok && s.Flush(s.videoOut, s.videoOut ? s.videoOut->video : nullptr,
                       s.videoOut ? s.videoOut->videoStream : nullptr, error);
    ok = ok && s.Flush(s.audioOut, s.audioOut ? s.audioOut->audio : nullptr,
                       s.audioOut ? s.audioOut->audioStream : nullptr, error);
    for (Output* out : {&s.main, &s.sound})
    {
        if (out->format == nullptr)
            continue;
        int result = av_write_trailer(out->format);
        if (ok && result < 0)
        {
            error = "cannot finish " + out->path + ": " + AvError(result);
            ok = false;
        }
        std::string closeError;
        if (!out->CloseFile(closeError) && ok)
        {
            error = closeError;
            ok = false;
        }
    }
    s.open = false;
    if (!ok)
    {
        Abandon();
        return false;
    }
    // The recording is complete: if it cannot take its name, it stays
    // under the temporary one rather than being thrown away.
    if (std::rename(s.partial.c_str(), s.final.c_str()) != 0)
    {
        error = "cannot rename " + s.partial + " to " + s.final + " (" + std::strerror(errno) +
                "); the finished recording is kept as " + s.partial;
        s.madePartial = false;
        return false;
    }
    s.madePartial = false;
    return true;
}

void RecordEncoderPC::Abandon()
{
    State& s = *state;
    s.main.Free();
    s.sound.Free();
    s.open = false;
    if (!s.madePartial)
        return;
    s.madePartial = false;
    if (s.settings.kind == RecordFrames)
        RemoveRecordedFolder(s.partial);
    else
        unlink(s.partial.c_str());
}

long long RecordEncoderPC::FinishedSize() const { return PathSize(state->final); }

} // namespace zarn
