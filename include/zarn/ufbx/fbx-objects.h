// The FBX object graph: the records under "Objects" with their ids, class,
// name and sub-type in definition order, and the "Connections" between them.
// 6.x files name objects instead of numbering them; those names become ids.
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

struct Object
{
    int64_t id = 0;
    std::string_view kind;     // record name: "Model", "Geometry", "NodeAttribute", ...
    std::string_view name;     // stored name, class part still attached
    std::string_view subType;  // "Mesh", "Light", "LimbNode", ...
    const Record* record = nullptr;
};

struct Connection
{
    int64_t child = 0;
    int64_t parent = 0;
    bool toProperty = false;
};

// The id every file gives its scene root.
constexpr int64_t kRootId = 0;

struct ObjectGraph
{
    std::vector<Object> objects;  // definition order
    std::unordered_map<int64_t, uint32_t> byId;
    std::vector<Connection> connections;  // file order

    bool Build(const Document& doc, LoadError& error);
    const Object* Find(int64_t id) const;
};

// The object's name without its class ("Model::Cube" or "Cube\0\1Model" -> "Cube").
std::string_view StripClass(std::string_view name, bool ascii);

} // namespace fbx
} // namespace zarn
