// The card as a whole, on the display:
// - start-up: process start to the main loop (the first frame follows at
//   once), against the bare decodes of its four assets plus an empty
//   window's start-up, measured in the same run;
// - tick regularity while the card plays (ticks per second, median and
//   99th-percentile interval), with the card's own code driven by the loop;
// - the card program's peak resident memory.
// ZARN_CARD_SECONDS sets how long the tick run lasts (default: the song, 95 s).
#include <GL/gl.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <png.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <vorbis/vorbisfile.h>

#include "example.h"
#include "ufbx.h"
#include "zarn-main.h"

using namespace zarn;

namespace
{

typedef std::chrono::steady_clock Clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Asset(const char* name) { return std::string(ZARN_SOURCE_DIR) + "/assets/" + name; }

// The child programs of both benchmarks are this same executable, started again with a flag that
// main recognises.
std::string SelfPath()
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    // readlink writes no terminator, so the call above holds one byte back for it. A failed call
    // returns -1 and leaves an empty string.
    self[n > 0 ? n : 0] = 0;
    return self;
}

// Starts a program in the project root and waits for "glutMainLoop"; returns
// the seconds that took, or -1. The child is left running in *pid.
double StartUntilLoop(const std::vector<std::string>& args, pid_t* pid, int* outFd)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // The clock starts before the fork, so process creation, exec and library loading all count in
    // the result.
    Clock::time_point start = Clock::now();
    *pid = fork();
    if (*pid == 0)
    {
        dup2(fds[1], 1);
        // Once descriptor 1 refers to the pipe, the two original descriptors go, so the new
        // program holds the write end only as its standard output.
        close(fds[0]);
        close(fds[1]);
        if (chdir(ZARN_SOURCE_DIR) != 0)
            _exit(126);
        std::vector<char*> argv;
        // The pointers lead into args, which stays alive until execv replaces the process. execv
        // needs the list to end with a null pointer.
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent has to drop its own write end. Otherwise a child that exits early would never
    // produce end of file, and the read loop below would block for good.
    close(fds[1]);
    *outFd = fds[0];
    std::string seen;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
    {
        // Output is gathered across reads because the marker may be split, with "glutMain" ending
        // one read and "Loop" starting the next.
        seen.append(buffer, (size_t)n);
        if (seen.find("glutMainLoop") != std::string::npos)
            return Since(start);
    }
    // The output ended before the marker appeared. *pid and *outFd are already set here, so the
    // caller can still pass them to Stop.
    return -1;
}

// Reads the VmHWM line, the kernel's high-water mark of resident memory. The process must still
// exist, so callers ask before stopping it. Without a readable line the result is -1.
long PeakKilobytes(pid_t pid)
{
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    long kb = -1;
    char line[256];
    while (f && fgets(line, sizeof(line), f))
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    if (f)
        fclose(f);
    return kb;
}

// Waiting after the signal reaps the child and makes sure it has gone before the next program
// starts, so two of them do not compete within a measurement.
void Stop(pid_t pid, int fd)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(fd);
}

double DecodePNG(const std::string& path)
{
    Clock::time_point start = Clock::now();
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()))
    {
        // The format is chosen before the buffer is sized, because PNG_IMAGE_SIZE depends on it:
        // RGBA takes 4 bytes a pixel, so 256 x 256 needs 262,144 bytes.
        image.format = PNG_FORMAT_RGBA;
        std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    }
    return Since(start);
}

double DecodeOgg(const std::string& path)
{
    Clock::time_point start = Clock::now();
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) == 0)
    {
        // Each call overwrites the same buffer with signed 16-bit little-endian samples, so the
        // time is that of decoding and not of storing a song. ov_read returns 0 at the end and a
        // negative value on an error; both end the loop.
        char pcm[16384];
        int section;
        while (ov_read(&vf, pcm, sizeof(pcm), 0, 2, 1, &section) > 0)
        {
        }
        ov_clear(&vf);
    }
    return Since(start);
}

double LoadFbx(const std::string& path)
{
    Clock::time_point start = Clock::now();
    ufbx_load_opts opts;
    // Zeroed options mean ufbx's defaults, so only the axes and the unit set below differ from
    // them.
    memset(&opts, 0, sizeof(opts));
    opts.target_axes = ufbx_axes_right_handed_y_up;
    opts.target_unit_meters = 1.0;
    ufbx_error error;
    ufbx_scene* scene = ufbx_load_file(path.c_str(), &opts, &error);
    if (scene)
        ufbx_free_scene(scene);
    return Since(start);
}

