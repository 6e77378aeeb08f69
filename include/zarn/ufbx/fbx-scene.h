// The loaded scene's storage and its construction from a parsed document:
// nodes with the synthetic root, meshes, materials, lights, cameras, bones,
// the hierarchy from the connections (cycles rejected), names without their
// class, and the conversion on the root. Everything the scene points to is
// owned here, so one delete frees it all.
// Depends on fbx-document.h, fbx-mesh.h and ufbx.h.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "fbx-document.h"
#include "fbx-mesh.h"
#include "ufbx.h"

namespace zarn
{
namespace fbx
{

struct SceneStorage : ufbx_scene
{
    std::vector<ufbx_node> nodeStore;
    std::vector<ufbx_mesh> meshStore;
    std::vector<ufbx_material> materialStore;
    std::vector<ufbx_light> lightStore;
    std::vector<ufbx_camera> cameraStore;
    std::vector<ufbx_bone> boneStore;
    std::vector<MeshData> meshData;

    std::vector<ufbx_node*> nodeList;
    std::vector<ufbx_node*> childLists;
    std::vector<ufbx_mesh*> meshList;
    std::vector<ufbx_material*> materialList;
    std::vector<ufbx_material*> nodeMaterialLists;
    std::vector<ufbx_light*> lightList;
    std::vector<ufbx_camera*> cameraList;
    std::vector<ufbx_bone*> boneList;
    std::deque<std::string> strings;

    SceneStorage() : ufbx_scene() {}
    SceneStorage(const SceneStorage&) = delete;
    SceneStorage& operator=(const SceneStorage&) = delete;
};

// Builds the scene; null with the reason in `error` on failure.
SceneStorage* BuildScene(const Document& doc, const ufbx_load_opts& opts, LoadError& error);

} // namespace fbx
} // namespace zarn
