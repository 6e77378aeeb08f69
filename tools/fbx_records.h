// fbx_records: reads the record tree of a binary FBX file (versions with 32-
// and 64-bit record headers, raw and deflated arrays), checking every offset
// against the file. Used to dump files and to check what our writer makes;
// it knows nothing of the writer. Needs zlib.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace zarn_tools
{

// Walks a binary FBX file held in memory and builds a tree of FbxNode records with their FbxValue
// lists. Read checks the file header, picks the field width from the version and calls ReadNode
// until the top-level list closes. ReadNode calls ReadValue for the values and itself for the
// nested list, while ReadValue passes arrays on to ReadArray. The position travels by reference
// and moves past whatever was read. A failure returns false through the whole chain, and the
// document may then be partly filled.
struct FbxValue
{
    // The type code tells which of the fields below holds the payload; the others keep their
    // defaults.
    char type = 0;
    int64_t integer = 0;          // C Y I L
    double real = 0;              // F D
    std::string text;             // S R
    std::vector<int64_t> ints;    // b i l arrays
    std::vector<double> reals;    // f d arrays
};

struct FbxNode
{
    std::string name;
    std::vector<FbxValue> values;
    std::vector<FbxNode> children;

    // Returns the first match, or null if there is none. The pointer leads into children and is
    // lost when that vector grows or the node goes away.
    const FbxNode* Child(const std::string& childName) const
    {
        for (const FbxNode& c : children)
            if (c.name == childName)
                return &c;
        return nullptr;
    }
    std::vector<const FbxNode*> All(const std::string& childName) const
    {
        std::vector<const FbxNode*> found;
        for (const FbxNode& c : children)
            if (c.name == childName)
                found.push_back(&c);
        return found;
    }
};

struct FbxDocument
{
    uint32_t version = 0;
    std::vector<FbxNode> records; // the top-level list
    bool footerMagic = false;     // the closing 16 bytes are the known magic
    uint32_t footerVersion = 0;   // the version repeated in the footer
};

class FbxRecordReader
{
public:
    FbxRecordReader(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool Read(FbxDocument& document)
    {
        static const char kMagic[] = "Kaydara FBX Binary  ";
        // The header takes 21 bytes of magic with its NUL, two marker bytes and a 4-byte version,
        // 27 in all. Testing the size first keeps the reads below inside the buffer.
        if (size < 27 || std::memcmp(data, kMagic, 21) != 0 || data[21] != 0x1A || data[22] != 0)
            return Fail("not a binary FBX file");
        document.version = U32(23);
        // Must be set before the first ReadNode, since it decides whether a record header takes 3
        // * 4 + 1 = 13 bytes or 3 * 8 + 1 = 25.
        wide = document.version >= 7500;
        size_t at = 27;
        // Only an empty record ends the top-level list; a file that stops without one fails with a
        // truncated header.
        for (;;)
        {
            FbxNode node;
            bool empty = false;
            if (!ReadNode(at, node, empty, 0))
                return false;
            if (empty)
                break;
            document.records.push_back(std::move(node));
        }
        // A missing or short footer is no error and leaves the defaults in place. Positions count
        // back from the end, so the padding before the version does not matter: in a file of 1000
        // bytes the magic starts at 984 and the version at 860.
        if (size - at >= 16 + 4 + 120 + 16)
        {
            static const uint8_t kClosing[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                 0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
            document.footerMagic = std::memcmp(data + size - 16, kClosing, 16) == 0;
            document.footerVersion = U32(size - 16 - 120 - 4);
        }
        return true;
    }

    const std::string& Error() const { return error; }

private:
    const uint8_t* data;
    size_t size;
    bool wide = false;
    std::string error;

    bool Fail(const std::string& why)
    {
        // The message is never cleared, so a reader that has failed keeps reporting its first
        // error.
        if (error.empty())
            error = why;
        return false;
    }
    uint32_t U32(size_t at) const
    {
        uint32_t v;
        // Offsets in the file need not be aligned, hence the copy. It takes the machine's byte
        // order, which must be little-endian like the file, and callers check the bounds
        // beforehand.
        std::memcpy(&v, data + at, 4);
        return v;
    }
    uint64_t U64(size_t at) const
    {
        uint64_t v;
        std::memcpy(&v, data + at, 8);
        return v;
    }
    uint64_t Field(size_t at) const { return wide ? U64(at) : U32(at); }

    bool ReadNode(size_t& at, FbxNode& node, bool& empty, int depth)
    {
        // The file's content drives the recursion, so this limit keeps deep nesting from
        // exhausting the stack.
        if (depth > 64)
            return Fail("records nested too deeply");
        size_t field = wide ? 8 : 4;
        size_t header = 3 * field + 1;
        // The position never passes size, so the subtraction cannot wrap.
        if (size - at < header)
            return Fail("truncated record header");
        uint64_t end = Field(at), count = Field(at + field), valueBytes = Field(at + 2 * field);
        uint8_t nameLength = data[at + 3 * field];
        if (end == 0 && count == 0 && valueBytes == 0 && nameLength == 0)
        {
            empty = true;
            at += header;
            return true;
        }
        // The end is an offset from the start of the file. Requiring room for the header and name
        // makes each record move the position forward, so the loops over records must finish.
        if (end > size || end < at + header + nameLength)
            return Fail("record end outside the file");
        node.name.assign(reinterpret_cast<const char*>(data + at + header), nameLength);
        size_t valuesAt = at + header + nameLength;
        // Comparing with the space left avoids a sum that could overflow: with values at 40 and
        // the end at 60, 25 bytes are refused because 25 > 20.
        if (valueBytes > end - valuesAt)
            return Fail("values run past the record in " + node.name);
        size_t valuesEnd = valuesAt + valueBytes;
        // The count needs no check of its own, because each value uses at least its type byte and
        // an inflated count soon runs out of bytes.
        for (uint64_t i = 0; i < count; ++i)
        {
            FbxValue value;
            if (!ReadValue(valuesAt, valuesEnd, value))
                return Fail("bad value in " + node.name);
            node.values.push_back(std::move(value));
        }
        if (valuesAt != valuesEnd)
            return Fail("value bytes disagree with the values in " + node.name);
        size_t childAt = valuesEnd;
        // A record that ends right after its values has no nested list and needs no closing
        // record.
        bool closed = childAt == end;
        while (childAt < end)
        {
            FbxNode child;
            bool childEmpty = false;
            if (!ReadNode(childAt, child, childEmpty, depth + 1))
                return false;
            if (childEmpty)
            {
                closed = true;
                break;
            }
            node.children.push_back(std::move(child));
        }
        // A child is checked against the file, not against its parent's end, so one that overruns
        // the parent is caught here.
        if (!closed || childAt != end)
            return Fail("nested list of " + node.name + " not closed at the record's end");
        at = end;
        return true;
    }

    template <typename T> bool Scalar(size_t& at, size_t end, T& out)
    {
        if (end - at < sizeof(T))
            return false;
        std::memcpy(&out, data + at, sizeof(T));
        at += sizeof(T);
        return true;
    }

    bool ReadValue(size_t& at, size_t end, FbxValue& value)
    {
        if (at >= end)
            return false;
        value.type = static_cast<char>(data[at++]);
        switch (value.type)
        {
        case 'C': { uint8_t v; if (!Scalar(at, end, v)) return false; value.integer = v; return true; }
        case 'Y': { int16_t v; if (!Scalar(at, end, v)) return false; value.integer = v; return true; }
        case 'I': { int32_t v; if (!Scalar(at, end, v)) return false; value.integer = v; return true; }
        case 'L': { int64_t v; if (!Scalar(at, end, v)) return false; value.integer = v; return true; }
        case 'F': { float v; if (!Scalar(at, end, v)) return false; value.real = v; return true; }
        case 'D': { double v; if (!Scalar(at, end, v)) return false; value.real = v; return true; }
        case 'S':
        case 'R':
        {
            uint32_t length;
            if (!Scalar(at, end, length) || length > end - at)
                return false;
            value.text.assign(reinterpret_cast<const char*>(data + at), length);
            at += length;
            return true;
        }
        case 'b': return ReadArray<uint8_t>(at, end, value);
        case 'i': return ReadArray<int32_t>(at, end, value);
        case 'l': return ReadArray<int64_t>(at, end, value);
        case 'f': return ReadArray<float>(at, end, value);
        case 'd': return ReadArray<double>(at, end, value);
        default: return false;
        }
    }

    template <typename T> bool ReadArray(size_t& at, size_t end, FbxValue& value)
    {
        uint32_t length, encoding, stored;
        if (!Scalar(at, end, length) || !Scalar(at, end, encoding) || !Scalar(at, end, stored) || stored > end - at)
            return false;
        uint64_t bytes = uint64_t(length) * sizeof(T);
        // The length comes from the file, and a deflated array may claim far more than is stored,
        // so the size is capped at 1 GiB before allocating. The product is made in 64 bits and
        // cannot wrap.
        if (bytes > (uint64_t(1) << 30))
            return false;
        std::vector<uint8_t> raw(static_cast<size_t>(bytes));
        if (encoding == 0)
        {
            if (stored != bytes)
                return false;
            // An empty vector may return a null pointer, which memcpy must not be given even for
            // zero bytes.
            if (bytes)
                std::memcpy(raw.data(), data + at, raw.size());
        }
        else if (encoding == 1)
        {
            uLongf got = static_cast<uLongf>(raw.size());
            // got goes in as the room available and comes back as the bytes produced, so output
            // shorter than the declared length is refused too.
            if (uncompress(raw.data(), &got, data + at, stored) != Z_OK || got != raw.size())
                return false;
        }
        else
            return false;
        at += stored;
        for (size_t i = 0; i < length; ++i)
        {
            T x;
            std::memcpy(&x, raw.data() + i * sizeof(T), sizeof(T));
            // Chosen by the type code at run time, because both branches compile for each T.
            if (value.type == 'f' || value.type == 'd')
                value.reals.push_back(static_cast<double>(x));
            else
                value.ints.push_back(static_cast<int64_t>(x));
        }
        return true;
    }
};

} // namespace zarn_tools