// One pass times the empty window, the four decodes and the card in turn. The variables are
// overwritten on each pass, so the counters show the last one. With a window of 0.3 s, decodes of
// 0.5 s and a card of 0.88 s, the ratio is 0.88 / 0.8 = 1.1.
void BM_CardStartup(benchmark::State& state)
{
    double card = 0, bare = 0;
    long peak = 0;
    for (auto _ : state)
    {
        pid_t pid;
        int fd;
        double window = StartUntilLoop({SelfPath(), "--empty-window"}, &pid, &fd);
        Stop(pid, fd);
        double decodes = DecodePNG(Asset("pelko.png")) + DecodePNG(Asset("texture.png")) +
                         DecodeOgg(Asset("BDAY.ogg")) + LoadFbx(Asset("wrapped_present.fbx"));
        card = StartUntilLoop({ZARN_CARD_PATH}, &pid, &fd);
        // The start-up time is already taken, so this pause does not enter it. It lets the card
        // run for half a second before its memory peak is read.
        usleep(500 * 1000);
        peak = PeakKilobytes(pid);
        Stop(pid, fd);
        // Tested only after both children have been stopped, so that the early return leaves no
        // process behind.
        if (window < 0 || card < 0)
        {
            state.SkipWithError("a program did not reach its loop (is DISPLAY set?)");
            return;
        }
        bare = window + decodes;
    }
    state.counters["card_s"] = card;
    state.counters["bare_sum_s"] = bare;
    state.counters["ratio"] = card / bare;
    state.counters["card_peak_MB"] = peak / 1024.0;
}
BENCHMARK(BM_CardStartup)->Iterations(3)->Unit(benchmark::kMillisecond);

// The tick run: the card's own Example driven by the platform loop.
Example example;
// One steady-clock time in seconds for each update; the first entry marks the start of the run.
std::vector<double> tickTimes;
double tickSeconds = 95.0;

void TickUpdate()
{
    // A default time_point is the clock's epoch, so this is an absolute reading. Only differences
    // between entries are used.
    tickTimes.push_back(Since(Clock::time_point()));
    if (GetController(0).ButtonPress(ButtonHome) || tickTimes.back() - tickTimes.front() >= tickSeconds)
    {
        std::vector<double> intervals;
        for (size_t i = 1; i < tickTimes.size(); ++i)
            intervals.push_back((tickTimes[i] - tickTimes[i - 1]) * 1000.0);
        // Sorting turns the percentiles into plain indexing: of 1000 intervals, the median is
        // entry 500 and the 99th percentile entry 990. If they span 16 s, the rate is 62.5 ticks
        // per second.
        std::sort(intervals.begin(), intervals.end());
        printf("tick-stats %f %f %f %ld\n", (double)intervals.size() / (tickTimes.back() - tickTimes.front()),
               intervals[intervals.size() / 2], intervals[(size_t)(intervals.size() * 0.99)],
               PeakKilobytes(getpid()));
        // Standard output is a pipe here and thus block-buffered, so the line is pushed out before
        // the exit is requested. BM_CardTicks parses it with the same four fields in the same
        // order.
        fflush(stdout);
        DoProgramExit();
    }
    example.Update();
}

void TickDraw()
{
    cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    example.Draw();
}

int RunTickChild()
{
    if (const char* s = getenv("ZARN_CARD_SECONDS"))
        tickSeconds = atof(s);
    // Room for 16384 ticks, about 262 s at 16 ms each, so that a growing vector does not disturb
    // the intervals being measured.
    tickTimes.reserve(16384);
    if (chdir(ZARN_SOURCE_DIR) != 0)
        return 1;
    InitSystem(Screen4x3,
               [] {
                   glClearColor(0.96862745f, 1.0f, 0.68235296f, 0.0f);
                   example.Init();
               },
               TickUpdate, TickDraw, FlagFullScreen);
    return 1;
}

void BM_CardTicks(benchmark::State& state)
{
    double perSecond = 0, median = 0, p99 = 0;
    long peak = 0;
    for (auto _ : state)
    {
        std::string command = SelfPath() + " --card-ticks";
        FILE* child = popen(command.c_str(), "r");
        char line[512];
        bool found = false;
        // Reads on to the end of the output, even after a match. Other lines fail to yield all
        // four numbers and are passed over.
        while (child && fgets(line, sizeof(line), child))
            if (sscanf(line, "tick-stats %lf %lf %lf %ld", &perSecond, &median, &p99, &peak) == 4)
                found = true;
        if (child)
            pclose(child);
        if (!found)
        {
            state.SkipWithError("the card's tick run printed no statistics (is DISPLAY set?)");
            return;
        }
    }
    state.counters["ticks_per_s"] = perSecond;
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["peak_MB"] = peak / 1024.0;
}
BENCHMARK(BM_CardTicks)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // The flags for self-started children are handled before the benchmark library sees the
    // arguments, so a child never runs benchmarks itself.
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--empty-window") == 0)
        {
            InitSystem(Screen4x3, [] {}, [] {}, [] {}, FlagFullScreen);
            return 1;
        }
        if (strcmp(argv[i], "--card-ticks") == 0)
            return RunTickChild();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
