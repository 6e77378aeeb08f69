// The parsed FBX file before any scene is built: records (name, values,
// first child, next sibling) held by index in block storage, the same for
// the binary and the ASCII form. Numbers and short lists are decoded while
// parsing; strings, raw bytes, binary arrays and long ASCII number lists
// stay as pointers into the file's bytes (which must outlive the document)
// until ArrayReader decodes the ones the scene asks for.
// Depends on the C++ standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zarn
{
namespace fbx
{

// First failure of a load; descriptions are static texts.
struct LoadError
{
    const char* description = nullptr;
    int type = 1;
    std::string info;

    bool Failed() const { return description != nullptr; }
    // Keeps the first reason: later ones are consequences.
    bool Fail(const char* what, int errorType = 1)
    {
        if (!description)
        {
            description = what;
            type = errorType;
        }
        return false;
    }
    // The same, with the record at fault (and why) in the detail text.
    bool FailAt(const char* what, std::string_view record, const std::string& detail = std::string())
    {
        if (!description)
        {
            info.assign(record.data(), record.size());
            if (!detail.empty())
                info += ": " + detail;
        }
        return Fail(what);
    }
};

enum class ValueType : uint8_t
{
    Integer,      // binary Y C B I L, ASCII whole numbers
    Float,        // binary F D, ASCII numbers with a fraction or exponent
    String,       // binary S, ASCII "..." and bare words
    Raw,          // binary R
    BinaryArray,  // binary f d l i b c
    TextArray,    // ASCII list of numbers kept as text
};

int64_t ClampToInt(double d);

// Bytes per element of a binary array type ('f', 'd', 'l', 'i', 'b', 'c');
// 0 for any other code.
inline size_t ArrayElementSize(char code)
{
    switch (code)
    {
    case 'f': case 'i': return 4;
    case 'd': case 'l': return 8;
    case 'b': case 'c': return 1;
    default: return 0;
    }
}

struct Value
{
    union
    {
        int64_t i;       // Integer
        double d;        // Float
        uint64_t count;  // arrays: element count
    };
    const char* data = nullptr;  // strings, raw bytes, array bytes or text
    uint32_t size = 0;
    ValueType type = ValueType::Integer;
    char code = 0;         // binary arrays: 'f', 'd', 'l', 'i', 'b', 'c'; ASCII "*N": '*'
    uint8_t encoding = 0;  // binary arrays: 0 raw, 1 zlib

    Value() : i(0) {}
    static Value Int(int64_t v)
    {
        Value r;
        r.i = v;
        return r;
    }
    static Value Real(double v)
    {
        Value r;
        r.type = ValueType::Float;
        r.d = v;
        return r;
    }
    bool IsNumber() const { return type == ValueType::Integer || type == ValueType::Float; }
    int64_t AsInt() const { return type == ValueType::Float ? ClampToInt(d) : i; }
    double AsReal() const { return type == ValueType::Float ? d : (double)i; }
};

// Append-only storage in fixed blocks: growing never copies what is
// stored, so peak memory stays at the final size.
template <typename T> class Chunked
{
public:
    static const size_t kBlock = 256;
    T& operator[](size_t i) { return blocks[i / kBlock][i % kBlock]; }
    const T& operator[](size_t i) const { return blocks[i / kBlock][i % kBlock]; }
    size_t size() const { return count; }
    void clear()
    {
        blocks.clear();
        count = 0;
    }
    T& push_back(const T& v)
    {
        if (count % kBlock == 0)
            blocks.emplace_back(new T[kBlock]);
        T& slot = (*this)[count++];
        slot = v;
        return slot;
    }
    T& emplace_back() { return push_back(T()); }
    T& back() { return (*this)[count - 1]; }

private:
    std::vector<std::unique_ptr<T[]>> blocks;
    size_t count = 0;
};

struct Record
{
    std::string_view name;
    uint32_t firstValue = 0;
    uint32_t numValues = 0;
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
};

struct Document
{
    bool ascii = false;
    uint32_t version = 0;
    uint32_t declaredVersion = 0;  // ASCII: from the "; FBX x.y.z" line, 0 if none
    size_t fileSize = 0;
    Chunked<Record> records;  // records[0] is the unnamed top level
    Chunked<Value> values;

    const Record& Top() const { return records[0]; }
    const Record* Child(const Record& parent, std::string_view name) const;
    const Record* Next(const Record& sibling, std::string_view name) const;
    const Record* First(const Record& parent) const;
    const Record* Sibling(const Record& r) const;
    const Value* ValueAt(const Record& r, uint32_t index) const;

    // Scalar reads with a fallback when the value is missing or of another kind.
    int64_t Int(const Record& r, uint32_t index, int64_t fallback = 0) const;
    double Real(const Record& r, uint32_t index, double fallback = 0.0) const;
    std::string_view String(const Record& r, uint32_t index) const;
    // A child's first value.
    int64_t ChildInt(const Record& parent, std::string_view name, int64_t fallback) const;
    std::string_view ChildString(const Record& parent, std::string_view name) const;
};

// Deepest record nesting accepted: both readers recurse once per level.
constexpr int kMaxRecordDepth = 64;

bool IsBinaryFbx(const char* data, size_t size);
bool ParseBinary(const char* data, size_t size, Document& doc, LoadError& error);
bool ParseAscii(const char* data, size_t size, Document& doc, LoadError& error);

} // namespace fbx
} // namespace zarn
