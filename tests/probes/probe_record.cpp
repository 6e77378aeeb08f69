// A small program for the recording tests. Each update prints
//   tick FRAME ELAPSED DELTA [ROW]
// and it draws black, or white on flash frames (every tenth frame from the
// fifth), when it also starts its click. Options:
//   click PATH       the click sound started on each flash frame
//   song PATH        an Ogg song bound to the sync driver at 140 bpm, 4 rows
//                    per beat; the row is printed each tick
//   exit-after N     DoProgramExit in the update of frame N
//   crash-after N    abort() in the update of frame N
//   counter 1        draws the frame number instead, in 20 bars across the
//                    screen (white is a one, the highest bit on the left),
//                    so a film of the window shows which frames it caught
//   heap-fill 1      prints "heap-fill filled" at init when a new heap block
//                    comes filled with one non-zero byte throughout (glibc's
//                    M_PERTURB at work), else "heap-fill clear"
#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rocket/zarn-rocket.h"
#include "zarn-main.h"
#include "zarn-sound.h"

using namespace zarn;

namespace
{

const char* clickPath = nullptr;
const char* songPath = nullptr;
long exitAfter = -1;
long crashAfter = -1;
bool counter = false;
Sound* click = nullptr;
Sound* song = nullptr;
long frame = 0;
bool flash = false;
bool reportHeapFill = false;

bool IsFlashFrame(long n) { return n % 10 == 5; }

// Too large for glibc's per-thread cache (which hands blocks back
// unfilled) and too small to be mapped on its own.
const size_t kHeapProbeBytes = 64 * 1024;

bool NewHeapMemoryIsFilled()
{
    // Called through a pointer the compiler cannot see through: reading
    // what malloc left in the block is the point here.
    void* (*volatile allocate)(size_t) = malloc;
    volatile unsigned char* block = static_cast<volatile unsigned char*>(allocate(kHeapProbeBytes));
    if (block == nullptr)
        return false;
    const unsigned char first = block[0];
    bool filled = first != 0;
    for (size_t i = 1; i < kHeapProbeBytes && filled; ++i)
        filled = block[i] == first;
    free(const_cast<unsigned char*>(block));
    return filled;
}

void Init()
{
    if (reportHeapFill)
    {
        printf("heap-fill %s\n", NewHeapMemoryIsFilled() ? "filled" : "clear");
        fflush(stdout);
    }
    if (clickPath != nullptr && (click = LoadSound(clickPath)) == nullptr)
        exit(3);
    if (songPath != nullptr)
    {
        if ((song = LoadOgg(songPath)) == nullptr)
            exit(3);
        RocketSync::InitRocket(song, 140.0f, 4);
        RocketSync::StartSync();
    }
}

void Update()
{
    if (frame == exitAfter)
        DoProgramExit();
    if (frame == crashAfter)
        abort();
    flash = IsFlashFrame(frame);
    if (flash && click != nullptr)
        click->Play(1.0f, 100.0f);
    if (counter)
    {
        ++frame;
        return;
    }
    printf("tick %ld %.9g %.9g", frame, GetElapsedSeconds(), GetDeltaTime());
    if (song != nullptr)
    {
        RocketSync::UpdateRow();
        printf(" %.9g", RocketSync::GetRow());
    }
    printf("\n");
    fflush(stdout);
    ++frame;
}

void DrawCounter(long value)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    for (int bar = 0; bar < 20; ++bar)
    {
        if (((value >> (19 - bar)) & 1) == 0)
            continue;
        glVertex2f(bar * 32.0f, 0.0f);
        glVertex2f(bar * 32.0f + 32.0f, 0.0f);
        glVertex2f(bar * 32.0f + 32.0f, 480.0f);
        glVertex2f(bar * 32.0f, 480.0f);
    }
    glEnd();
}

void Draw()
{
    if (counter)
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        cross_glClear(GL_COLOR_BUFFER_BIT);
        DrawCounter(frame);
        return;
    }
    const float level = flash ? 1.0f : 0.0f;
    glClearColor(level, level, level, 1.0f);
    cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "click")
            clickPath = argv[i + 1];
        else if (option == "song")
            songPath = argv[i + 1];
        else if (option == "exit-after")
            exitAfter = atol(argv[i + 1]);
        else if (option == "crash-after")
            crashAfter = atol(argv[i + 1]);
        else if (option == "counter")
            counter = true;
        else if (option == "heap-fill")
            reportHeapFill = true;
    }
    InitSystem(Screen4x3, Init, Update, Draw, 0);
    return 0;
}
