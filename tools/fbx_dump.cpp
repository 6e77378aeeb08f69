// fbx_dump: prints the record tree of a binary FBX file, one record a line,
// with its values (arrays as their type, length and first few items).
// Usage: fbx_dump FILE.fbx
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fbx_records.h"

using namespace zarn_tools;

namespace
{

// Prints a parsed FBX file as indented text. main loads the whole file into memory, has
// FbxRecordReader turn it into an FbxDocument, prints a summary line and gives each top-level
// record to Print, which recurses into the children. Describe formats one value, and strings go
// through Printable so that control bytes, quotes and non-ASCII bytes cannot disturb the one-line
// layout. Standard output gets nothing unless the reader accepts the file.
std::string Printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
    {
        if (c >= 32 && c < 127 && c != '"')
            out += static_cast<char>(c);
        else
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

std::string Describe(const FbxValue& v)
{
    char buffer[64];
    switch (v.type)
    {
    case 'C': case 'Y': case 'I': case 'L':
        std::snprintf(buffer, sizeof buffer, "%c:%lld", v.type, static_cast<long long>(v.integer));
        return buffer;
    case 'F': case 'D':
        std::snprintf(buffer, sizeof buffer, "%c:%.9g", v.type, v.real);
        return buffer;
    case 'S':
        return "\"" + Printable(v.text) + "\"";
    case 'R':
        return "R[" + std::to_string(v.text.size()) + "]";
    default:
    {
        // The reader fills at most one of the two vectors. When reals is empty, the array holds
        // integers or nothing at all, and the size of ints is right for both.
        size_t n = v.reals.empty() ? v.ints.size() : v.reals.size();
        std::string out = std::string(1, v.type) + "[" + std::to_string(n) + "]";
        for (size_t i = 0; i < n && i < 6; ++i)
        {
            if (v.reals.empty())
                std::snprintf(buffer, sizeof buffer, " %lld", static_cast<long long>(v.ints[i]));
            else
                std::snprintf(buffer, sizeof buffer, " %.6g", v.reals[i]);
            out += buffer;
        }
        return out + (n > 6 ? " ..." : "");
    }
    }
}

void Print(const FbxNode& node, int depth)
{
    std::string line(depth * 2, ' ');
    line += node.name + ":";
    for (const FbxValue& v : node.values)
        line += " " + Describe(v);
    std::printf("%s\n", line.c_str());
    for (const FbxNode& child : node.children)
        Print(child, depth + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fbx_dump FILE.fbx\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set without the end-of-file bit and stops
    // here. An empty file passes, and the reader then refuses it as too short.
    if (!in.good() && !in.eof())
    {
        std::fprintf(stderr, "Cannot read %s\n", argv[1]);
        return 1;
    }
    FbxDocument document;
    // The reader keeps a pointer into bytes, so bytes must stay alive and unchanged until Read
    // returns.
    FbxRecordReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!reader.Read(document))
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], reader.Error().c_str());
        return 1;
    }
    std::printf("version %u, footer version %u, closing magic %s\n", document.version, document.footerVersion,
                document.footerMagic ? "ok" : "missing");
    for (const FbxNode& node : document.records)
        Print(node, 0);
    return 0;
}
