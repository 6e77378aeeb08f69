// ASCII FBX reader: "Name: value, value { children }" records, ';'
// comments, quoted strings, bare words, "*N { a: ... }" arrays. Long lists of
// numbers stay as text and are decoded only when an array is read, which
// keeps memory proportional to the file.
// Depends on fbx-document.h and fbx-number.h.
#include <charconv>
#include <cstring>

#include "fbx-document.h"
#include "fbx-number.h"

namespace zarn
{
namespace fbx
{
namespace
{

// Number lists longer than this are kept as text.
const uint32_t kInlineNumbers = 16;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool IsNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }
bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'
        || c == '#' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsWordChar(char c)
{
    return !IsSpace(c) && c != ':' && c != ',' && c != '{' && c != '}' && c != '"' && c != ';'
        && c != '*';
}

struct AsciiReader
{
    const char* data;
    size_t size;
    size_t pos = 0;
    Document& doc;
    LoadError& error;

    bool AtEnd() const { return pos >= size; }

    // Skips blanks, line ends and ';' comments.
    void SkipSpace()
    {
        while (pos < size)
        {
            char c = data[pos];
            if (IsSpace(c))
                pos++;
            else if (c == ';')
            {
                while (pos < size && data[pos] != '\n')
                    pos++;
            }
            else
                break;
        }
    }

    // Skips blanks on the current line only.
    void SkipBlanks()
    {
        while (pos < size && (data[pos] == ' ' || data[pos] == '\t' || data[pos] == '\r'))
            pos++;
    }

    size_t NumberEnd(size_t p) const
    {
        while (p < size && IsNumberChar(data[p]))
            p++;
        return p;
    }

    // Counts a run of comma-separated numbers starting at pos. Returns the
    // count and where the run ends, or 0 when the list holds anything else.
    uint32_t CountNumberRun(size_t& runEnd) const
    {
        size_t p = pos;
        uint64_t n = 0;
        for (;;)
        {
            while (p < size && (data[p] == ' ' || data[p] == '\t' || data[p] == '\r'))
                p++;
            if (p >= size || !IsNumberStart(data[p]))
                return 0;
            p = NumberEnd(p);
            n++;
            size_t afterNumber = p;
            // A list may break its line before or after a comma.
            while (p < size && IsSpace(data[p]))
                p++;
            if (p < size && data[p] == ',')
            {
                p++;
                while (p < size && IsSpace(data[p]))
                    p++;
                continue;
            }
            runEnd = afterNumber;
            return n > UINT32_MAX ? 0 : (uint32_t)n;
        }
    }

    bool ParseString(Value& v)
    {
        size_t start = ++pos;
        const void* q = std::memchr(data + start, '"', size - start);
        if (!q)
            return error.Fail("Failed to load");
        size_t end = (const char*)q - data;
        if (end - start > UINT32_MAX)
            return error.Fail("Failed to load");
        v.type = ValueType::String;
        v.data = data + start;
        v.size = (uint32_t)(end - start);
        pos = end + 1;
        return true;
    }

    bool ParseValues(int32_t record)
    {
        // Values may start on the next line ("Key:" then the keys).
        SkipSpace();
        size_t runEnd = 0;
        uint32_t run = CountNumberRun(runEnd);
        if (run > kInlineNumbers && runEnd - pos <= UINT32_MAX)
        {
            Value v;
            v.type = ValueType::TextArray;
            v.count = run;
            v.data = data + pos;
            v.size = (uint32_t)(runEnd - pos);
            doc.values.push_back(v);
            doc.records[record].numValues = 1;
            pos = runEnd;
            return true;
        }
        uint32_t count = 0;
        for (;;)
        {
            SkipBlanks();
            if (AtEnd())
                break;
            char c = data[pos];
            if (c == ',')
            {
                // A missing element ("Content: ,", then the data on the next
                // lines, as some sculpting tools write) is skipped.
                pos++;
                SkipSpace();
                continue;
            }
            Value v;
            if (c == '"')
            {
                if (!ParseString(v))
                    return false;
            }
            else if (c == '*')
            {
                // "*N {" announces an array whose values sit in the "a:" child.
                pos++;
                size_t end = NumberEnd(pos);
                v = Value::Int(ParseNumber(data + pos, data + end).AsInt());
                v.code = '*';
                pos = end;
            }
            else if (IsNumberStart(c))
            {
                size_t end = NumberEnd(pos);
                v = ParseNumber(data + pos, data + end);
                pos = end;
            }
            else if (IsWordChar(c))
            {
                size_t end = pos;
                while (end < size && IsWordChar(data[end]))
                    end++;
                if (end < size && data[end] == ':')
                    break;  // the next record's name
                if (end - pos > UINT32_MAX)
                    return error.Fail("Failed to load");
                v.type = ValueType::String;
                v.data = data + pos;
                v.size = (uint32_t)(end - pos);
                pos = end;
            }
            else
                break;
            doc.values.push_back(v);
            count++;
            size_t afterValue = pos;
            SkipSpace();
            if (pos < size && data[pos] == ',')
            {
                pos++;
                SkipSpace();
                continue;
            }
            pos = afterValue;
            break;
        }
        doc.records[record].numValues = count;
        return true;
    }

