// zarn-fbx: turns an FBX file into a Scene.
//
// The FBX loading layer (include/zarn/ufbx) parses the file and converts it
// to right-handed Y-up axes in metres; this importer copies its node tree,
// meshes (one vertex slot per emitted face corner, 16-bit indices),
// materials by name and lights into scene records and logs what it reads.
// Meshes that need more than 65536 vertex slots are split into several
// meshes on extra child nodes. Depends on the scene records, zarn-scene,
// zarn-assert and the loading layer.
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
