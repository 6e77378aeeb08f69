// Property lookup through object, template and default.
// Depends on fbx-properties.h.
#include "fbx-properties.h"

namespace zarn
{
namespace fbx
{
namespace
{

const Record* PropertyList(const Document& doc, const Record* owner)
{
    if (!owner)
        return nullptr;
    const Record* list = doc.Child(*owner, "Properties70");
    return list ? list : doc.Child(*owner, "Properties60");
}

} // namespace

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
            if (list)
                entries.push_back({kind, doc.String(*t, 0), list});
        }
    }
}

const Record* Templates::Find(std::string_view kind, std::string_view templateName) const
{
    for (const Entry& e : entries)
    {
        if (e.kind == kind && (templateName.empty() || e.name == templateName))
            return e.properties;
    }
    return nullptr;
}

Properties::Properties(const Document& doc, const Record* object, const Record* templ)
    : doc(doc), own(PropertyList(doc, object)), templ(templ)
{
}

const Record* Properties::FindIn(const Record* list, std::string_view name, uint32_t& first) const
{
    if (!list)
        return nullptr;
    // A name given twice takes its last value.
    const Record* found = nullptr;
    for (const Record* r = doc.First(*list); r; r = doc.Sibling(*r))
    {
        if (doc.String(*r, 0) != name)
            continue;
        if (r->name == "P")
            first = 4;
        else if (r->name == "Property")
            first = 3;
        else
            continue;
        found = r;
    }
    return found;
}

const Record* Properties::Find(std::string_view name, uint32_t& first) const
{
    const Record* r = FindIn(own, name, first);
    return r ? r : FindIn(templ, name, first);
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
    return {doc.Real(*r, first, fallback.x), doc.Real(*r, first + 1, fallback.y), doc.Real(*r, first + 2, fallback.z)};
}

} // namespace fbx
} // namespace zarn
