// Decoding of numeric arrays. Compressed arrays inflate into a buffer of the
// declared size (already checked against the stored size when parsed), and
// the result must fill it exactly.
// Depends on fbx-arrays.h and libdeflate.
#include "fbx-arrays.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <libdeflate.h>

namespace zarn
{
namespace fbx
{
namespace
{

template <typename T> T Convert(double d);
template <> double Convert<double>(double d) { return d; }
template <> int32_t Convert<int32_t>(double d)
{
    if (!(d >= -2147483648.0)) return d != d ? 0 : INT32_MIN;
    if (!(d <= 2147483647.0)) return INT32_MAX;
    return (int32_t)d;
}

template <typename T> T ConvertInt(int64_t i);
template <> double ConvertInt<double>(int64_t i) { return (double)i; }
template <> int32_t ConvertInt<int32_t>(int64_t i)
{
    return i < INT32_MIN ? INT32_MIN : (i > INT32_MAX ? INT32_MAX : (int32_t)i);
}

template <typename S, typename T> void Widen(const unsigned char* src, size_t count, T* dst)
{
    for (size_t i = 0; i < count; i++)
    {
        S s;
        std::memcpy(&s, src + i * sizeof(S), sizeof(S));
        if constexpr (std::is_floating_point<S>::value)
            dst[i] = Convert<T>((double)s);
        else
            dst[i] = ConvertInt<T>((int64_t)s);
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

} // namespace

ArrayReader::~ArrayReader()
{
    if (inflater)
        libdeflate_free_decompressor(inflater);
}

bool ArrayReader::Read(const Record& r, std::vector<double>& out) { return ReadAny(r, out); }
bool ArrayReader::Read(const Record& r, std::vector<int32_t>& out) { return ReadAny(r, out); }

template <typename T> bool ArrayReader::ReadAny(const Record& r, std::vector<T>& out)
{
    out.clear();
    const Record* source = &r;
    // ASCII 7.x: "Name: *N { a: ... }".
    if (r.numValues == 1 && doc.values[r.firstValue].code == '*')
    {
        source = doc.Child(r, "a");
        if (!source)
            return true;
    }
    if (source->numValues == 1)
    {
        const Value& v = doc.values[source->firstValue];
        if (v.type == ValueType::BinaryArray)
            return ReadBinary(v, out);
        if (v.type == ValueType::TextArray)
            return ReadText(v, out);
    }
    out.reserve(source->numValues);
    for (uint32_t i = 0; i < source->numValues; i++)
    {
        const Value& v = doc.values[source->firstValue + i];
        if (v.type == ValueType::Integer)
            out.push_back(ConvertInt<T>(v.i));
        else if (v.type == ValueType::Float)
            out.push_back(Convert<T>(v.d));
        else
            return error.Fail("Failed to load");
    }
    return true;
}

bool ArrayReader::Inflate(const Value& v, size_t decodedSize)
{
    if (!inflater)
    {
        inflater = libdeflate_alloc_decompressor();
        if (!inflater)
            return error.Fail("Out of memory", 5);
    }
    scratch.resize(decodedSize);
    libdeflate_result result = libdeflate_zlib_decompress(
        inflater, v.data, v.size, scratch.data(), decodedSize, nullptr);
    if (result != LIBDEFLATE_SUCCESS)
        return error.Fail("Bad DEFLATE data");
    return true;
}

template <typename T> bool ArrayReader::ReadBinary(const Value& v, std::vector<T>& out)
{
    size_t elementSize = (v.code == 'd' || v.code == 'l') ? 8 : (v.code == 'b' || v.code == 'c') ? 1 : 4;
    size_t decodedSize = (size_t)v.count * elementSize;
    const unsigned char* src = (const unsigned char*)v.data;
    if (v.encoding == 1)
    {
        if (!Inflate(v, decodedSize))
            return false;
        src = scratch.data();
    }
    else if (v.size != decodedSize)
        return error.Fail("Failed to load");
    out.resize(v.count);
    switch (v.code)
    {
    case 'f': Widen<float>(src, v.count, out.data()); break;
    case 'd': Widen<double>(src, v.count, out.data()); break;
    case 'i': Widen<int32_t>(src, v.count, out.data()); break;
    case 'l': Widen<int64_t>(src, v.count, out.data()); break;
    case 'b': case 'c': Widen<uint8_t>(src, v.count, out.data()); break;
    default: return error.Fail("Failed to load");
    }
    return true;
}

template <typename T> bool ArrayReader::ReadText(const Value& v, std::vector<T>& out)
{
    out.reserve(v.count);
    const char* p = v.data;
    const char* end = v.data + v.size;
    while (p < end)
    {
        while (p < end && IsBlank(*p))
            p++;
        if (p >= end)
            break;
        const char* numberEnd = p;
        while (numberEnd < end && !IsBlank(*numberEnd))
            numberEnd++;
        const char* b = *p == '+' ? p + 1 : p;
        double d = 0.0;
        std::from_chars(b, numberEnd, d);
        out.push_back(Convert<T>(d));
        p = numberEnd;
    }
    return true;
}

} // namespace fbx
} // namespace zarn
