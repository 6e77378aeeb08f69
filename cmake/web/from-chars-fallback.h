// Browser build only, until the FBX layer carries its own fallback: the
// toolchain's C++ library parses integers with std::from_chars but has no
// floating-point overloads. These read a double or float the same way
// through strtod on a bounded, NUL-terminated copy of the number.
#pragma once

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

#if defined(__EMSCRIPTEN__) && defined(_LIBCPP_VERSION)
namespace std
{
inline from_chars_result zarn_web_from_chars_real(const char* first, const char* last, double& value)
{
    char buffer[128];
    size_t length = (size_t)(last - first);
    if (length >= sizeof(buffer))
        length = sizeof(buffer) - 1;
    memcpy(buffer, first, length);
    buffer[length] = '\0';
    // strtod would also take leading spaces, hexadecimal, "inf" and "nan"
    // spelled in other ways; from_chars's general format takes none of those.
    if (length == 0 || buffer[0] == ' ' || buffer[0] == '\t' || buffer[0] == '+' ||
        (length > 1 && (buffer[1] == 'x' || buffer[1] == 'X')) ||
        (length > 2 && buffer[0] == '-' && (buffer[2] == 'x' || buffer[2] == 'X')))
        return {first, errc::invalid_argument};
    char* end = nullptr;
    double parsed = strtod(buffer, &end);
    if (end == buffer)
        return {first, errc::invalid_argument};
    value = parsed;
    return {first + (end - buffer), errc()};
}

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general)
{
    return zarn_web_from_chars_real(first, last, value);
}

inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general)
{
    double d = 0.0;
    from_chars_result r = zarn_web_from_chars_real(first, last, d);
    if (r.ec == errc())
        value = (float)d;
    return r;
}
} // namespace std
#endif
