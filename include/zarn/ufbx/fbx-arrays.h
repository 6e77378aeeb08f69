// Numeric arrays of FBX records, decoded on demand: raw and zlib-compressed
// binary arrays, ASCII "*N { a: ... }" arrays, long number lists kept as
// text and plain value lists.
// Depends on fbx-document.h and libdeflate.
#pragma once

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
    // Decodes the first `count` (at most Count()) numbers, converted to the
    // element type, into `out`; false (with the reason in the error) when
    // the data is damaged.
    bool Read(const Record& r, double* out, size_t count);
    bool Read(const Record& r, int32_t* out, size_t count);
    bool Read(const Record& r, std::vector<double>& out);
    bool Read(const Record& r, std::vector<int32_t>& out);

private:
    const Record* Source(const Record& r) const;
    template <typename T> bool ReadAny(const Record& r, T* out, size_t count);
    template <typename T> bool ReadBinary(const Value& v, T* out, size_t count);
    template <typename T> bool ReadText(const Value& v, T* out, size_t count);
    bool Inflate(const Value& v, unsigned char* out, size_t decodedSize);

    const Document& doc;
    LoadError& error;
    libdeflate_decompressor* inflater = nullptr;
};

} // namespace fbx
} // namespace zarn
