// fbx_writer: a small writer of binary FBX 7.4 files. A file is a tree of
// named records, each with a list of typed values; EncodeFbx lays the tree
// out with the binary header, 32-bit record headers, the empty record that
// closes each nested list, and the footer.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zarn_tools
{

class FbxRecord
{
public:
    explicit FbxRecord(std::string name) : name(std::move(name)) {}

    // Appends a child record and returns it; earlier references stay valid.
    FbxRecord& Add(const std::string& childName);

    // Typed values, in the order they are added.
    FbxRecord& Bool(bool value);     // C
    FbxRecord& Int16(int16_t value); // Y
    FbxRecord& Int(int32_t value);   // I
    FbxRecord& Long(int64_t value);  // L
    FbxRecord& Float(float value);   // F
    FbxRecord& Double(double value); // D
    FbxRecord& String(const std::string& value); // S (may hold NUL bytes)
    FbxRecord& Raw(const std::string& bytes);    // R
    FbxRecord& Ints(const std::vector<int32_t>& values);   // i[]
    FbxRecord& Doubles(const std::vector<double>& values); // d[]

    // A property of a Properties70 block: P: name, type, label, flags, values...
    FbxRecord& Property(const std::string& propertyName, const std::string& type, const std::string& label,
                        const std::string& flags);

    const std::string& Name() const { return name; }
    const std::vector<std::string>& Values() const { return values; }
    const std::deque<FbxRecord>& Children() const { return children; }

private:
    std::string name;
    std::vector<std::string> values; // each: type code followed by its encoded bytes
    std::deque<FbxRecord> children;
};

// The whole file for version 7400.
std::vector<uint8_t> EncodeFbx(const std::deque<FbxRecord>& topLevel);

// "Name\0\1Class": how binary files store an object's name with its class.
std::string ObjectName(const std::string& name, const std::string& objectClass);

} // namespace zarn_tools
