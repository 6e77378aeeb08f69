// zarn-node: a single entry in a scene's tree.
//
// A Node has a transform, may point at a mesh, a material and a light, and
// keeps its children in the order they are drawn. Meshes and materials are
// shared through the scene, which frees them; the light and the child nodes
// are freed with the scene too. Uses the other scene records.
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
