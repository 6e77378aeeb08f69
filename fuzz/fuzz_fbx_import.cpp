// FBX bytes through the loading layer and the importer together: any file
// must import or be refused, and a scene that imports must draw, list
// itself and answer its queries without fault.
#include <GL/gl.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_context.h"
#include "zarn-debugfont.h"
#include "zarn-fbx.h"
#include "zarn-scene.h"

static zarn::Font* debugFont = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zarn_fuzz::QuietStdout();
    zarn_fuzz::MakeGLContext();
    // The draw calls are what is under test, not the software rasteriser:
    // a small viewport keeps the pixels filled per input few.
    glViewport(0, 0, 16, 16);
    debugFont = zarn::LoadDebugFont();
    if (debugFont == nullptr)
        abort();
    return 0;
}

namespace
{

void CollectNodes(zarn::Node* node, std::vector<zarn::Node*>& out)
{
    if (node == nullptr)
        return;
    out.push_back(node);
    for (zarn::Node* child : node->children)
        CollectNodes(child, out);
}

void Query(zarn::Scene& scene)
{
    std::vector<zarn::Node*> nodes;
    CollectNodes(scene.GetRootNode(), nodes);
    volatile float sink = 0.0f;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        zarn::Node* n = nodes[i];
        if (scene.GetNodeByIndex((short)i) != n && i < 32767)
            __builtin_trap();
        (void)scene.GetNode(n->name);
        sink = sink + scene.GetWorldPosition(n).x + scene.GetModelMatrix(n)[3][1];
        if (n->mesh != nullptr)
            (void)scene.GetMesh(n->mesh->name);
        if (n->material != nullptr)
            (void)scene.GetMaterial(n->material->name);
        if (n->light != nullptr)
            (void)scene.GetLight(n->light->name);
    }
    (void)scene.GetNodeByIndex(-1);
    (void)scene.GetNodeByIndex((short)nodes.size());
    (void)scene.GetNode("no such node");
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = zarn_fuzz::ScratchPath(".fbx");
    if (!zarn_fuzz::WriteScratch(path, data, size))
        return 0;
    zarn::FBXFile importer;
    zarn::Scene* scene = importer.LoadFile(path, (size % 2) != 0);
    if (scene == nullptr)
        return 0;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -5.0f);
    scene->Draw();
    zarn::InitOrthoProjection();
    scene->DebugDraw(debugFont, 10, 470, 16);
    Query(*scene);
    delete scene;
    importer.DeleteData();
    return 0;
}
