// The FBX layer's operating system calls: open, fstat and read on POSIX
// systems (the fewest system calls), the wide stdio calls on Windows so
// that UTF-8 names work, plain stdio elsewhere; and a "C" locale for strtod
// through the POSIX locale calls or the Windows runtime's _l functions.
// Depends on fbx-system.h and the C library.
#include "fbx-system.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <cmath>
#include <cstring>
#include <locale.h>
#include <string>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <clocale>
#include <locale.h>
#endif
#if !defined(_WIN32) && (defined(__unix__) || defined(__APPLE__))
#define ZARN_FBX_POSIX_READ 1
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarn
{
namespace fbx
{
namespace
{

#if defined(ZARN_FBX_POSIX_READ)

bool ReadFileBytes(const char* path, std::unique_ptr<char[]>& bytes, size_t& size, LoadError& error)
{
    int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return error.Fail("File not found", 2);
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && st.st_size >= 0;
    size = ok ? (size_t)st.st_size : 0;
    try
    {
        if (ok && size > 0)
        {
            bytes.reset(new char[size]);
            size_t done = 0;
            while (ok && done < size)
            {
                ssize_t n = read(fd, bytes.get() + done, size - done);
                if (n < 0 && errno == EINTR)
                    continue;
                ok = n > 0;
                done += ok ? (size_t)n : 0;
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        close(fd);
        throw;
    }
    close(fd);
    return ok ? true : error.Fail("IO error", 7);
}

#else

#if defined(_WIN32)

// Text that is not UTF-8 converts to nothing, which names no file.
std::wstring WideName(const char* path)
{
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring wide((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], n);
    wide.resize((size_t)n - 1);
    return wide;
}

FILE* OpenForReading(const char* path)
{
    std::wstring wide = WideName(path);
    return wide.empty() ? nullptr : _wfopen(wide.c_str(), L"rb");
}

// 64-bit offsets: long is 32 bits here.
long long SizeOf(FILE* f)
{
    if (_fseeki64(f, 0, SEEK_END) != 0)
        return -1;
    long long end = _ftelli64(f);
    return end >= 0 && _fseeki64(f, 0, SEEK_SET) == 0 ? end : -1;
}

#else

FILE* OpenForReading(const char* path)
{
    return std::fopen(path, "rb");
}

long long SizeOf(FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    long end = std::ftell(f);
    return end >= 0 && std::fseek(f, 0, SEEK_SET) == 0 ? end : -1;
}

#endif

bool ReadFileBytes(const char* path, std::unique_ptr<char[]>& bytes, size_t& size, LoadError& error)
{
    FILE* f = path ? OpenForReading(path) : nullptr;
    if (!f)
        return error.Fail("File not found", 2);
    long long end = SizeOf(f);
    bool ok = end >= 0 && (unsigned long long)end <= (size_t)-1;
    size = ok ? (size_t)end : 0;
    try
    {
        if (ok && size > 0)
        {
            bytes.reset(new char[size]);
            ok = std::fread(bytes.get(), 1, size, f) == size;
        }
    }
    catch (const std::bad_alloc&)
    {
        std::fclose(f);
        throw;
    }
    std::fclose(f);
    return ok ? true : error.Fail("IO error", 7);
}

#endif

} // namespace

bool ReadWholeFile(const char* path, std::unique_ptr<char[]>& bytes, size_t& size, LoadError& error)
{
    try
    {
        return ReadFileBytes(path, bytes, size, error);
    }
    catch (const std::bad_alloc&)
    {
        return error.Fail("Out of memory", 5);
    }
}

#if defined(_WIN32)

double StrtodInCLocale(const char* text)
{
    // The runtime's strtod predates C99: it reads neither "inf" nor "nan",
    // which C99's reads whatever follows them ("infinity", "nan(1)").
    bool negative = text[0] == '-';
    const char* p = text + (text[0] == '-' || text[0] == '+');
    if (_strnicmp(p, "inf", 3) == 0)
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (_strnicmp(p, "nan", 3) == 0)
        return std::copysign(NAN, negative ? -1.0 : 1.0);
    static _locale_t c = _create_locale(LC_NUMERIC, "C");
    return c ? _strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
}

#else

double StrtodInCLocale(const char* text)
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    locale_t previous = c ? uselocale(c) : (locale_t)0;
    double d = std::strtod(text, nullptr);
    if (c)
        uselocale(previous);
    return d;
}

#endif

} // namespace fbx
} // namespace zarn
