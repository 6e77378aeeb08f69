// zarn-node: one element of a scene tree.
//
// A node places its optional mesh, material and light with its transform
// and lists its children in drawing order. The mesh and material are
// shared and belong to the scene; the light and the children are freed by
// the scene that holds the node. Depends on the other scene records.
#pragma once

#include <string>
#include <vector>

#include "zarn-light.h"
#include "zarn-material.h"
#include "zarn-mesh.h"
#include "zarn-transform.h"

namespace zarn
{

class Node
{
public:
    Transform transform;
    Mesh* mesh;
    Material* material;
    Light* light;
    std::string name;
    std::vector<Node*> children;

    Node();
    Node(std::string name, Mesh* mesh, Material* material);
};

} // namespace zarn
