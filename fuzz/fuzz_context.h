// What the fuzz targets share: one hidden OpenGL window and one OpenAL
// context made at start-up, quiet standard output, and a scratch file that
// the file-reading loaders get the fuzzer's bytes through.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <GL/freeglut.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "zarn-opengl.h"

namespace zarn_fuzz
{

// The loaders' progress lines and the assertion prompts would drown the
// fuzzer's own output, which goes to standard error.
inline void QuietStdout()
{
    if (freopen("/dev/null", "w", stdout) == nullptr)
        abort();
}

// A hidden 640 x 480 window with an ortho projection; the display comes
// from DISPLAY (scripts/fuzz.sh starts a virtual one).
inline void MakeGLContext()
{
    if (getenv("DISPLAY") == nullptr)
    {
        fprintf(stderr, "No DISPLAY: this target needs a (virtual) display\n");
        abort();
    }
    int argc = 1;
    char name[] = "zarn-fuzz";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DEPTH);
    glutInitWindowSize(640, 480);
    glutCreateWindow("zarn fuzz");
    glutHideWindow();
    glViewport(0, 0, 640, 480);
    zarn::InitOrthoProjection();
}

// The first device OpenAL offers (ALSOFT_DRIVERS=null in scripts/fuzz.sh).
inline void MakeALContext()
{
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device != nullptr ? alcCreateContext(device, nullptr) : nullptr;
    if (context == nullptr || !alcMakeContextCurrent(context))
    {
        fprintf(stderr, "No OpenAL device: run with ALSOFT_DRIVERS=null\n");
        abort();
    }
}

// One file per process, rewritten for each input.
inline const std::string& ScratchPath(const char* suffix)
{
    static std::string path;
    if (path.empty())
    {
        const char* dir = getenv("TMPDIR");
        path = std::string(dir != nullptr ? dir : "/tmp") + "/zarn-fuzz-" + std::to_string(getpid()) + suffix;
    }
    return path;
}

inline bool WriteScratch(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

} // namespace zarn_fuzz
