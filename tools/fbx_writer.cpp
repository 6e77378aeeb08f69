// fbx_writer: binary FBX 7.4 encoding (little-endian throughout).
#include "fbx_writer.h"

#include <cstring>
#include <stdexcept>

namespace zarn_tools
{

namespace
{

// Turns a tree of FbxRecord into the bytes of a binary FBX file. Values are encoded when they are
// added, each into a string holding its type code and bytes, so EncodeRecord copies them without
// knowing their types. EncodeFbx puts the header, the records, the closing empty record and the
// footer into one growing buffer. Record end offsets count from the start of the file and are
// taken from the buffer's size, so the header must be in place before the first record is encoded.
const uint32_t kVersion = 7400;
const size_t kEmptyRecordSize = 13; // three 32-bit fields and a zero name length

// The size of T is the number of bytes written, so callers name the type: a bare size_t could put
// 8 bytes where the format has 4.
template <typename T> void Put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T)); // the build machines are little-endian
    out.append(bytes, sizeof(T));
}

// Overwrites bytes already in the buffer and does not grow it, so the space must be reserved
// first.
template <typename T> void PutAt(std::vector<uint8_t>& out, size_t offset, T value)
{
    std::memcpy(&out[offset], &value, sizeof(T));
}

// The layout is code, item count, encoding, byte count, items. Three 32-bit integers take 1 + 12 +
// 12 = 25 bytes, with an item count of 3 and a byte count of 12.
template <typename T> std::string ArrayValue(char code, const std::vector<T>& values)
{
    std::string v(1, code);
    Put<uint32_t>(v, static_cast<uint32_t>(values.size()));
    Put<uint32_t>(v, 0); // stored raw, not deflated
    Put<uint32_t>(v, static_cast<uint32_t>(values.size() * sizeof(T)));
    for (T x : values)
        Put<T>(v, x);
    return v;
}

void Append(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

void EncodeRecord(std::vector<uint8_t>& out, const FbxRecord& record)
{
    // The name's length is stored in a single byte.
    if (record.Name().size() > 255)
        throw std::runtime_error("record name too long: " + record.Name());
    // Kept as an index, not a pointer, because the appends below may move the buffer.
    size_t start = out.size();
    out.resize(start + 12); // end offset, value count, value bytes: filled below
    out.push_back(static_cast<uint8_t>(record.Name().size()));
    Append(out, record.Name().data(), record.Name().size());
    size_t valuesStart = out.size();
    for (const std::string& v : record.Values())
        Append(out, v.data(), v.size());
    // Measured before the children are appended, since this field covers the values alone.
    size_t valueBytes = out.size() - valuesStart;
    for (const FbxRecord& child : record.Children())
        EncodeRecord(out, child);
    // A nested list ends with an empty record; records without values get
    // one too, which is how readers tell "{}" from a bare value-less record.
    if (!record.Children().empty() || record.Values().empty())
        out.resize(out.size() + kEmptyRecordSize, 0);
    if (out.size() > UINT32_MAX)
        throw std::runtime_error("file too large for 32-bit record offsets");
    // A record "Count" with one Int, starting at offset 27, has 13 header bytes, 5 of name and 5
    // of value: its end is 50, its value count 1 and its value bytes 5.
    PutAt<uint32_t>(out, start, static_cast<uint32_t>(out.size()));
    PutAt<uint32_t>(out, start + 4, static_cast<uint32_t>(record.Values().size()));
    PutAt<uint32_t>(out, start + 8, static_cast<uint32_t>(valueBytes));
}

} // namespace

FbxRecord& FbxRecord::Add(const std::string& childName)
{
    // The deque keeps references to earlier children valid as it grows; a vector could move them
    // while callers still hold them.
    children.emplace_back(childName);
    return children.back();
}

FbxRecord& FbxRecord::Bool(bool value)
{
    // Adding a single character appends it even when it is zero, whereas a literal "\0" would
    // append nothing.
    values.push_back(std::string("C") + (value ? '\1' : '\0'));
    return *this;
}

#define ZARN_SCALAR_VALUE(Method, Type, Code)                                                                       \
    FbxRecord& FbxRecord::Method(Type value)                                                                        \
    {                                                                                                               \
        std::string v(1, Code);                                                                                     \
        Put<Type>(v, value);                                                                                        \
        values.push_back(v);                                                                                        \
        return *this;                                                                                               \
    }
ZARN_SCALAR_VALUE(Int16, int16_t, 'Y')
ZARN_SCALAR_VALUE(Int, int32_t, 'I')
ZARN_SCALAR_VALUE(Long, int64_t, 'L')
ZARN_SCALAR_VALUE(Float, float, 'F')
ZARN_SCALAR_VALUE(Double, double, 'D')
#undef ZARN_SCALAR_VALUE

FbxRecord& FbxRecord::String(const std::string& value)
{
    std::string v(1, 'S');
    // The length counts bytes and no terminator follows, so names with a NUL inside, as ObjectName
    // makes them, are kept whole.
    Put<uint32_t>(v, static_cast<uint32_t>(value.size()));
    values.push_back(v + value);
    return *this;
}

FbxRecord& FbxRecord::Raw(const std::string& bytes)
{
    std::string v(1, 'R');
    Put<uint32_t>(v, static_cast<uint32_t>(bytes.size()));
    values.push_back(v + bytes);
    return *this;
}

FbxRecord& FbxRecord::Ints(const std::vector<int32_t>& v)
{
    values.push_back(ArrayValue('i', v));
    return *this;
}

FbxRecord& FbxRecord::Doubles(const std::vector<double>& v)
{
    values.push_back(ArrayValue('d', v));
    return *this;
}

FbxRecord& FbxRecord::Property(const std::string& propertyName, const std::string& type, const std::string& label,
                               const std::string& flags)
{
    // Returns the new P record, not this one, so values chained after the call land in the
    // property.
    return Add("P").String(propertyName).String(type).String(label).String(flags);
}

std::vector<uint8_t> EncodeFbx(const std::deque<FbxRecord>& topLevel)
{
    static const char kMagic[] = "Kaydara FBX Binary  "; // 20 characters, then NUL, 0x1A, 0x00
    std::vector<uint8_t> out;
    Append(out, kMagic, 21);
    out.push_back(0x1A);
    out.push_back(0x00);
    uint32_t version = kVersion;
    Append(out, &version, 4);
    for (const FbxRecord& record : topLevel)
        EncodeRecord(out, record);
    out.resize(out.size() + kEmptyRecordSize, 0);

    // Footer: an id block, zero padding to a 16-byte boundary, the version,
    // 120 zero bytes and the closing magic.
    static const uint8_t kFooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                          0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
    static const uint8_t kClosingMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                              0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
    Append(out, kFooterId, 16);
    out.resize(out.size() + 4, 0);
    // Gives 1 to 16 bytes, never 0: a size of 100 gets 12 and one of 96 gets a full 16, both
    // reaching 112.
    size_t padding = 16 - out.size() % 16;
    out.resize(out.size() + padding, 0);
    Append(out, &version, 4);
    out.resize(out.size() + 120, 0);
    Append(out, kClosingMagic, 16);
    return out;
}

std::string ObjectName(const std::string& name, const std::string& objectClass)
{
    // The explicit length is needed because a plain literal would end at its NUL and add neither
    // byte.
    return name + std::string("\0\1", 2) + objectClass;
}

} // namespace zarn_tools
