// Binary FBX reader: the "Kaydara FBX Binary" header and the nested record
// list, with 32-bit record headers before version 7500 and 64-bit ones
// after. Every size field is checked against the bytes that remain, so a
// damaged file fails instead of reading past its end.
// Depends on fbx-document.h only.
#include <cstring>
#include <string>

#include "fbx-document.h"

namespace zarn
{
namespace fbx
{
namespace
{

// Walks the file's nested records by offset and appends them, with their values, to the Document.
// ParseBinary reads the version, which fixes the header width, creates the root record and starts
// ParseList after the file header. ParseList checks a record's sizes, has ParseValue read its
// values, links it to its parent or previous sibling and then recurses into its children. Strings,
// raw bytes and arrays are stored as pointers into the input, so those bytes must outlive the
// Document. Failures go to the shared LoadError and unwind as false.
const char kMagic[] = "Kaydara FBX Binary  \x00\x1a";
const size_t kMagicSize = 22;
const size_t kHeaderSize = 27;  // magic, one pad byte, version

// Copies the bytes because fields can sit at unaligned offsets. Values are taken in the host's
// byte order, so this relies on a little-endian machine.
template <typename T> T Read(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

struct BinaryReader
{
    const char* data;
    size_t size;
    bool wide;  // 64-bit record headers
    Document& doc;
    LoadError& error;

    // Three size fields plus one byte for the name length: 3 * 8 + 1 or 3 * 4 + 1.
    size_t RecordHeaderSize() const { return wide ? 25 : 13; }

    // Kept out of line: the value loop is the hot path of binary files.
#if defined(__GNUC__)
    __attribute__((noinline, cold))
#endif
    bool RefuseArray(const char* what, std::string_view record, uint32_t count, size_t elementSize, uint32_t stored)
    {
        return error.FailAt(what, record, std::to_string(count) + " elements of " + std::to_string(elementSize)
            + " bytes declared in " + std::to_string(stored) + " stored bytes");
    }

    // `record` names the record the value belongs to, for error details.
    bool ParseValue(size_t& pos, size_t end, std::string_view record)
    {
        if (pos >= end)
            return error.Fail("Failed to load");
        char code = data[pos++];
        Value v;
        // pos never passes end, so the subtraction cannot wrap, whereas pos + n could with a huge
        // n.
        auto need = [&](size_t n) { return end - pos >= n; };
        switch (code)
        {
        case 'C':
        case 'B':
            if (!need(1)) return error.Fail("Failed to load");
            // Read as unsigned, so a byte of 0xFF becomes 255 and not -1.
            v = Value::Int((uint8_t)data[pos]);
            pos += 1;
            break;
        case 'Y':
            if (!need(2)) return error.Fail("Failed to load");
            v = Value::Int(Read<int16_t>(data + pos));
            pos += 2;
            break;
        case 'I':
            if (!need(4)) return error.Fail("Failed to load");
            v = Value::Int(Read<int32_t>(data + pos));
            pos += 4;
            break;
        case 'L':
            if (!need(8)) return error.Fail("Failed to load");
            v = Value::Int(Read<int64_t>(data + pos));
            pos += 8;
            break;
        case 'F':
            if (!need(4)) return error.Fail("Failed to load");
            v = Value::Real(Read<float>(data + pos));
            pos += 4;
            break;
        case 'D':
            if (!need(8)) return error.Fail("Failed to load");
            v = Value::Real(Read<double>(data + pos));
            pos += 8;
            break;
        case 'S':
        case 'R':
        {
            if (!need(4)) return error.Fail("Failed to load");
            uint32_t length = Read<uint32_t>(data + pos);
            pos += 4;
            if (!need(length)) return error.Fail("Failed to load");
            v.type = code == 'S' ? ValueType::String : ValueType::Raw;
            v.data = data + pos;
            v.size = length;
            pos += length;
            break;
        }
        default:
        {
            // Unknown type codes have element size 0 and fail here. The 12 bytes are the element
            // count, the encoding and the stored size.
            size_t elementSize = ArrayElementSize(code);
            if (elementSize == 0 || !need(12))
                return error.Fail("Failed to load");
            uint32_t count = Read<uint32_t>(data + pos);
            uint32_t encoding = Read<uint32_t>(data + pos + 4);
            uint32_t stored = Read<uint32_t>(data + pos + 8);
            pos += 12;
            if (!need(stored))
                return error.Fail("Failed to load");
            // Widened to 64 bits, since count * 8 can exceed 32 bits. Three raw doubles must have
            // exactly 24 stored bytes; 10 compressed bytes may claim at most 10 * 1032 + 64 =
            // 10384 bytes, or 1298 doubles.
            uint64_t decoded = (uint64_t)count * elementSize;
            if (encoding == 0 && decoded != stored)
                return RefuseArray("Failed to load", record, count, elementSize, stored);
            // DEFLATE cannot expand by more than about 1032:1; a larger claim
            // is a lie that would otherwise size our buffer.
            if (encoding == 1 && decoded > (uint64_t)stored * 1032 + 64)
                return RefuseArray("Bad DEFLATE data", record, count, elementSize, stored);
            if (encoding > 1)
                return error.FailAt("Unknown array encoding", record);
            v.type = ValueType::BinaryArray;
            v.code = code;
            v.encoding = (uint8_t)encoding;
            v.count = count;
            // Compressed bytes are not inflated here; encoding and count are kept for the later
            // decode.
            v.data = data + pos;
            v.size = stored;
            pos += stored;
            break;
        }
        }
        doc.values.push_back(v);
        return true;
    }

    // Parses the records in [pos, end) as children of `parent`. A null
    // record ends the list early.
    bool ParseList(size_t pos, size_t end, int32_t parent, int depth)
    {
        if (depth > kMaxRecordDepth)
            return error.Fail("Record nesting too deep");
        int32_t last = -1;
        size_t headerSize = RecordHeaderSize();
        while (pos < end)
        {
            // Inside a record, leftover bytes too few for a header are an error.
            if (end - pos < headerSize)
            {
                // Top-level lists may end with a short footer.
                if (depth == 0) break;
                return error.Fail("Failed to load");
            }
            uint64_t recordEnd, numValues, valuesSize;
            if (wide)
            {
                recordEnd = Read<uint64_t>(data + pos);
                numValues = Read<uint64_t>(data + pos + 8);
                valuesSize = Read<uint64_t>(data + pos + 16);
            }
            else
            {
                recordEnd = Read<uint32_t>(data + pos);
                numValues = Read<uint32_t>(data + pos + 4);
                valuesSize = Read<uint32_t>(data + pos + 8);
            }
            uint8_t nameSize = (uint8_t)data[pos + headerSize - 1];
            // Tested before the size checks, which would reject an end offset of 0. At the top
            // level this also stops the walk before any footer bytes.
            if (recordEnd == 0)
                break;  // null record: end of this list
            size_t start = pos + headerSize;
            // The order matters: each test makes the next one's arithmetic free of wraparound.
            // recordEnd counts from the start of the file and must lie beyond pos, or the loop
            // would not advance. A value takes at least its type byte, so numValues cannot exceed
            // valuesSize, which bounds the value loop.
            if (recordEnd > end || recordEnd <= pos || end - start < nameSize
                || valuesSize > end - start - nameSize || recordEnd < start + nameSize + valuesSize
                || numValues > valuesSize)
                return error.Fail(recordEnd > size ? "Truncated file" : "Failed to load");

            int32_t index = (int32_t)doc.records.size();
            // Links between records are int32_t indices with -1 for none, so the record count must
            // stay within that range.
            if (doc.records.size() >= INT32_MAX - 1)
                return error.Fail("Failed to load");
            doc.records.emplace_back();
            std::string_view name(data + start, nameSize);
            {
                Record& r = doc.records.back();
                r.name = name;
                // The record's values must form one unbroken run from this index, so all of them
                // are read before any child record adds its own.
                r.firstValue = (uint32_t)doc.values.size();
                r.numValues = (uint32_t)numValues;
            }
            size_t valuePos = start + nameSize;
            size_t valuesEnd = valuePos + valuesSize;
            for (uint64_t i = 0; i < numValues; i++)
            {
                if (!ParseValue(valuePos, valuesEnd, name))
                    return false;
            }
            // The first record found hangs from the parent; later ones are chained from the one
            // before, which keeps file order.
            if (last >= 0)
                doc.records[last].nextSibling = index;
            else
                doc.records[parent].firstChild = index;
            last = index;
            // Bytes between the values and recordEnd hold the children. If there are none, the
            // record is a leaf and firstChild stays -1.
            if (valuesEnd < recordEnd && !ParseList(valuesEnd, recordEnd, index, depth + 1))
                return false;
            // Continues from the declared end, wherever the child list stopped.
            pos = recordEnd;
        }
        return true;
    }
};

} // namespace

bool IsBinaryFbx(const char* data, size_t size)
{
    // Compares by length because the magic contains a zero byte, at which a string comparison
    // would stop.
    return size >= kMagicSize && std::memcmp(data, kMagic, kMagicSize) == 0;
}

// Does not test the magic, so callers should ask IsBinaryFbx first.
bool ParseBinary(const char* data, size_t size, Document& doc, LoadError& error)
{
    if (size < kHeaderSize)
        return error.Fail("Truncated file", 6);
    doc.ascii = false;
    doc.fileSize = size;
    doc.version = Read<uint32_t>(data + 23);
    doc.records.clear();
    doc.values.clear();
    // Record 0 must exist before parsing, as top-level records are linked to it as their parent.
    doc.records.emplace_back();
    BinaryReader reader{data, size, doc.version >= 7500, doc, error};
    // Passes the whole buffer and a start of 27, so that offsets in the file can index data
    // directly.
    return reader.ParseList(kHeaderSize, size, 0, 0);
}

} // namespace fbx
} // namespace zarn
