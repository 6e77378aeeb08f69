// Property lookup through object, template and default.
// Depends on fbx-properties.h.
#include "fbx-properties.h"

namespace zarn
{
namespace fbx
{
namespace
{

// Resolves a named property to the record that holds it and the index of its first value, looking
// in the object's own list first and then in the template for its class. Templates::Build indexes
// the file's templates once by name, while an object's own list is scanned on each lookup. The
// typed getters all go through Properties::Find and return the caller's fallback when neither
// place has the name. A null owner has no list, so lookups on it go straight to the template or
// the fallback.
const Record* PropertyList(const Document& doc, const Record* owner)
{
    if (!owner)
        return nullptr;
    const Record* list = doc.Child(*owner, "Properties70");
    return list ? list : doc.Child(*owner, "Properties60");
}

} // namespace

// Where a property record's values begin: after name, type, label and
// flags in "P", after name, type and flags in the 6.x "Property".
static bool ValueStart(const Record& r, uint32_t& first)
{
    // A "P" with values 1, 2, 3 holds them at indices 4, 5 and 6; a "Property" holds them at 3, 4
    // and 5.
    if (r.name == "P")
        first = 4;
    else if (r.name == "Property")
        first = 3;
    else
        return false;
    return true;
}

void Templates::Build(const Document& doc)
{
    const Record* definitions = doc.Child(doc.Top(), "Definitions");
    if (!definitions)
        return;
    for (const Record* type = doc.Child(*definitions, "ObjectType"); type; type = doc.Next(*type, "ObjectType"))
    {
        std::string_view kind = doc.String(*type, 0);
        for (const Record* t = doc.Child(*type, "PropertyTemplate"); t; t = doc.Next(*t, "PropertyTemplate"))
        {
            const Record* list = PropertyList(doc, t);
            if (!list)
                continue;
            entries.push_back({kind, doc.String(*t, 0), PropertyIndex()});
            // Valid only until the next push_back, which may move the entries, so it is taken
            // afresh for each template.
            PropertyIndex& index = entries.back().index;
            for (const Record* p = doc.First(*list); p; p = doc.Sibling(*p))
            {
                uint32_t first = 0;
                if (ValueStart(*p, first))
                    index.byName[doc.String(*p, 0)] = {p, first};  // the last one wins
            }
        }
    }
}

// An empty templateName matches the first template of the kind, whatever its class. The result
// points into entries, so callers may keep it only while no more templates are built.
const PropertyIndex* Templates::Find(std::string_view kind, std::string_view templateName) const
{
    for (const Entry& e : entries)
    {
        if (e.kind == kind && (templateName.empty() || e.name == templateName))
            return &e.index;
    }
    return nullptr;
}

// Keeps doc by reference and templ as a bare pointer; both must outlive this object.
Properties::Properties(const Document& doc, const Record* object, const PropertyIndex* templ)
    : doc(doc), own(PropertyList(doc, object)), templ(templ)
{
}

const Record* Properties::Find(std::string_view name, uint32_t& first) const
{
    // A name given twice takes its last value.
    const Record* found = nullptr;
    if (own)
    {
        for (const Record* r = doc.First(*own); r; r = doc.Sibling(*r))
        {
            uint32_t start = 0;
            if (doc.String(*r, 0) == name && ValueStart(*r, start))
            {
                found = r;
                first = start;
            }
        }
    }
    if (found || !templ)
        return found;
    auto it = templ->byName.find(name);
    if (it == templ->byName.end())
        return nullptr;
    // Written only on success, so callers must test the returned record before using first.
    first = it->second.second;
    return it->second.first;
}

bool Properties::Has(std::string_view name) const
{
    uint32_t first = 0;
    return Find(name, first) != nullptr;
}

double Properties::Real(std::string_view name, double fallback) const
{
    uint32_t first = 0;
    const Record* r = Find(name, first);
    return r ? doc.Real(*r, first, fallback) : fallback;
}

int64_t Properties::Int(std::string_view name, int64_t fallback) const
{
    uint32_t first = 0;
    const Record* r = Find(name, first);
    return r ? doc.Int(*r, first, fallback) : fallback;
}

Vec3d Properties::Vector(std::string_view name, Vec3d fallback) const
{
    uint32_t first = 0;
    const Record* r = Find(name, first);
    if (!r)
        return fallback;
    // Each component has its own fallback, so a record with too few values still gives a full
    // vector.
    return {doc.Real(*r, first, fallback.x), doc.Real(*r, first + 1, fallback.y), doc.Real(*r, first + 2, fallback.z)};
}

} // namespace fbx
} // namespace zarn