    // Parses records until the end of the file (top level) or a closing brace.
    bool ParseList(int32_t parent, int depth)
    {
        if (depth > kMaxRecordDepth)
            return error.Fail("Record nesting too deep");
        int32_t last = -1;
        for (;;)
        {
            SkipSpace();
            if (AtEnd())
                return depth == 0 ? true : error.Fail("Failed to load");
            char c = data[pos];
            if (c == '}')
            {
                if (depth == 0)
                    return error.Fail("Failed to load");
                pos++;
                return true;
            }
            size_t nameStart = pos;
            while (pos < size && IsWordChar(data[pos]))
                pos++;
            if (pos == nameStart || pos >= size || data[pos] != ':')
                return error.Fail("Failed to load");
            if (doc.records.size() >= INT32_MAX - 1)
                return error.Fail("Failed to load");
            int32_t index = (int32_t)doc.records.size();
            doc.records.emplace_back();
            doc.records[index].name = std::string_view(data + nameStart, pos - nameStart);
            doc.records[index].firstValue = (uint32_t)doc.values.size();
            pos++;
            if (!ParseValues(index))
                return false;
            if (last >= 0)
                doc.records[last].nextSibling = index;
            else
                doc.records[parent].firstChild = index;
            last = index;
            SkipSpace();
            if (pos < size && data[pos] == '{')
            {
                pos++;
                if (!ParseList(index, depth + 1))
                    return false;
            }
        }
    }
};

// "; FBX 7.4.0 project file" on the first line gives the version when the
// header record does not.
uint32_t VersionFromComment(const char* data, size_t size)
{
    const char prefix[] = "; FBX ";
    size_t n = sizeof(prefix) - 1;
    if (size < n + 5 || std::memcmp(data, prefix, n) != 0)
        return 0;
    const char* p = data + n;
    const char* end = data + size;
    uint32_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && p < end; i++)
    {
        auto r = std::from_chars(p, end, parts[i]);
        if (r.ec != std::errc() || parts[i] > 9)
            return 0;
        p = r.ptr;
        if (p < end && *p == '.')
            p++;
    }
    return parts[0] * 1000 + parts[1] * 100 + parts[2] * 10;
}

} // namespace

bool ParseAscii(const char* data, size_t size, Document& doc, LoadError& error)
{
    doc.ascii = true;
    doc.fileSize = size;
    doc.records.clear();
    doc.values.clear();
    doc.records.emplace_back();
    AsciiReader reader{data, size, 0, doc, error};
    if (!reader.ParseList(0, 0))
        return false;
    const Record* header = doc.Child(doc.Top(), "FBXHeaderExtension");
    int64_t version = header ? doc.ChildInt(*header, "FBXVersion", 0) : 0;
    uint32_t commentVersion = VersionFromComment(data, size);
    if (version <= 0 || version > UINT32_MAX)
        version = commentVersion;
    doc.version = (uint32_t)version;
    // The first line's claim counts too: a file announcing a format we do
    // not know is refused even if its header record says otherwise.
    doc.declaredVersion = commentVersion;
    return true;
}

} // namespace fbx
} // namespace zarn
