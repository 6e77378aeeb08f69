// UTF-8 names to and from the UTF-16 the wide Win32 and C runtime calls
// take; shared by the Windows halves of the portability layer.
#pragma once

#include <string>

namespace zarn
{
namespace port
{

// UTF-8 first; bytes that are not UTF-8 are read in the system's code
// page, as the narrow calls would have read them. False, with errno, when
// neither reads them.
bool Widen(const std::string& text, std::wstring* wide);
bool Narrow(const std::wstring& wide, std::string* text);

} // namespace port
} // namespace zarn
