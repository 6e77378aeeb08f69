// c-number: printf's digits with the C locale's decimal point. std::to_chars
// would do it too, but not every standard library we build with has it for
// floating point (the browser's does not).
#include "rocket/c-number.h"

#include <clocale>
#include <cstdio>
#include <cstring>

int format_c_number(char* out, size_t size, const char* format, double value)
{
    int n = snprintf(out, size, format, value);
    if (n < 0 || size == 0)
        return n;
    const char* point = localeconv()->decimal_point;
    size_t pointLength = point ? strlen(point) : 0;
    if (pointLength == 0 || strcmp(point, ".") == 0)
        return n;
    char* at = strstr(out, point);
    if (at == nullptr)
        return n;
    // A separator of several bytes becomes one '.', and the rest moves up.
    *at = '.';
    memmove(at + 1, at + pointLength, strlen(at + pointLength) + 1);
    return n - (int)(pointLength - 1);
}
