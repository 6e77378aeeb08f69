// Number token parsing for the ASCII reader and the array decoder.
// Depends on fbx-number.h, <charconv>, and strtod in the "C" locale from
// fbx-system.h.
#include "fbx-number.h"

#include <algorithm>
#include <string>

#include "fbx-system.h"

namespace zarn
{
namespace fbx
{
namespace
{

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsRealMark(char c)
{
    return c == '.' || c == 'e' || c == 'E' || c == 'n' || c == 'N' || c == 'i' || c == 'I';
}

const char* SkipPlus(const char* begin, const char* end) { return begin < end && *begin == '+' ? begin + 1 : begin; }

// End of the longest prefix in decimal form: [-]digits[.digits][e[+-]digits],
// with at least one digit before the exponent. Returns begin when there is
// none. Hexadecimal ("0x1p3") stops after the "0", as from_chars does.
const char* DecimalEnd(const char* begin, const char* end)
{
    const char* p = begin;
    if (p < end && *p == '-')
        p++;
    size_t digits = 0;
    while (p < end && IsDigit(*p))
        p++, digits++;
    if (p < end && *p == '.')
    {
        p++;
        while (p < end && IsDigit(*p))
            p++, digits++;
    }
    if (digits == 0)
        return begin;
    if (p < end && (*p == 'e' || *p == 'E'))
    {
        const char* q = p + 1;
        if (q < end && (*q == '+' || *q == '-'))
            q++;
        if (q < end && IsDigit(*q))
        {
            while (q < end && IsDigit(*q))
                q++;
            p = q;
        }
    }
    return p;
}

// "inf", "infinity" or "nan" (any case) after an optional '-'.
bool IsSpecial(const char* begin, const char* end)
{
    const char* p = begin < end && *begin == '-' ? begin + 1 : begin;
    return p < end && (*p == 'i' || *p == 'I' || *p == 'n' || *p == 'N');
}

// strtod needs a terminated copy and the "C" decimal point.
double StrtodC(const char* begin, const char* end)
{
    char small[64];
    std::string large;
    const char* text = small;
    size_t n = (size_t)(end - begin);
    if (n < sizeof(small))
    {
        std::copy(begin, end, small);
        small[n] = '\0';
    }
    else
    {
        large.assign(begin, end);
        text = large.c_str();
    }
    return StrtodInCLocale(text);
}

} // namespace

double ParseRealWithStrtod(const char* begin, const char* end)
{
    const char* b = SkipPlus(begin, end);
    if (IsSpecial(b, end))
    {
        // strtod and from_chars accept the same spellings of inf and nan,
        // and no hexadecimal can start with a letter.
        return StrtodC(b, end);
    }
    const char* e = DecimalEnd(b, end);
    return e == b ? 0.0 : StrtodC(b, e);
}

#ifdef ZARN_FBX_REALS_FROM_CHARS
double ParseRealWithFromChars(const char* begin, const char* end)
{
    const char* b = SkipPlus(begin, end);
    double d = 0.0;
    auto r = std::from_chars(b, end, d);
    // Out of range leaves d untouched; strtod's infinity or zero is the
    // answer both builds give.
    if (r.ec == std::errc::result_out_of_range)
        return ParseRealWithStrtod(b, end);
    return d;
}
#endif

double ParseReal(const char* begin, const char* end)
{
#ifdef ZARN_FBX_REALS_FROM_CHARS
    return ParseRealWithFromChars(begin, end);
#else
    return ParseRealWithStrtod(begin, end);
#endif
}

Value ParseNumber(const char* begin, const char* end)
{
    bool real = false;
    for (const char* p = begin; p < end && !real; p++)
        real = IsRealMark(*p);
    if (!real)
    {
        const char* b = SkipPlus(begin, end);
        int64_t i = 0;
        if (std::from_chars(b, end, i).ec == std::errc())
            return Value::Int(i);
    }
    return Value::Real(ParseReal(begin, end));
}

} // namespace fbx
} // namespace zarn
