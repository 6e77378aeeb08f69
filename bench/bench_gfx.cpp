// 2D graphics benchmarks, each against a bare baseline measured in the same
// run: LoadImage of a 1024 x 1024 RGBA picture against libpng plus
// glTexImage2D, ReadBuffer against ReadFile, and one frame's Print of a
// 329-character line against the same quads drawn by hand. Needs a display
// (the virtual one will do) for its OpenGL context.
#include <benchmark/benchmark.h>

#include <GL/freeglut.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zarn-debugfont.h"
#include "zarn-font.h"
#include "zarn-image.h"
#include "zarn-main.h"
#include "zarn-png.h"

using namespace zarn;

namespace
{

const std::string kPicture = std::string(ZARN_FIXTURES_DIR) + "/pngsuite/extra/rgba-1024x1024.png";
// Opened by main before the first Quiet is created; each Quiet points stdout at it.
FILE* quietStdout = nullptr;

// The library's progress lines go to /dev/null while measuring; the
// benchmark's own report goes through std::cout, which keeps the console.
struct Quiet
{
    FILE* saved;
    // Only the C stream pointer is swapped, not descriptor 1. The destructor puts the old stream
    // back on leaving the scope, so the braces around a Quiet decide what is silenced.
    Quiet() : saved(stdout) { stdout = quietStdout; }
    ~Quiet() { stdout = saved; }
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Bare libpng (an 8-bit RGBA file needs no transforms), then one upload.
GLuint BareDecodeAndUpload(const char* path)
{
    FILE* f = fopen(path, "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Both vectors are declared ahead of setjmp, so a jump back from libpng does not cross their
    // construction, and they are released normally on return.
    std::vector<unsigned char> texels;
    std::vector<png_bytep> rows;
    // setjmp first returns 0 and the decode goes on. A libpng error jumps back here with a nonzero
    // value; the reader and the file are then released and 0 is returned, a name that
    // glDeleteTextures ignores.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return 0;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_read_update_info(png, info);
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    texels.resize(rowBytes * h);
    rows.resize(h);
    // libpng wants one pointer per row, while the upload wants a single block, so the pointers
    // step through one contiguous buffer. For 1024 x 1024 RGBA a row is 4096 bytes and the whole 4
    // MiB. The buffer must not be resized once the pointers are set.
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = &texels[y * rowBytes];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The default minifying filter needs mipmaps. Only level 0 is uploaded, so the texture would
    // be incomplete without this setting.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The rows are packed without padding, so the alignment is set to 1 for the upload and then
    // put back to OpenAL's neighbour default of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, (GLsizei)w, (GLsizei)h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return name;
}

void BM_Baseline_LibpngDecodeAndTexImage(benchmark::State& state)
{
    for (auto _ : state)
    {
        GLuint name = BareDecodeAndUpload(kPicture.c_str());
        // Waits until OpenGL has finished the upload, so that its cost falls inside this pass and
        // not in a later one.
        glFinish();
        glDeleteTextures(1, &name);
    }
}

void BM_LoadImage(benchmark::State& state)
{
    for (auto _ : state)
    {
        Image* image;
        {
            Quiet quiet;
            image = LoadImage(kPicture, Linear);
        }
        glFinish();
        // The name is fetched while the image still exists. Deleting the texture explicitly
        // mirrors the baseline and keeps textures from piling up over the passes.
        GLuint name = image->GetTextureId();
        glDeleteTextures(1, &name);
        delete image;
    }
}

void BM_Baseline_ReadFile(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Declared before the PNGFile and therefore destroyed after it, so whatever the reader
        // prints on destruction is silenced too.
        Quiet quiet;
        PNGFile png;
        benchmark::DoNotOptimize(png.ReadFile(kPicture.c_str()));
    }
}

void BM_ReadBuffer(benchmark::State& state)
{
    // The file is read once, outside the loop, so the passes measure decoding from memory, whereas
    // the ReadFile baseline also pays for its file access.
    std::string bytes = ReadAll(kPicture);
    for (auto _ : state)
    {
        Quiet quiet;
        PNGFile png;
        benchmark::DoNotOptimize(png.ReadBuffer((const u8*)bytes.data(), bytes.size()));
    }
}

std::string Line329()
{
    std::string line;
    // The sentence with its trailing space has 45 characters, so eight copies make 360, which
    // resize then cuts to 329.
    while (line.size() < 329)
        line += "The quick brown fox jumps over the lazy dog. ";
    line.resize(329);
    return line;
}

// Filled in by main once there is an OpenGL context, and used by both text benchmarks, which thus
// draw from the same texture and coordinates.
Font* debugFont = nullptr;

void BM_Baseline_HandDrawnQuads329(benchmark::State& state)
{
    std::string line = Line329();
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.3f);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, debugFont->textureName);
        glBegin(GL_QUADS);
        glColor3f(1, 1, 1);
        float x = 0;
        for (char c : line)
        {
            // Four texture corners are stored per glyph, starting at the space character. 'T' is
            // code 84, so its corners begin at 4 * (84 - 32) = 208. The line must therefore hold
            // no character below 32.
            const vec2* t = debugFont->tList + 4 * (c - 32);
            // The corners are taken in descending order: t[3] belongs to the lower left, t[2] to
            // the lower right, t[1] to the upper right and t[0] to the upper left.
            glTexCoord2f(t[3].x, t[3].y);
            glVertex3f(x, 92, 0);
            glTexCoord2f(t[2].x, t[2].y);
            glVertex3f(x + 8, 92, 0);
            glTexCoord2f(t[1].x, t[1].y);
            glVertex3f(x + 8, 100, 0);
            glTexCoord2f(t[0].x, t[0].y);
            glVertex3f(x, 100, 0);
            // At 8 units a glyph the line is 2632 units long in a view 640 wide. Only the first 80
            // glyphs are visible, but the vertices of all 329 are submitted.
            x += 8;
        }
        glEnd();
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_TEXTURE_2D);
        glFinish();
    }
}

