// Decoding of numeric arrays. Compressed arrays inflate into a buffer of the
// declared size (already checked against the stored size when parsed), and
// the result must fill it exactly.
// Depends on fbx-arrays.h and libdeflate.
#include "fbx-arrays.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <libdeflate.h>
#include <type_traits>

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

// ASCII 7.x keeps the numbers in the "a" child: "Name: *N { a: ... }".
const Record* ArrayReader::Source(const Record& r) const
{
    if (r.numValues == 1 && doc.values[r.firstValue].code == '*')
        return doc.Child(r, "a");
    return &r;
}

size_t ArrayReader::Count(const Record& r) const
{
    const Record* source = Source(r);
    if (!source)
        return 0;
    if (source->numValues == 1)
    {
        const Value& v = doc.values[source->firstValue];
        if (v.type == ValueType::BinaryArray || v.type == ValueType::TextArray)
            return (size_t)v.count;
    }
    return source->numValues;
}

bool ArrayReader::Read(const Record& r, double* out, size_t count) { return ReadAny(r, out, count); }
bool ArrayReader::Read(const Record& r, int32_t* out, size_t count) { return ReadAny(r, out, count); }

bool ArrayReader::Read(const Record& r, std::vector<double>& out)
{
    out.resize(Count(r));
    return ReadAny(r, out.data(), out.size());
}

bool ArrayReader::Read(const Record& r, std::vector<int32_t>& out)
{
    out.resize(Count(r));
    return ReadAny(r, out.data(), out.size());
}

template <typename T> bool ArrayReader::ReadAny(const Record& r, T* out, size_t count)
{
    const Record* source = Source(r);
    if (!source || count == 0)
        return true;
    if (source->numValues == 1)
    {
        const Value& v = doc.values[source->firstValue];
        if (v.type == ValueType::BinaryArray)
            return ReadBinary(v, out, count);
        if (v.type == ValueType::TextArray)
            return ReadText(v, out, count);
    }
    for (uint32_t i = 0; i < source->numValues && i < count; i++)
    {
        const Value& v = doc.values[source->firstValue + i];
        if (v.type == ValueType::Integer)
            out[i] = ConvertInt<T>(v.AsInt());
        else if (v.type == ValueType::Float)
            out[i] = Convert<T>(v.AsReal());
        else
            return error.Fail("Failed to load");
    }
    return true;
}

bool ArrayReader::Inflate(const Value& v, unsigned char* out, size_t decodedSize)
{
    if (!inflater)
    {
        inflater = libdeflate_alloc_decompressor();
        if (!inflater)
            return error.Fail("Out of memory", 5);
    }
    libdeflate_result result = libdeflate_zlib_decompress(inflater, v.data, v.size, out, decodedSize, nullptr);
    if (result != LIBDEFLATE_SUCCESS)
        return error.Fail("Bad DEFLATE data");
    return true;
}

template <typename T> bool ArrayReader::ReadBinary(const Value& v, T* out, size_t count)
{
    size_t elementSize = (v.code == 'd' || v.code == 'l') ? 8 : (v.code == 'b' || v.code == 'c') ? 1 : 4;
    size_t decodedSize = (size_t)v.count * elementSize;
    if (count > v.count)
        count = (size_t)v.count;
    const unsigned char* src = (const unsigned char*)v.data;
    std::vector<unsigned char> scratch;
    if (v.encoding == 1)
    {
        // Same element type and the whole array: inflate in place.
        bool direct = count == v.count
            && ((std::is_same<T, double>::value && v.code == 'd') || (std::is_same<T, int32_t>::value && v.code == 'i'));
        if (direct)
            return Inflate(v, (unsigned char*)out, decodedSize);
        scratch.resize(decodedSize);
        if (!Inflate(v, scratch.data(), decodedSize))
            return false;
        src = scratch.data();
    }
    else if (v.size != decodedSize)
        return error.Fail("Failed to load");
    switch (v.code)
    {
    case 'f': Widen<float>(src, count, out); break;
    case 'd': Widen<double>(src, count, out); break;
    case 'i': Widen<int32_t>(src, count, out); break;
    case 'l': Widen<int64_t>(src, count, out); break;
    case 'b': case 'c': Widen<uint8_t>(src, count, out); break;
    default: return error.Fail("Failed to load");
    }
    return true;
}

template <typename T> bool ArrayReader::ReadText(const Value& v, T* out, size_t count)
{
    const char* p = v.data;
    const char* end = v.data + v.size;
    size_t n = 0;
    while (p < end && n < count)
    {
        while (p < end && IsBlank(*p))
            p++;
        if (p >= end)
            break;
        const char* numberEnd = p;
        while (numberEnd < end && !IsBlank(*numberEnd))
            numberEnd++;
        const char* b = *p == '+' ? p + 1 : p;
        if (std::is_same<T, int32_t>::value)
        {
            int64_t i = 0;
            auto r = std::from_chars(b, numberEnd, i);
            if (r.ec == std::errc() && r.ptr == numberEnd)
            {
                out[n++] = ConvertInt<T>(i);
                p = numberEnd;
                continue;
            }
        }
        double d = 0.0;
        std::from_chars(b, numberEnd, d);
        out[n++] = Convert<T>(d);
        p = numberEnd;
    }
    return true;
}

} // namespace fbx
} // namespace zarn
