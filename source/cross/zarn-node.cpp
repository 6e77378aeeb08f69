// Node: the two ways to make one.
#include "zarn-node.h"

#include <utility>

namespace zarn
{

Node::Node() : mesh(nullptr), material(nullptr), light(nullptr)
{
}

Node::Node(std::string name, Mesh* mesh, Material* material)
    : mesh(mesh), material(material), light(nullptr), name(std::move(name))
{
}

} // namespace zarn
