// zarn-scene: a tree of nodes with the meshes and materials they share.
//
// Loaders add nodes under the current parent and step in and out of it, so
// a file's hierarchy is rebuilt in one pass. Drawing pushes each node's
// transform on the OpenGL matrix stack; lookups walk the tree (nodes by
// name or by their number in drawing order) or the flat lists (meshes,
// materials, lights), and GLM gives a node's matrix and position without
// touching OpenGL. A debug listing prints the tree with a bitmap font. The
// scene frees its nodes, their lights and the listed meshes, materials and
// lights; the textures belong to whoever loaded them. Depends on the scene
// records, zarn-font, GLM and OpenGL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "zarn-light.h"
#include "zarn-material.h"
#include "zarn-mesh.h"
#include "zarn-node.h"
#include "zarn-types.h"

namespace zarn
{

class Image;
class Font;

class Scene
{
public:
    std::vector<Light*> lights;

    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void SetActiveParentNode(Node* node);
    // With no active parent the node becomes the root, renamed "ROOT". A
    // root it replaces goes back to the caller, who then owns it.
    void PushChildNode(Node* node);
    void AddMaterial(Material* material);
    void AddMesh(Mesh* mesh);
    void AddLight(Light* light);
    void SetMaterialTexture(const std::string& name, Image* image);

    Node* GetRootNode();
    Node* GetNode(const std::string& name);
    Node* GetNodeByIndex(short index);
    Mesh* GetMesh(const std::string& name);
    Mesh* GetMeshByUniqueId(uint32_t id);
    Material* GetMaterial(const std::string& name);
    Light* GetLight(const std::string& name);

    // Translations and rotations only: scales are left out, unlike Draw.
    glm::mat4 GetModelMatrix(Node* node);
    vec3 GetWorldPosition(Node* node);

    void Draw();
    void DrawNode(Node* node);
    // Lists the tree as indented lines, one per node. Flags with the value 4
    // set (bit 2) add each node's position on a line under its name.
    void DebugDraw(Font* font, short x, short y, u32 flags);

private:
    Node* rootNode;
    Node* parent;
    std::vector<Material*> materials;
    std::vector<Mesh*> meshes;

    Node* FindNode(Node* from, const std::string& name);
    Node* FindNodeByIndex(Node* from, short index, short& counter);
    bool CalculateModelMatrix(Node* node, Node* target, glm::mat4& matrix);
    bool CalculateWorldPosition(Node* node, Node* target, glm::mat4& matrix, vec3& out);
    void DrawSubtree(Node* node, int freeStackSlots);
    void DebugDrawNode(Node* node, Font* font, short x, short& y, short depth, short& index, u32 flags);
};

} // namespace zarn
