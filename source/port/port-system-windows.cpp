// port-system on Windows: names go from UTF-8 to UTF-16 for the wide calls,
// and the parts the C runtime lacks (the program's short name, glibc's form
// of the assertion report, a temporary file a user may create) are made
// from Win32 calls.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// libsndfile declares its UTF-16 open only when asked to, after windows.h.
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1

#include "port/port-names-windows.h"
#include "port/port-system.h"

#include <cstdlib>
#include <cwchar>
#include <sys/stat.h>

namespace zarn
{
namespace port
{

namespace
{

// The UTF-16 form of a UTF-8 name; empty for a name that cannot be read,
// which then names no file.
std::wstring Widen(const char* text)
{
    std::wstring wide;
    return port::Widen(text, &wide) ? wide : std::wstring();
}

std::string Narrow(const std::wstring& wide)
{
    std::string text;
    return port::Narrow(wide, &text) ? text : std::string();
}

std::wstring ModulePath()
{
    // Long paths may pass MAX_PATH; the call says so by filling the buffer.
    std::wstring path(MAX_PATH, L'\0');
    while (path.size() <= 32768)
    {
        DWORD n = GetModuleFileNameW(nullptr, &path[0], (DWORD)path.size());
        if (n == 0)
            break;
        if (n < path.size())
        {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
    return std::wstring();
}

// The program file's name without its folder and ".exe", like the name a
// POSIX program is started by.
std::string ShortProgramName()
{
    std::wstring name = ModulePath();
    size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0)
        name.resize(name.size() - 4);
    return name.empty() ? std::string("program") : Narrow(name);
}

// A new file of our own in the user's temporary folder (the C runtime's
// tmpfile() writes to the drive's root, which a user may not write to).
std::wstring NewTemporaryPath(const wchar_t* prefix)
{
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, prefix, 0, path) == 0)
        return std::wstring();
    return path;
}

} // namespace

const char* ProgramName()
{
    static const std::string name = ShortProgramName();
    return name.c_str();
}

void FailAssertion(const char* expression, const char* file, unsigned int line, const char* function)
{
    std::fprintf(stderr, "%s: %s:%u: %s: Assertion `%s' failed.\n", ProgramName(), file, line, function, expression);
    std::fflush(stderr);
    std::abort();
}

long long FileSize(const char* path)
{
    struct _stat64 st;
    std::wstring wide = Widen(path);
    return !wide.empty() && _wstat64(wide.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

std::FILE* OpenTemporaryStream()
{
    std::wstring path = NewTemporaryPath(L"zrn");
    if (path.empty())
        return nullptr;
    // D: the file goes when the stream is closed (or the program ends).
    std::FILE* file = _wfopen(path.c_str(), L"w+bTD");
    if (file == nullptr)
        DeleteFileW(path.c_str());
    return file;
}

std::string MakeTemporaryFile(const char* stem)
{
    std::wstring prefix = Widen(stem);
    // GetTempFileNameW uses at most three characters of the prefix.
    std::wstring path = NewTemporaryPath(prefix.substr(0, 3).c_str());
    return path.empty() ? std::string() : Narrow(path);
}

SNDFILE* OpenSoundFile(const char* path, int mode, SF_INFO* info)
{
    std::wstring wide = Widen(path);
    return sf_wchar_open(wide.c_str(), mode, info);
}

void OpenForReading(std::ifstream& stream, const char* path)
{
    std::wstring wide = Widen(path);
    stream.open(wide.c_str(), std::ios::in | std::ios::binary);
}

} // namespace port
} // namespace zarn
