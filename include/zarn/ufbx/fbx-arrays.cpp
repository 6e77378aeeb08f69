// Decoding of numeric arrays. A compressed array inflates into exactly its
// declared size (bounded by its stored size when the file was parsed) and
// must fill it; arrays of another element type inflate into scratch space
// first and are widened into the output only after that.
// Depends on fbx-arrays.h, fbx-number.h and libdeflate.
#include "fbx-arrays.h"

#include <cmath>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <type_traits>

#include "fbx-number.h"

namespace zarn
{
namespace fbx
{
namespace
{

// Turns a record's stored numbers into int32_t or double output. Count sizes the request, then
// Decode finds the record that holds the values, chooses the binary, text or value-list path and
// asks the caller's allocate for storage. Numbers of another type pass through the clamping
// converters on the way. One decompressor serves all compressed arrays of a reader, and failures
// are recorded in the shared error.
template <typename T> T Convert(double d);
template <> double Convert<double>(double d) { return d; }
template <> int32_t Convert<int32_t>(double d)
{
    // The negated comparison also catches NaN, which becomes 0. Clamping comes before the cast
    // because casting an out-of-range double is undefined; 1e12 becomes 2147483647, while 3.9 is
    // cut to 3.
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
        // The source is a byte pointer with no promised alignment, so each element is copied out
        // rather than read through a cast pointer.
        std::memcpy(&s, src + i * sizeof(S), sizeof(S));
        // Integers go through int64_t, not double, so a 64-bit value is clamped from its exact
        // value: 5000000000 becomes 2147483647 in an int32_t output.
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
    // A "*N" record without an "a" child counts as empty rather than as an error, and Decode
    // treats it the same way.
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

bool ArrayReader::Read(const Record& r, std::vector<int32_t>& out)
{
    size_t count = Count(r);
    // The vector is resized only when Decode calls back, so a failure before that point leaves its
    // old contents in place.
    return Decode<int32_t>(r, count, [&]() {
        out.resize(count);
        return out.data();
    });
}

template <typename T> bool ArrayReader::Decode(const Record& r, size_t count, const std::function<T*()>& allocate)
{
    const Record* source = Source(r);
    if (!source || count == 0)
    {
        // The callback still runs for an empty array, so that a reused vector is shrunk to zero
        // instead of keeping old numbers.
        allocate();
        return true;
    }
    if (source->numValues == 1)
    {
        const Value& v = doc.values[source->firstValue];
        if (v.type == ValueType::BinaryArray)
            return DecodeBinary(r, v, count, allocate);
        if (v.type == ValueType::TextArray)
            return DecodeText(v, allocate(), count);
    }
    T* out = allocate();
    // Both limits matter, because count can be below the stored number: 8 values read in groups of
    // 3 give a count of 6.
    for (uint32_t i = 0; i < source->numValues && i < count; i++)
    {
        const Value& v = doc.values[source->firstValue + i];
        if (v.type == ValueType::Integer)
            out[i] = ConvertInt<T>(v.AsInt());
        else if (v.type == ValueType::Float)
            out[i] = Convert<T>(v.AsReal());
        else
            return error.FailAt("Failed to load", r.name);
    }
    return true;
}

bool ArrayReader::Inflate(const Record& r, const Value& v, unsigned char* out, size_t decodedSize)
{
    // Created at the first compressed array and kept for later ones; the destructor frees it.
    if (!inflater)
    {
        inflater = libdeflate_alloc_decompressor();
        if (!inflater)
            return error.Fail("Out of memory", 5);
    }
    // Without an actual-size output, libdeflate insists the stream fills
    // the buffer exactly.
    libdeflate_result result = libdeflate_zlib_decompress(inflater, v.data, v.size, out, decodedSize, nullptr);
    if (result != LIBDEFLATE_SUCCESS)
        return error.FailAt("Bad DEFLATE data", r.name,
            result == LIBDEFLATE_SHORT_OUTPUT ? "stream shorter than the declared length" : "damaged stream");
    return true;
}

template <typename T>
bool ArrayReader::DecodeBinary(const Record& r, const Value& v, size_t count, const std::function<T*()>& allocate)
{
    size_t elementSize = ArrayElementSize(v.code);
    if (elementSize == 0)
        return error.FailAt("Failed to load", r.name);
    size_t decodedSize = (size_t)v.count * elementSize;
    // The byte size above still covers the whole stored array; only the number of elements
    // converted is capped here.
    if (count > v.count)
        count = (size_t)v.count;
    const unsigned char* src = (const unsigned char*)v.data;
    std::unique_ptr<unsigned char[]> scratch;
    if (v.encoding == 1)
    {
        // Same element type and the whole array: inflate in place.
        bool direct = count == v.count
            && ((std::is_same<T, double>::value && v.code == 'd') || (std::is_same<T, int32_t>::value && v.code == 'i'));
        if (direct)
            return Inflate(r, v, (unsigned char*)allocate(), decodedSize);
        // Inflation yields all the stored elements, while the output may hold fewer: 7 doubles
        // read in groups of 3 leave room for 6, so even a matching type needs scratch space here.
        scratch.reset(new unsigned char[decodedSize]);
        if (!Inflate(r, v, scratch.get(), decodedSize))
            return false;
        src = scratch.get();
    }
    else if (v.size != decodedSize)
        return error.FailAt("Failed to load", r.name);
    // By now the source is known to hold decodedSize bytes, either from a full inflate or from the
    // size check, so Widen cannot run past it.
    T* out = allocate();
    switch (v.code)
    {
    case 'f': Widen<float>(src, count, out); break;
    case 'd': Widen<double>(src, count, out); break;
    case 'i': Widen<int32_t>(src, count, out); break;
    case 'l': Widen<int64_t>(src, count, out); break;
    default: Widen<uint8_t>(src, count, out); break;
    }
    return true;
}

template <typename T> bool ArrayReader::DecodeText(const Value& v, T* out, size_t count)
{
    const char* p = v.data;
    const char* end = v.data + v.size;
    size_t n = 0;
    while (p < end && n < count)
    {
        // Commas count as blanks, so "1,,2" yields the two numbers 1 and 2 with no zero for the
        // gap.
        while (p < end && IsBlank(*p))
            p++;
        if (p >= end)
            break;
        const char* numberEnd = p;
        while (numberEnd < end && !IsBlank(*numberEnd))
            numberEnd++;
        Value number = ParseNumber(p, numberEnd);
        out[n++] = number.type == ValueType::Integer ? ConvertInt<T>(number.i) : Convert<T>(number.d);
        p = numberEnd;
    }
    return true;
}

// The two element types the scene reads.
template bool ArrayReader::Decode<double>(const Record&, size_t, const std::function<double*()>&);
// ReadGroups calls Decode from the header, where its body is not visible, so the instantiations
// here are what other sources link against.
template bool ArrayReader::Decode<int32_t>(const Record&, size_t, const std::function<int32_t*()>&);

} // namespace fbx
} // namespace zarn
