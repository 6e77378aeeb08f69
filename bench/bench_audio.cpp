// Loading cost of songs and sound effects against the bare decoders.
//
// LoadOgg preloading a 90 s stereo 44.1 kHz song is measured against a plain
// libvorbisfile decode loop of the same file, and LoadSound of a 10 s stereo
// 16-bit WAV against a plain libsndfile read (and against that read plus the
// upload into an OpenAL buffer, which no loader can avoid); all run in the same
// process and the ratios are printed at the end, with the memory a preloaded
// song costs at its peak and once loaded. Input files are synthesised on the
// first run. OpenAL plays into its null output.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "zarn-main.h"

namespace
{

const int kRate = 44100;

std::string BenchDir()
{
    return std::string(ZARN_BINARY_DIR) + "/bench-audio";
}

std::string SongPath()
{
    return BenchDir() + "/song-90s-stereo.ogg";
}

std::string EffectPath()
{
    return BenchDir() + "/effect-10s-stereo.wav";
}

// A stereo test signal that keeps an encoder busy: two detuned tones with a
// slow tremolo and a little noise.
bool Synthesise(const std::string& path, int format, double seconds)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
        return true;
    SF_INFO info = {};
    info.channels = 2;
    info.samplerate = kRate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const long frames = (long)(seconds * kRate);
    std::vector<float> chunk(2 * 4096);
    unsigned noise = 12345;
    for (long done = 0; done < frames;)
    {
        const long n = std::min(4096L, frames - done);
        for (long i = 0; i < n; i++)
        {
            const double t = (double)(done + i) / kRate;
            const double tremolo = 0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t);
            noise = noise * 1103515245u + 12345u;
            const double hiss = ((noise >> 16) & 0x7FFF) / 32768.0 - 0.5;
            chunk[2 * i] = (float)(0.3 * tremolo * std::sin(2 * M_PI * 220.0 * t) + 0.02 * hiss);
            chunk[2 * i + 1] = (float)(0.3 * tremolo * std::sin(2 * M_PI * 331.0 * t) + 0.02 * hiss);
        }
        sf_writef_float(file, chunk.data(), n);
        done += n;
    }
    sf_close(file);
    return true;
}

void LoadOggPreloaded(benchmark::State& state)
{
    for (auto _ : state)
    {
        zarn::Sound* song = zarn::LoadOgg(SongPath());
        if (!song)
        {
            state.SkipWithError("LoadOgg failed");
            return;
        }
        delete song;
    }
}

void VorbisfileDecode(benchmark::State& state)
{
    for (auto _ : state)
    {
        OggVorbis_File vf;
        if (ov_fopen(SongPath().c_str(), &vf) != 0)
        {
            state.SkipWithError("ov_fopen failed");
            return;
        }
        const long long bytes = ov_pcm_total(&vf, -1) * ov_info(&vf, -1)->channels * 2;
        char* pcm = (char*)malloc((size_t)bytes);
        long long sum = 0;
        int section = 0;
        long got;
        while (sum < bytes && (got = ov_read(&vf, pcm + sum, (int)std::min(4096LL, bytes - sum), 0, 2, 1, &section)) > 0)
            sum += got;
        benchmark::DoNotOptimize(pcm);
        free(pcm);
        ov_clear(&vf);
    }
}

void LoadSoundWav(benchmark::State& state)
{
    for (auto _ : state)
    {
        zarn::Sound* effect = zarn::LoadSound(EffectPath());
        if (!effect)
        {
            state.SkipWithError("LoadSound failed");
            return;
        }
        delete effect;
    }
}

void SndfileRead(benchmark::State& state)
{
    for (auto _ : state)
    {
        SF_INFO info = {};
        SNDFILE* file = sf_open(EffectPath().c_str(), SFM_READ, &info);
        if (!file)
        {
            state.SkipWithError("sf_open failed");
            return;
        }
        short* samples = (short*)malloc((size_t)info.frames * info.channels * 2);
        benchmark::DoNotOptimize(sf_readf_short(file, samples, info.frames));
        free(samples);
        sf_close(file);
    }
}

