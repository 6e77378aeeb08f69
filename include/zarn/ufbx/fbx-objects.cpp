// Reading "Objects" and "Connections" into the object graph.
// Depends on fbx-objects.h.
#include "fbx-objects.h"

namespace zarn
{
namespace fbx
{
namespace
{

// Turns the "Objects" and "Connections" records into one graph keyed by 64-bit ids, whichever way
// the file refers to its objects. Build walks the objects first, taking stored numbers as ids or
// handing out one per name through NamedIds, then resolves the connections against the same
// NamedIds, so that order matters. The scene root is never stored as an object and exists only as
// kRootId. Names and kinds are string views, so the text behind them must outlive the graph.
bool IsRootName(std::string_view name, bool ascii)
{
    return StripClass(name, ascii) == "Scene" && (name.substr(0, 7) == "Model::" || name.find("\x00\x01Model", 0, 7) != std::string_view::npos);
}

struct NamedIds
{
    std::unordered_map<std::string_view, int64_t> ids;
    // Starts at 1 because 0 is kRootId and -1 is Find's answer for an unknown name.
    int64_t next = 1;

    // A repeated name gets its earlier id back: "Model::A", "Model::B", "Model::A" give 1, 2, 1.
    // The class part stays in the key, so a model and a material both called "A" remain distinct.
    int64_t Get(std::string_view name, bool ascii)
    {
        if (IsRootName(name, ascii))
            return kRootId;
        auto it = ids.find(name);
        if (it != ids.end())
            return it->second;
        ids.emplace(name, next);
        return next++;
    }
    // Never adds a name, so a connection to an undefined object yields -1 and Build can drop it.
    int64_t Find(std::string_view name, bool ascii) const
    {
        if (IsRootName(name, ascii))
            return kRootId;
        auto it = ids.find(name);
        return it != ids.end() ? it->second : -1;
    }
};

bool UsesIds(const Document& doc, const Record& objects)
{
    // 7.x objects open with a numeric id; 6.x ones with their name.
    for (const Record* r = doc.First(objects); r; r = doc.Sibling(*r))
    {
        const Value* v = doc.ValueAt(*r, 0);
        // The first object with a value decides for the whole file; the version counts only when
        // none has one.
        if (v)
            return v->type == ValueType::Integer;
    }
    return doc.version >= 7000;
}

} // namespace

std::string_view StripClass(std::string_view name, bool ascii)
{
    if (ascii)
    {
        size_t p = name.find("::");
        // Skips both colons: in "Model::Cube" p is 5 and the name starts at 7.
        return p == std::string_view::npos ? name : name.substr(p + 2);
    }
    // The length is explicit because a plain C string would end at the leading NUL.
    size_t p = name.find(std::string_view("\x00\x01", 2));
    return p == std::string_view::npos ? name : name.substr(0, p);
}

const Object* ObjectGraph::Find(int64_t id) const
{
    auto it = byId.find(id);
    // Points into objects, so the result is invalid once that vector grows.
    return it == byId.end() ? nullptr : &objects[it->second];
}

bool ObjectGraph::Build(const Document& doc, LoadError& error)
{
    (void)error;
    const Record* objectsRecord = doc.Child(doc.Top(), "Objects");
    const Record* connectionsRecord = doc.Child(doc.Top(), "Connections");
    bool numeric = objectsRecord ? UsesIds(doc, *objectsRecord) : doc.version >= 7000;
    NamedIds names;
    if (objectsRecord)
    {
        for (const Record* r = doc.First(*objectsRecord); r; r = doc.Sibling(*r))
        {
            Object o;
            o.kind = r->name;
            o.record = r;
            if (numeric)
            {
                const Value* v = doc.ValueAt(*r, 0);
                if (!v || v->type != ValueType::Integer)
                    continue;
                o.id = v->AsInt();
                o.name = doc.String(*r, 1);
                o.subType = doc.String(*r, 2);
            }
            else
            {
                const Value* v = doc.ValueAt(*r, 0);
                if (!v || v->type != ValueType::String)
                    continue;
                o.name = doc.String(*r, 0);
                o.subType = doc.String(*r, 1);
                o.id = names.Get(o.name, doc.ascii);
            }
            if (o.id == kRootId || byId.count(o.id))
                continue;  // the first definition of an id wins
            // Taken before the push, the size is the index o is about to get.
            byId.emplace(o.id, (uint32_t)objects.size());
            objects.push_back(o);
        }
    }
    if (connectionsRecord)
    {
        for (const Record* r = doc.First(*connectionsRecord); r; r = doc.Sibling(*r))
        {
            if (r->name != "C" && r->name != "Connect")
                continue;
            std::string_view type = doc.String(*r, 0);
            Connection c;
            c.toProperty = type == "OP" || type == "PO" || type == "PP";
            const Value* a = doc.ValueAt(*r, 1);
            const Value* b = doc.ValueAt(*r, 2);
            if (!a || !b)
                continue;
            if (a->type == ValueType::Integer && b->type == ValueType::Integer)
            {
                c.child = a->AsInt();
                c.parent = b->AsInt();
            }
            else if (a->type == ValueType::String && b->type == ValueType::String)
            {
                c.child = names.Find(std::string_view(a->data, a->size), doc.ascii);
                c.parent = names.Find(std::string_view(b->data, b->size), doc.ascii);
                if (c.child < 0 || c.parent < 0)
                    continue;
            }
            else
                continue;
            // Numeric ends are not checked against byId, so a stored connection may name an id
            // that no object has.
            connections.push_back(c);
        }
    }
    return true;
}

} // namespace fbx
} // namespace zarn
