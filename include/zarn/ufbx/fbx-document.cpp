// Navigation and scalar reads over the raw FBX record tree.
// Depends on fbx-document.h only.
#include "fbx-document.h"

namespace zarn
{
namespace fbx
{

// Follows the index links between records and reads single values, with lookups that return null
// or a fallback instead of failing. Child finds the first record of a name and Next continues from
// it, so the pair visits all siblings sharing that name. Integer reads of Float values pass
// through ClampToInt, which truncates, turns NaN into 0 and pins huge values to the int64_t
// limits.
int64_t ClampToInt(double d)
{
    // Written as a negation so that NaN enters this branch too.
    if (!(d > -9.2e18))
        return d != d ? 0 : INT64_MIN;
    if (!(d < 9.2e18))
        return INT64_MAX;
    return (int64_t)d;
}

const Record* Document::First(const Record& parent) const
{
    return parent.firstChild >= 0 ? &records[parent.firstChild] : nullptr;
}

const Record* Document::Sibling(const Record& r) const
{
    return r.nextSibling >= 0 ? &records[r.nextSibling] : nullptr;
}

const Record* Document::Child(const Record& parent, std::string_view name) const
{
    for (const Record* r = First(parent); r; r = Sibling(*r))
    {
        if (r->name == name)
            return r;
    }
    return nullptr;
}

const Record* Document::Next(const Record& sibling, std::string_view name) const
{
    for (const Record* r = Sibling(sibling); r; r = Sibling(*r))
    {
        if (r->name == name)
            return r;
    }
    return nullptr;
}

const Value* Document::ValueAt(const Record& r, uint32_t index) const
{
    // The index is relative to the record, whose values lie side by side from firstValue.
    return index < r.numValues ? &values[r.firstValue + index] : nullptr;
}

int64_t Document::Int(const Record& r, uint32_t index, int64_t fallback) const
{
    const Value* v = ValueAt(r, index);
    // A Float of 2.9 reads as 2; a String gives the fallback.
    return v && v->IsNumber() ? v->AsInt() : fallback;
}

double Document::Real(const Record& r, uint32_t index, double fallback) const
{
    const Value* v = ValueAt(r, index);
    return v && v->IsNumber() ? v->AsReal() : fallback;
}

std::string_view Document::String(const Record& r, uint32_t index) const
{
    const Value* v = ValueAt(r, index);
    // Raw bytes also give an empty view.
    if (!v || v->type != ValueType::String)
        return {};
    return std::string_view(v->data, v->size);
}

int64_t Document::ChildInt(const Record& parent, std::string_view name, int64_t fallback) const
{
    const Record* c = Child(parent, name);
    return c ? Int(*c, 0, fallback) : fallback;
}

std::string_view Document::ChildString(const Record& parent, std::string_view name) const
{
    const Record* c = Child(parent, name);
    return c ? String(*c, 0) : std::string_view();
}

} // namespace fbx
} // namespace zarn
