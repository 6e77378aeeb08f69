// port-names on Windows: the conversions between UTF-8 names and UTF-16.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "port/port-names-windows.h"

#include <cerrno>
#include <climits>

namespace zarn
{
namespace port
{

// UTF-8 first; bytes that are not UTF-8 are read in the system's code
// page, as the narrow calls would have read them.
bool Widen(const std::string& text, std::wstring* wide)
{
    wide->clear();
    if (text.empty())
        return true;
    if (text.size() > (size_t)INT_MAX)
    {
        errno = ENAMETOOLONG;
        return false;
    }
    const UINT pages[] = {CP_UTF8, CP_ACP};
    for (UINT page : pages)
    {
        DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        int n = MultiByteToWideChar(page, flags, text.data(), (int)text.size(), nullptr, 0);
        if (n <= 0)
            continue;
        wide->resize((size_t)n);
        if (MultiByteToWideChar(page, flags, text.data(), (int)text.size(), &(*wide)[0], n) == n)
            return true;
    }
    errno = EILSEQ;
    return false;
}

bool Narrow(const std::wstring& wide, std::string* text)
{
    text->clear();
    if (wide.empty())
        return true;
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return false;
    text->resize((size_t)n);
    return WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), &(*text)[0], n, nullptr, nullptr) == n;
}

} // namespace port
} // namespace zarn
