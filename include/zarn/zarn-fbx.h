// zarn-fbx: the FBX importer, building a Scene from what the loading layer
// (include/zarn/ufbx) reads out of a file.
//
// Each loading-layer node becomes a Node with its translation and Euler
// angles; triangles are fanned out of every face into a Mesh whose corners
// each get their own vertex (16-bit indices, so a mesh too big for them is
// cut into parts hung on extra child nodes); materials are shared by name
// and lights carry their colour, type and falloff. The layer is asked for
// right-handed Y-up metres, but it puts that conversion on the root node's
// rotation and scale only, which the importer does not copy: nodes and
// vertices keep the file's own axes and unit (a Z-up file in centimetres
// stays Z-up in centimetres). A log of what was read goes to stdout.
// Depends on the scene records, zarn-scene, zarn-assert and the loading
// layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct ufbx_scene;
struct ufbx_node;
struct ufbx_mesh;
struct ufbx_light;

namespace zarn
{

class Scene;
class Mesh;
class Light;

class FBXFile
{
public:
    FBXFile();
    ~FBXFile();
    FBXFile(const FBXFile&) = delete;
    FBXFile& operator=(const FBXFile&) = delete;

    // A new scene the caller owns, or null when the file does not load.
    // The parsed file is kept until DeleteData or the next LoadFile.
    Scene* LoadFile(std::string path, bool debugPrint);
    void DeleteData();

private:
    ufbx_scene* scene;
    bool debugPrint;
    // The second and later parts of each split mesh, by source identity,
    // so every node instancing it gets all of them.
    std::unordered_map<uint32_t, std::vector<Mesh*>> extraMeshParts;

    bool LoadNode(Scene* scene, ufbx_node* node, short depth);
    // Returns the first part; parts beyond the first go to extraParts.
    Mesh* LoadMesh(ufbx_mesh* mesh, std::vector<Mesh*>& extraParts);
    Mesh* AllocateMesh(ufbx_mesh* mesh, size_t triangles);
    Light* LoadLight(ufbx_light* light);
};

} // namespace zarn
