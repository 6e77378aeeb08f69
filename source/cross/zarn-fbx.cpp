// FBX import: walks the loading layer's node tree depth first and creates a
// scene Node for each, with fanned-out triangle meshes, materials found or
// made by name and lights; prints what it reads. Positions stay in the
// file's axes and unit (see zarn-fbx.h). Depends on the scene records,
// zarn-scene, zarn-assert and the loading layer in include/zarn/ufbx.
#include "zarn-fbx.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ufbx/ufbx.h"
#include "zarn-assert.h"
#include "zarn-light.h"
#include "zarn-material.h"
#include "zarn-mesh.h"
#include "zarn-node.h"
#include "zarn-scene.h"

namespace zarn
{

namespace
{

// Report sites whose line numbers are part of the interface.
const int kLoadFailedLine = 18;
const int kNullNodeLine = 47;
const int kNullSceneLine = 48;

// A file can chain nodes as deep as its size allows; every walk over the
// tree recurses, so subtrees below this depth are left out.
const short kMaxNodeDepth = 1000;

void Indent(short depth)
{
    for (short i = 0; i < depth; ++i)
        printf("\t");
}

const char* Text(const ufbx_string& s)
{
    return s.data != nullptr ? s.data : "";
}

// A run of fan triangles (corner 0, k + 1, k + 2) of one face, for k from
// firstTriangle on. It takes triangles + 2 vertex slots: corner 0 and the
// rim corners it spans. A whole face is the run from triangle 0.
struct FanRun
{
    size_t face;
    uint32_t firstTriangle;
    uint32_t triangles;
};

// Consecutive runs that together fit in one mesh's 16-bit index range.
struct MeshPart
{
    size_t firstRun = 0;
    size_t runCount = 0;
    size_t triangles = 0;
};

struct MeshPlan
{
    std::vector<FanRun> runs;
    std::vector<MeshPart> parts;
};

bool FaceIsUsable(const ufbx_mesh* mesh, const ufbx_face& face)
{
    return face.num_indices >= 3 && (uint64_t)face.index_begin + face.num_indices <= mesh->num_indices;
}

// Faces of fewer than three corners (points, edges) draw nothing and are
// left out. A face goes whole into the current part when its corners fit,
// else whole into a new part; only a face larger than a part on its own is
// cut into fan runs across parts.
MeshPlan PlanMeshParts(const ufbx_mesh* mesh)
{
    const size_t limit = Mesh::MaxVertexSlots;
    MeshPlan plan;
    plan.parts.emplace_back();
    size_t slots = 0;
    auto startPart = [&]() {
        MeshPart next;
        next.firstRun = plan.runs.size();
        plan.parts.push_back(next);
        slots = 0;
    };
    auto addRun = [&](size_t face, uint32_t first, uint32_t count) {
        plan.runs.push_back(FanRun{face, first, count});
        plan.parts.back().runCount++;
        plan.parts.back().triangles += count;
        slots += (size_t)count + 2;
    };
    for (size_t f = 0; f < mesh->faces.count; ++f)
    {
        const ufbx_face& face = mesh->faces.data[f];
        if (!FaceIsUsable(mesh, face))
            continue;
        size_t corners = face.num_indices;
        if (corners <= limit)
        {
            if (slots + corners > limit)
                startPart();
            addRun(f, 0, (uint32_t)(corners - 2));
            continue;
        }
        uint32_t done = 0;
        uint32_t total = (uint32_t)(corners - 2);
        while (done < total)
        {
            if (limit - slots < 3)
                startPart();
            uint32_t count = (uint32_t)std::min<size_t>(total - done, limit - slots - 2);
            addRun(f, done, count);
            done += count;
        }
    }
    return plan;
}

// The value of one corner, or nothing when the layer's tables do not cover it.
template <typename Attribute, typename Value>
bool ReadCorner(const Attribute& attribute, size_t corner, Value& out)
{
    if (!attribute.exists || corner >= attribute.indices.count)
        return false;
    uint32_t index = attribute.indices.data[corner];
    if (index >= attribute.values.count)
        return false;
    out = attribute.values.data[index];
    return true;
}

// Copies one face corner into one vertex slot; texture v is flipped
// because pictures keep their top row first.
void PushVertex(ufbx_mesh* mesh, Mesh* target, unsigned int corner, size_t slot)
{
    ufbx_vec3 position;
    if (ReadCorner(mesh->vertex_position, corner, position))
    {
        target->positions[slot * 3] = (float)position.x;
        target->positions[slot * 3 + 1] = (float)position.y;
        target->positions[slot * 3 + 2] = (float)position.z;
    }
    ufbx_vec3 normal;
    if (target->normals != nullptr && ReadCorner(mesh->vertex_normal, corner, normal))
    {
        target->normals[slot * 3] = (float)normal.x;
        target->normals[slot * 3 + 1] = (float)normal.y;
        target->normals[slot * 3 + 2] = (float)normal.z;
    }
    ufbx_vec2 uv;
    if (target->uvs != nullptr && ReadCorner(mesh->vertex_uv, corner, uv))
    {
        target->uvs[slot * 2] = (float)uv.x;
        target->uvs[slot * 2 + 1] = 1.0f - (float)uv.y;
    }
}

// Writes the runs of one part: a triangle gives 0, 1, 2 and a quad
// 0, 1, 2, 0, 2, 3 relative to its first slot, keeping the face's winding.
void FillMeshPart(ufbx_mesh* source, Mesh* target, const MeshPlan& plan, const MeshPart& part)
{
    size_t slot = 0;
    size_t p = 0;
    for (size_t r = part.firstRun; r < part.firstRun + part.runCount; ++r)
    {
        const FanRun& run = plan.runs[r];
        uint32_t begin = source->faces.data[run.face].index_begin;
        size_t first = slot;
        PushVertex(source, target, begin, slot++);
        for (uint32_t k = 0; k <= run.triangles; ++k)
            PushVertex(source, target, begin + run.firstTriangle + 1 + k, slot++);
        for (uint32_t k = 0; k < run.triangles; ++k)
        {
            target->indices[p++] = (GLushort)first;
            target->indices[p++] = (GLushort)(first + 1 + k);
            target->indices[p++] = (GLushort)(first + 2 + k);
        }
    }
    target->indexCount = (GLsizei)p;
}

const char* LightTypeWord(int type)
{
    switch (type)
    {
    case UFBX_LIGHT_POINT:
        return "point";
    case UFBX_LIGHT_DIRECTIONAL:
        return "directional";
    case UFBX_LIGHT_SPOT:
        return "spot";
    case UFBX_LIGHT_AREA:
        return "area";
    case UFBX_LIGHT_VOLUME:
        return "volumetric";
    default:
        return "";
    }
}

} // namespace

FBXFile::FBXFile() : scene(nullptr), debugPrint(false)
{
}

FBXFile::~FBXFile()
{
    DeleteData();
}

Scene* FBXFile::LoadFile(std::string path, bool debugPrint)
{
    this->debugPrint = debugPrint;
    ufbx_load_opts opts = {};
    opts.target_axes = ufbx_axes_right_handed_y_up;
    opts.target_unit_meters = 1.0;

    printf("Reading fbx file %s\n", path.c_str());

    // The earlier file is no longer reachable once replaced.
    DeleteData();
    extraMeshParts.clear();
    ufbx_error error = {};
    scene = ufbx_load_file(path.c_str(), &opts, &error);
    if (scene == nullptr)
    {
        ZARN_ASSERTF_AT(kLoadFailedLine, false, "Cannot load fbx: %s\n", Text(error.description));
        return nullptr;
    }

    Scene* result = new Scene();
    result->SetActiveParentNode(nullptr);
    LoadNode(result, scene->root_node, 0);
    extraMeshParts.clear();
    return result;
}

void FBXFile::DeleteData()
{
    if (scene == nullptr)
        return;
    ufbx_free_scene(scene);
    scene = nullptr;
}

bool FBXFile::LoadNode(Scene* target, ufbx_node* node, short depth)
{
    if (node == nullptr)
    {
        ZARN_ASSERT_AT(kNullNodeLine, false, "Tried to load null node");
        return false;
    }
    if (target == nullptr)
    {
        ZARN_ASSERT_AT(kNullSceneLine, false, "No scene to load nodes to");
        return false;
    }

    const ufbx_vec3& t = node->local_transform.translation;
    const ufbx_vec3& r = node->euler_rotation;
    if (debugPrint)
    {
        Indent(depth);
        printf("Node: %s\n", Text(node->name));
        Indent(depth);
        printf("Transform:");
        printf("position: (%.2f, %.2f, %.2f)", t.x, t.y, t.z);
        printf("rotation: (%.2f, %.2f, %.2f)", r.x, r.y, r.z);
        printf("\n");
    }

    // Scale and rotation order are not read: imported nodes keep scale 1
    // and rotate X, then Y, then Z like every scene node.
    Node* result = new Node(Text(node->name), nullptr, nullptr);
    result->transform.position = vec3((float)t.x, (float)t.y, (float)t.z);
    result->transform.rotationDegrees = vec3((float)r.x, (float)r.y, (float)r.z);

    std::vector<Mesh*> extraParts;
    Indent(depth);
    if (node->mesh != nullptr)
    {
        ufbx_mesh* mesh = node->mesh;
        if (debugPrint)
        {
            printf("Mesh %s (%u) with %zu faces", Text(mesh->name), mesh->element_id, mesh->num_faces);
            if (mesh->vertex_normal.exists)
                printf(", %zu normals", mesh->vertex_normal.values.count);
            if (mesh->vertex_uv.exists)
                printf(",%zu uvs", mesh->vertex_uv.values.count);
            printf("\n");
        }
        Mesh* converted = target->GetMeshByUniqueId(mesh->element_id);
        if (converted == nullptr)
        {
            converted = LoadMesh(mesh, extraParts);
            converted->name = Text(mesh->name);
            converted->uniqueId = mesh->element_id;
            target->AddMesh(converted);
            for (Mesh* part : extraParts)
            {
                part->name = converted->name;
                part->uniqueId = converted->uniqueId;
                target->AddMesh(part);
            }
            if (!extraParts.empty())
                extraMeshParts[mesh->element_id] = extraParts;
        }
        else
        {
            auto found = extraMeshParts.find(mesh->element_id);
            if (found != extraMeshParts.end())
                extraParts = found->second;
        }
        result->mesh = converted;

        for (size_t m = 0; m < node->materials.count; ++m)
        {
            ufbx_material* material = node->materials.data[m];
            if (material == nullptr)
                continue;
            if (debugPrint)
            {
                Indent(depth);
                printf("Material: %s\n", Text(material->name));
            }
            Material* found = target->GetMaterial(Text(material->name));
            if (found == nullptr)
            {
                found = new Material();
                found->name = Text(material->name);
                target->AddMaterial(found);
            }
            result->material = found;
        }
    }
    else if (node->light != nullptr)
    {
        ufbx_light* light = node->light;
        printf("\tLight %s, color: (%.2f, %.2f, %.2f) intensity: %.2f type: ", Text(light->name), light->color.x,
               light->color.y, light->color.z, light->intensity);
        printf("%s", LightTypeWord(light->type));
        result->light = LoadLight(light);
        printf("\n");
    }
    else if (node->camera != nullptr)
    {
        printf("\tCamera %s\n", Text(node->camera->name));
    }
    else if (node->bone != nullptr)
    {
        printf("\tBone %s, radius: %.2f relative length: %.2f\n", Text(node->bone->name), node->bone->radius,
               node->bone->relative_length);
    }

    target->PushChildNode(result);

    if (node->children.count > 0)
    {
        if (debugPrint)
        {
            Indent(depth);
            printf("%zu children\n", node->children.count);
        }
        if (depth >= kMaxNodeDepth)
        {
            printf("Skipped the children of %s: nodes nested more than %d deep\n", Text(node->name),
                   (int)kMaxNodeDepth);
        }
        for (size_t c = 0; c < node->children.count && depth < kMaxNodeDepth; ++c)
        {
            target->SetActiveParentNode(result);
            LoadNode(target, node->children.data[c], (short)(depth + 1));
        }
    }

    // The parts of a split mesh ride on extra children with the node's
    // placement and material, so the whole model shows.
    for (size_t k = 0; k < extraParts.size(); ++k)
    {
        Node* partNode = new Node(result->name + "_part" + std::to_string(k + 1), extraParts[k], result->material);
        result->children.push_back(partNode);
    }
    return true;
}

Mesh* FBXFile::LoadMesh(ufbx_mesh* mesh, std::vector<Mesh*>& extraParts)
{
    MeshPlan plan = PlanMeshParts(mesh);
    Mesh* first = nullptr;
    for (const MeshPart& part : plan.parts)
    {
        Mesh* converted = AllocateMesh(mesh, part.triangles);
        FillMeshPart(mesh, converted, plan, part);
        if (debugPrint)
            printf("Loaded mesh\n");
        if (first == nullptr)
            first = converted;
        else
            extraParts.push_back(converted);
    }
    return first;
}

// Sized from the triangle count: three slots and three indices each, which
// covers quads (four slots for two triangles) and fanned larger faces too.
Mesh* FBXFile::AllocateMesh(ufbx_mesh* mesh, size_t triangles)
{
    if (debugPrint)
        printf("Mesh has %d triangles\n", (int)triangles);
    size_t count = triangles * 3;
    Mesh* result = new Mesh();
    result->indexCount = (GLsizei)count;
    result->vertexCount = (uint32_t)count;
    result->indices = new GLushort[count]();
    result->positions = new float[count * 3]();
    size_t bytes = count * (sizeof(GLushort) + 3 * sizeof(float));
    if (mesh->vertex_normal.exists)
    {
        result->normals = new float[count * 3]();
        bytes += count * 3 * sizeof(float);
    }
    if (mesh->vertex_uv.exists)
    {
        result->uvs = new float[count * 2]();
        bytes += count * 2 * sizeof(float);
    }
    if (debugPrint)
        printf("Allocated %d bytes for the mesh\n", (int)bytes);
    return result;
}

Light* FBXFile::LoadLight(ufbx_light* light)
{
    Light* result = new Light();
    result->color = vec3((float)light->color.x, (float)light->color.y, (float)light->color.z);
    result->intensity = (float)light->intensity;
    result->name = Text(light->name);
    result->spotHalfAngle = 180.0f;
    result->type = Point;
    switch (light->type)
    {
    case UFBX_LIGHT_DIRECTIONAL:
        result->type = Directional;
        break;
    case UFBX_LIGHT_SPOT:
        result->type = Spot;
        result->spotHalfAngle = (float)light->outer_angle;
        break;
    case UFBX_LIGHT_AREA:
        printf("Area lights not supported\n");
        break;
    case UFBX_LIGHT_VOLUME:
        printf("Volumetric lights not supported\n");
        break;
    default:
        break;
    }
    result->constantAttenuation = 1.0f;
    result->LinearAttenuation = 0.0f;
    result->QuadraticAttenuation = 0.0f;
    switch (light->decay)
    {
    case UFBX_LIGHT_DECAY_LINEAR:
        result->constantAttenuation = 0.0f;
        result->LinearAttenuation = 1.0f;
        break;
    case UFBX_LIGHT_DECAY_QUADRATIC:
    case UFBX_LIGHT_DECAY_CUBIC:
        result->constantAttenuation = 0.0f;
        result->QuadraticAttenuation = 1.0f;
        break;
    default:
        break;
    }
    return result;
}

} // namespace zarn
