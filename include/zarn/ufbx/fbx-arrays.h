// Numeric arrays of FBX records, decoded on demand: raw and zlib-compressed
// binary arrays, ASCII "*N { a: ... }" arrays, long number lists kept as
// text and plain value lists. Nothing is inflated or converted until the
// scene asks for that record's numbers.
// Depends on fbx-document.h and libdeflate.
#pragma once

#include <functional>
#include <vector>

#include "fbx-document.h"

struct libdeflate_decompressor;

namespace zarn
{
namespace fbx
{

class ArrayReader
{
public:
    ArrayReader(const Document& doc, LoadError& error) : doc(doc), error(error) {}
    ~ArrayReader();
    ArrayReader(const ArrayReader&) = delete;
    ArrayReader& operator=(const ArrayReader&) = delete;

    // How many numbers the record's array holds.
    size_t Count(const Record& r) const;

    // Decodes all the numbers, converted to integers, into `out`; false
    // (with the reason in the error) when the data is damaged.
    bool Read(const Record& r, std::vector<int32_t>& out);

    // Decodes the numbers as packed groups of reals (V is e.g. ufbx_vec3);
    // a trailing partial group is left out.
    template <typename V> bool ReadGroups(const Record& r, std::vector<V>& out)
    {
        static_assert(sizeof(V) % sizeof(double) == 0, "V holds packed reals");
        const size_t n = sizeof(V) / sizeof(double);
        size_t groups = Count(r) / n;
        return Decode<double>(r, groups * n, [&]() {
            out.resize(groups);
            return reinterpret_cast<double*>(out.data());
        });
    }

private:
    // Decodes the first `count` numbers into the storage `allocate` returns.
    // A compressed array is inflated before `allocate` runs whenever it
    // cannot inflate straight into the output, so a stream that falls short
    // is refused before the widened output exists.
    template <typename T> bool Decode(const Record& r, size_t count, const std::function<T*()>& allocate);

    const Record* Source(const Record& r) const;
    template <typename T> bool DecodeBinary(const Record& r, const Value& v, size_t count, const std::function<T*()>& allocate);
    template <typename T> bool DecodeText(const Value& v, T* out, size_t count);
    bool Inflate(const Record& r, const Value& v, unsigned char* out, size_t decodedSize);

    const Document& doc;
    LoadError& error;
    libdeflate_decompressor* inflater = nullptr;
};

} // namespace fbx
} // namespace zarn