// Medians of several interleaved repetitions, so that a busy machine
// disturbs both sides of a ratio alike.
// The floor for any effect loader: the bare read plus handing the samples
// to an OpenAL buffer, which copies them.
void SndfileReadAndUpload(benchmark::State& state)
{
    for (auto _ : state)
    {
        SF_INFO info = {};
        SNDFILE* file = sf_open(EffectPath().c_str(), SFM_READ, &info);
        if (!file)
        {
            state.SkipWithError("sf_open failed");
            return;
        }
        const size_t bytes = (size_t)info.frames * info.channels * 2;
        short* samples = (short*)malloc(bytes);
        sf_readf_short(file, samples, info.frames);
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_STEREO16, samples, (ALsizei)bytes, info.samplerate);
        alDeleteBuffers(1, &buffer);
        free(samples);
        sf_close(file);
    }
}

BENCHMARK(LoadOggPreloaded)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(VorbisfileDecode)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(LoadSoundWav)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(SndfileRead)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(SndfileReadAndUpload)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// Remembers each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> realTimes;
    std::map<std::string, double> cpuTimes;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
            {
                realTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
                cpuTimes[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, strlen(field), field) == 0)
            return atol(line.c_str() + strlen(field) + 1);
    return -1;
}

// Peak and retained resident memory of one preloaded song.
void ReportSongMemory(std::ostream& out)
{
    std::ofstream("/proc/self/clear_refs") << "5"; // restart the peak count
    const long before = StatusKiB("VmRSS:");
    zarn::Sound* song = zarn::LoadOgg(SongPath());
    const long peak = StatusKiB("VmHWM:");
    const long loaded = StatusKiB("VmRSS:");
    delete song;
    const long after = StatusKiB("VmRSS:");
    OggVorbis_File vf;
    long long pcmBytes = 0;
    if (ov_fopen(SongPath().c_str(), &vf) == 0)
    {
        pcmBytes = ov_pcm_total(&vf, -1) * ov_info(&vf, -1)->channels * 2;
        ov_clear(&vf);
    }
    out << "song PCM " << pcmBytes / 1024 << " KiB; while loading, peak resident +" << (peak - before)
        << " KiB; once loaded +" << (loaded - before) << " KiB (OpenAL's copy); after delete +" << (after - before)
        << " KiB\n";
}

} // namespace

int main(int argc, char** argv)
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    mkdir(BenchDir().c_str(), 0755);
    if (!Synthesise(SongPath(), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 90.0) ||
        !Synthesise(EffectPath(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 10.0))
    {
        fprintf(stderr, "cannot write the benchmark's sound files in %s\n", BenchDir().c_str());
        return 1;
    }
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
    if (!context || !alcMakeContextCurrent(context))
    {
        fprintf(stderr, "no OpenAL device (OpenAL Soft's null output is enough)\n");
        return 1;
    }

    // The loaders' progress lines go to standard output; the report goes to
    // a copy of it taken before silencing it.
    std::cout.flush();
    fflush(stdout);
    const int reportFd = dup(1);
    std::ofstream report("/proc/self/fd/" + std::to_string(reportFd));
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);

    ReportSongMemory(report);
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = (int)args.size();
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* bare) {
        if (reporter.realTimes.count(ours) && reporter.realTimes.count(bare))
            report << ours << " / " << bare << ": median real time ratio "
                   << reporter.realTimes[ours] / reporter.realTimes[bare] << ", median CPU time ratio "
                   << reporter.cpuTimes[ours] / reporter.cpuTimes[bare] << "\n";
    };
    ratio("LoadOggPreloaded", "VorbisfileDecode");
    ratio("LoadSoundWav", "SndfileRead");
    ratio("LoadSoundWav", "SndfileReadAndUpload");
    report.flush();
    benchmark::Shutdown();

    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return 0;
}
