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

    // Reads the record's numbers converted to the element type; false (with
    // the reason in the error) when the data is damaged.
    bool Read(const Record& r, std::vector<double>& out);
    bool Read(const Record& r, std::vector<int32_t>& out);

private:
    template <typename T> bool ReadAny(const Record& r, std::vector<T>& out);
    template <typename T> bool ReadBinary(const Value& v, std::vector<T>& out);
    template <typename T> bool ReadText(const Value& v, std::vector<T>& out);
    bool Inflate(const Value& v, size_t decodedSize);

    const Document& doc;
    LoadError& error;
    libdeflate_decompressor* inflater = nullptr;
    std::vector<unsigned char> scratch;
};

} // namespace fbx
} // namespace zarn
