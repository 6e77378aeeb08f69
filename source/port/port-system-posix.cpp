// port-system on POSIX systems (Linux, and the browser's C library): the
// calls named in port-system.h are the system's own.
#include "port/port-system.h"

#include <cassert>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zarn
{
namespace port
{

const char* ProgramName()
{
    return program_invocation_short_name;
}

void FailAssertion(const char* expression, const char* file, unsigned int line, const char* function)
{
    __assert_fail(expression, file, line, function);
}

long long FileSize(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 ? (long long)st.st_size : -1;
}

std::FILE* OpenTemporaryStream()
{
    return std::tmpfile();
}

std::string MakeTemporaryFile(const char* stem)
{
    std::string path = std::string("/tmp/") + stem + "-XXXXXX";
    int fd = mkstemp(&path[0]);
    if (fd < 0)
        return "";
    close(fd);
    return path;
}

SNDFILE* OpenSoundFile(const char* path, int mode, SF_INFO* info)
{
    return sf_open(path, mode, info);
}

void OpenForReading(std::ifstream& stream, const char* path)
{
    stream.open(path, std::ios::in | std::ios::binary);
}

} // namespace port
} // namespace zarn
