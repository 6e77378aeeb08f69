// Object properties: an object's own "Properties70" ("Properties60" in 6.x)
// entries, then the file's PropertyTemplate for its class from
// "Definitions", then the caller's built-in default.
// Depends on fbx-document.h.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "fbx-document.h"

namespace zarn
{
namespace fbx
{

struct Vec3d
{
    double x, y, z;
};

// One template's properties by name, so a lookup costs the same however
// many properties the template lists.
struct PropertyIndex
{
    std::unordered_map<std::string_view, std::pair<const Record*, uint32_t>> byName;
};

class Templates
{
public:
    void Build(const Document& doc);
    // The template for an object kind and its template class ("Model",
    // "FbxNode"); null when the file has none.
    const PropertyIndex* Find(std::string_view kind, std::string_view templateName) const;

private:
    struct Entry
    {
        std::string_view kind;
        std::string_view name;
        PropertyIndex index;
    };
    std::vector<Entry> entries;
};

class Properties
{
public:
    Properties(const Document& doc, const Record* object, const PropertyIndex* templ);

    bool Has(std::string_view name) const;
    double Real(std::string_view name, double fallback) const;
    int64_t Int(std::string_view name, int64_t fallback) const;
    Vec3d Vector(std::string_view name, Vec3d fallback) const;

private:
    // The property record and where its values begin.
    const Record* Find(std::string_view name, uint32_t& first) const;

    const Document& doc;
    const Record* own;
    const PropertyIndex* templ;
};

} // namespace fbx
} // namespace zarn