void BM_Print329(benchmark::State& state)
{
    std::string line = Line329();
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        // White, the start at x = 0, the height of 100 and the size of 8 correspond to the colour
        // and coordinates of the hand-drawn quads.
        debugFont->Print(White, 0, 100, 8, line.c_str());
        glFinish();
    }
}

// Repetitions keep one noisy neighbour from deciding a ratio; the median is used.
BENCHMARK(BM_Baseline_LibpngDecodeAndTexImage)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_LoadImage)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Baseline_ReadFile)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_ReadBuffer)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_Baseline_HandDrawnQuads329)->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_Print329)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// Keeps each benchmark's median time so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Keyed by the bare function name, without any suffix for repetitions, so PrintRatio can look
    // up the names as they appear in the source.
    std::map<std::string, double> realMedians;
    std::map<std::string, double> cpuMedians;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            // Single repetitions and the other aggregates, such as mean and standard deviation,
            // are left out of the maps; the base class still prints them.
            if (run.aggregate_name != "median")
                continue;
            realMedians[run.run_name.function_name] = run.GetAdjustedRealTime();
            cpuMedians[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Wall time is what a user waits; CPU time is steadier on a shared machine.
    void PrintRatio(const char* label, const std::string& ours, const std::string& base, double target)
    {
        // A benchmark excluded by a command-line filter has no median, and its ratio is then left
        // out.
        if (realMedians.count(ours) == 0 || realMedians.count(base) == 0)
            return;
        double real = realMedians[ours] / realMedians[base];
        double cpu = cpuMedians[ours] / cpuMedians[base];
        printf("%-36s wall %.3f  cpu %.3f", label, real, cpu);
        // A target of 0 prints the ratio without a verdict. Otherwise both times must meet it:
        // with a target of 1.10, wall 1.05 and CPU 1.12 give "NOT met".
        if (target > 0)
            printf("  (target <= %.2f: %s)", target, real <= target && cpu <= target ? "met" : "NOT met");
        printf("\n");
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Checked first because freeglut ends the process itself when it cannot open a display.
    const char* display = getenv("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        fprintf(stderr, "bench_gfx needs a display for its OpenGL context: start Xvfb and set DISPLAY\n");
        return 1;
    }
    quietStdout = fopen("/dev/null", "w");
    glutInit(&argc, argv);
    glutInitWindowSize(640, 480);
    glutCreateWindow("bench_gfx");
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit equals one pixel of the 640 x 480 window, which is what the coordinates of the text
    // benchmarks assume.
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    {
        Quiet quiet;
        debugFont = LoadDebugFont();
    }

    // Interleaving the repetitions spreads a busy neighbour's load over
    // both sides of every ratio.
    std::vector<char*> args(argv, argv + argc);
    // A writable array, since the argument list holds char pointers. The list was copied after
    // glutInit had taken out its own options, and the array must outlive Initialize.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave);
    int count = (int)args.size();
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nRatios (median times, ours / baseline):\n");
    reporter.PrintRatio("LoadImage / libpng + glTexImage2D", "BM_LoadImage", "BM_Baseline_LibpngDecodeAndTexImage",
                        1.10);
    reporter.PrintRatio("ReadBuffer / ReadFile", "BM_ReadBuffer", "BM_Baseline_ReadFile", 1.20);
    reporter.PrintRatio("Print 329 / hand-drawn quads", "BM_Print329", "BM_Baseline_HandDrawnQuads329", 0);
    benchmark::Shutdown();
    return 0;
}
