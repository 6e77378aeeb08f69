// assert-at: the standard assertion with a line chosen by the caller.
//
// A few standard checks report a fixed line that logs and tools look for,
// whatever line they sit on now. This gives them assert()'s own report and
// abort with that line, without pointing the compiler's diagnostics and the
// debugger at lines that are not there. Like the rest of the sync-track
// code it needs only the C library, so track.cpp still builds on its own:
// glibc and musl declare __assert_fail and the program's short name;
// Windows' C library has neither, so there the same report is made here.
#pragma once

#include <cassert>
#include <cerrno>

#if defined(_WIN32)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The program file's name without its folder and ".exe", as a POSIX
// system names a program.
inline const char* sync_program_name()
{
    static const std::string name = [] {
        std::string path = _pgmptr != nullptr ? _pgmptr : "";
        path.erase(0, path.find_last_of("\\/") + 1);
        if (path.size() > 4 && _stricmp(path.c_str() + path.size() - 4, ".exe") == 0)
            path.resize(path.size() - 4);
        return path;
    }();
    return name.c_str();
}

[[noreturn]] inline void sync_assert_fail(const char* expression, const char* file, unsigned int line,
                                          const char* function)
{
    std::fprintf(stderr, "%s: %s:%u: %s: Assertion `%s' failed.\n", sync_program_name(), file, line, function,
                 expression);
    std::fflush(stderr);
    std::abort();
}
#else
inline const char* sync_program_name()
{
    return program_invocation_short_name;
}

[[noreturn]] inline void sync_assert_fail(const char* expression, const char* file, unsigned int line,
                                          const char* function)
{
    __assert_fail(expression, file, line, function);
}
#endif

#define SYNC_ASSERT_AT(line, condition) \
    (static_cast<bool>(condition) ? void(0) : sync_assert_fail(#condition, __FILE__, (line), __PRETTY_FUNCTION__))
