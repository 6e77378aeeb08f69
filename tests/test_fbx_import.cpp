// The FBX importer on files from real exporters: every scene it builds is
// checked against the loading layer's own reading of the same file (tree,
// names, transforms, triangles corner by corner, materials, lights), then
// against known facts of particular files, its exact log and its failure
// reports (in a child process, since the prompt reads standard input). The
// pixels a loaded model draws are in test_fbx_import_draw.cpp.
#include <GL/gl.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fbx_import_helpers.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "ufbx/ufbx.h"
#include "zarn-fbx.h"
#include "zarn-image.h"
#include "zarn-png.h"
#include "zarn-scene.h"

using namespace zarn;

namespace
{

// Reads the file straight through ufbx as the reference the importer is judged by, so these
// options must give the same space as the importer's or every transform comparison shifts. Returns
// null when the file cannot be read, with no reason since the error argument is null. The caller
// owns the scene and must release it with ufbx_free_scene.
ufbx_scene* LoadLayer(const std::string& path)
{
    // ufbx takes zeroed fields as its defaults, so the braces matter: an uninitialised struct
    // would carry random options.
    ufbx_load_opts opts = {};
    opts.target_axes = ufbx_axes_right_handed_y_up;
    opts.target_unit_meters = 1.0;
    return ufbx_load_file(path.c_str(), &opts, nullptr);
}

// A folder that cannot be opened gives an empty list, which the calling test turns into a failure
// through its minimum count. Files starting with "broken_" are left out because they must fail to
// load, and FailedLoadReportsAndReturnsNull handles them.
std::vector<std::string> LoadableFixtures()
{
    std::vector<std::string> names;
    std::string folder = zarn_test::FixturePath("fbx");
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir))
    {
        std::string name = entry->d_name;
        // The size test comes first so that size() - 4 cannot wrap on a short name. rfind with
        // position 0 matches at the start alone, so "broken_" later in a name does not exclude the
        // file.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".fbx") == 0 && name.rfind("broken_", 0) != 0)
            names.push_back(name);
    }
    closedir(dir);
    // readdir gives no particular order; sorting keeps the order of the comparisons and their
    // failures the same between machines.
    std::sort(names.begin(), names.end());
    return names;
}

// The tolerance is relative above magnitude 1 and absolute below it: an expected 300 may be off by
// 0.003, an expected 0.2 by 0.00001. The slack covers the narrowing from ufbx's doubles to floats.
// A NaN on either side makes the comparison false and so fails.
bool Near(double expected, float actual)
{
    return std::fabs(expected - (double)actual) <= 1e-5 * std::max(1.0, std::fabs(expected));
}

// A macro rather than a function so that gtest reports the caller's line. The vector is evaluated
// once into got_, but the three expected values are evaluated again for the message, so they must
// have no side effects.
#define EXPECT_VEC3(ex, ey, ez, v)                                                                             \
    do                                                                                                         \
    {                                                                                                          \
        const vec3 got_ = (v);                                                                                 \
        EXPECT_TRUE(Near((ex), got_.x) && Near((ey), got_.y) && Near((ez), got_.z))                            \
            << "expected (" << (ex) << ", " << (ey) << ", " << (ez) << ") got (" << got_.x << ", " << got_.y   \
            << ", " << got_.z << ")";                                                                          \
    } while (0)

// The meshes drawn for a node: its own and those of the part children that
// follow the file's children.
std::vector<Mesh*> MeshParts(const Node* node, size_t fileChildren)
{
    // Entry 0 is the node's own mesh, possibly null, and entry k is the mesh of
    // children[fileChildren + k - 1]. With no children beyond the file's own the list has just
    // that first entry.
    std::vector<Mesh*> parts{node->mesh};
    for (size_t c = fileChildren; c < node->children.size(); ++c)
        parts.push_back(node->children[c]->mesh);
    return parts;
}

// What the node should draw: the faces' fan triangles (corner 0, k, k + 1),
// in face order, faces of under three corners left out.
void CheckTriangles(const ufbx_mesh* source, const std::vector<Mesh*>& parts, const std::string& where)
{
    // Holds corner numbers of the source mesh, three per triangle, not vertex numbers: two faces
    // meeting at a vertex have different corners there, which may carry different normals and uvs.
    std::vector<uint32_t> expected;
    for (size_t f = 0; f < source->faces.count; ++f)
    {
        const ufbx_face& face = source->faces.data[f];
        // A pentagon runs k = 1, 2, 3 and gives (0,1,2), (0,2,3), (0,3,4). Writing k + 1 <
        // num_indices instead of k < num_indices - 1 keeps a face of zero corners from wrapping
        // the unsigned count.
        for (uint32_t k = 1; k + 1 < face.num_indices; ++k)
        {
            expected.push_back(face.index_begin);
            expected.push_back(face.index_begin + k);
            expected.push_back(face.index_begin + k + 1);
        }
    }
    // Checks the fan built here against ufbx's own triangle total before it is used as the
    // reference.
    ASSERT_EQ(source->num_triangles * 3, expected.size()) << where;

    // Runs on across the parts without resetting, so a mesh split in two must continue in its
    // second part exactly where the first one stopped.
    size_t at = 0;
    int mismatches = 0;
    for (const Mesh* mesh : parts)
    {
        ASSERT_NE(nullptr, mesh) << where;
        EXPECT_EQ(source->element_id, mesh->uniqueId) << where;
        EXPECT_EQ(0, mesh->indexCount % 3) << where;
        // The arrays are sized by the index count, an upper bound on the slots used: a quad fills
        // four slots but counts six, so the tail of the arrays can go unreferenced.
        EXPECT_EQ((uint32_t)mesh->indexCount, mesh->vertexCount) << where << ": arrays sized by the triangles";
        EXPECT_EQ(source->vertex_normal.exists, mesh->normals != nullptr) << where;
        EXPECT_EQ(source->vertex_uv.exists, mesh->uvs != nullptr) << where;
        // Stops after five bad corners to keep the report readable. The closing count may then
        // fail as well, merely because the walk was cut short.
        for (GLsizei i = 0; i < mesh->indexCount && mismatches < 5; ++i, ++at)
        {
            GLushort slot = mesh->indices[i];
            // Fatal because slot indexes the position, normal and uv arrays just below; the next
            // assertion does the same for expected[at].
            ASSERT_LT(slot, mesh->vertexCount) << where;
            ASSERT_LT(at, expected.size()) << where << ": more triangles than the faces make";
            uint32_t corner = expected[at];
            // Indexing a ufbx vertex attribute by corner goes through its own index list, so
            // positions, normals and uvs may each share values differently and still be read for
            // the same corner.
            ufbx_vec3 p = source->vertex_position[corner];
            bool same = Near(p.x, mesh->positions[slot * 3]) && Near(p.y, mesh->positions[slot * 3 + 1]) &&
                        Near(p.z, mesh->positions[slot * 3 + 2]);
            if (mesh->normals != nullptr)
            {
                ufbx_vec3 n = source->vertex_normal[corner];
                same = same && Near(n.x, mesh->normals[slot * 3]) && Near(n.y, mesh->normals[slot * 3 + 1]) &&
                       Near(n.z, mesh->normals[slot * 3 + 2]);
            }
            if (mesh->uvs != nullptr)
            {
                ufbx_vec2 uv = source->vertex_uv[corner];
                // The importer flips v, so a source v of 0.25 must arrive as 0.75, while u is
                // unchanged.
                same = same && Near(uv.x, mesh->uvs[slot * 2]) && Near(1.0 - uv.y, mesh->uvs[slot * 2 + 1]);
            }
            if (!same)
            {
                ADD_FAILURE() << where << ": index position " << at << " (corner " << corner
                              << ") does not hold the corner's values";
                mismatches++;
            }
        }
    }
    // The loop catches surplus triangles; this catches the opposite case, such as a lost last
    // part.
    EXPECT_EQ(expected.size(), at) << where << ": triangles missing";
}

// Compares a light with the importer's mapping of it: types other than directional and spot, area
// lights among them, count as Point, and the file's decay mode becomes one of three attenuation
// coefficients.
void CheckLight(const ufbx_light* source, const Light* light, const std::string& where)
{
    ASSERT_NE(nullptr, light) << where;
    EXPECT_EQ(source->name.data, light->name) << where;
    EXPECT_VEC3(source->color.x, source->color.y, source->color.z, light->color);
    EXPECT_TRUE(Near(source->intensity, light->intensity)) << where;
    LightType type = source->type == UFBX_LIGHT_DIRECTIONAL ? Directional
                     : source->type == UFBX_LIGHT_SPOT      ? Spot
                                                             : Point;
    EXPECT_EQ(type, light->type) << where;
    // 180 is OpenGL's spot cutoff for a light without a cone, expected here for whatever is not a
    // spot. For spots the file's outer angle is taken as the half angle unchanged.
    EXPECT_TRUE(Near(type == Spot ? source->outer_angle : 180.0, light->spotHalfAngle)) << where;
    // No decay keeps the constant term at 1. The other modes clear it and set one term instead;
    // cubic shares the quadratic term because there is no cubic coefficient. The values are
    // exactly 0 or 1, so they can be compared without a tolerance.
    float c = 1, l = 0, q = 0;
    if (source->decay == UFBX_LIGHT_DECAY_LINEAR)
        c = 0, l = 1;
    else if (source->decay == UFBX_LIGHT_DECAY_QUADRATIC || source->decay == UFBX_LIGHT_DECAY_CUBIC)
        c = 0, q = 1;
    EXPECT_EQ(c, light->constantAttenuation) << where;
    EXPECT_EQ(l, light->LinearAttenuation) << where;
    EXPECT_EQ(q, light->QuadraticAttenuation) << where;
}

// Records the pairing of file meshes and converted meshes during one walk of a tree. Both
// directions are needed: one shows a mesh converted twice, the other shows two file meshes merged
// into one. Use a fresh object for each file, since element ids are numbered within a file.
struct Comparison
{
    // The mesh met first for an element id; later nodes with that id must hold the same pointer.
    std::map<uint32_t, Mesh*> meshById;
    // The reverse lookup: a mesh found here when its id is new already belongs to another file
    // mesh.
    std::map<Mesh*, uint32_t> idByMesh;
};

// Walks both trees in step, pairing children by position, so the importer must keep the file's
// order. A fatal failure returns from the current node alone; the caller goes on with the next
// sibling.
void CompareNode(const ufbx_node* source, const Node* node, Comparison& seen, const std::string& where)
{
    ASSERT_NE(nullptr, node) << where;
    // Grows into a path such as "file.fbx/ROOT/Parent", which tells nodes of equal name apart in
    // the failure messages.
    std::string here = where + "/" + node->name;
    EXPECT_EQ(source->is_root ? std::string("ROOT") : std::string(source->name.data), node->name) << here;
    const ufbx_vec3& t = source->local_transform.translation;
    EXPECT_VEC3(t.x, t.y, t.z, node->transform.position);
    // Read from euler_rotation because ufbx's local_transform stores the rotation as a quaternion,
    // while the node keeps degrees per axis.
    EXPECT_VEC3(source->euler_rotation.x, source->euler_rotation.y, source->euler_rotation.z,
                node->transform.rotationDegrees);
    // Expected even where the file scales the node: the importer does not carry scale over.
    EXPECT_VEC3(1, 1, 1, node->transform.scale);

    size_t fileChildren = source->children.count;
    if (source->mesh != nullptr)
    {
        ASSERT_NE(nullptr, node->mesh) << here;
        std::vector<Mesh*> parts = MeshParts(node, fileChildren);
        for (size_t k = 1; k < parts.size(); ++k)
        {
            // Parts come after the file's children. With three of those, part 1 is children[3] and
            // part 2 is children[4].
            const Node* part = node->children[fileChildren + k - 1];
            EXPECT_EQ(node->name + "_part" + std::to_string(k), part->name) << here;
            EXPECT_EQ(node->material, part->material) << here;
            EXPECT_TRUE(part->children.empty()) << here;
            EXPECT_VEC3(0, 0, 0, part->transform.position);
            EXPECT_VEC3(0, 0, 0, part->transform.rotationDegrees);
        }
        // Nodes that instance one mesh share its element id. The triangles are compared at the
        // first such node; later ones need just the same pointer.
        uint32_t id = source->mesh->element_id;
        if (seen.meshById.count(id))
            EXPECT_EQ(seen.meshById[id], node->mesh) << here << ": an instanced mesh is converted once";
        else
        {
            EXPECT_EQ(0u, seen.idByMesh.count(node->mesh)) << here << ": two source meshes share one Mesh";
            seen.meshById[id] = node->mesh;
            seen.idByMesh[node->mesh] = id;
            CheckTriangles(source->mesh, parts, here);
        }
        // The node is expected to hold the last material that is not null: a list of A, null gives
        // A. An empty list, or one of nulls only, leaves the node without a material.
        const ufbx_material* last = nullptr;
        for (size_t m = 0; m < source->materials.count; ++m)
            last = source->materials.data[m] ? source->materials.data[m] : last;
        if (last == nullptr)
            EXPECT_EQ(nullptr, node->material) << here;
        else
        {
            ASSERT_NE(nullptr, node->material) << here;
            EXPECT_EQ(last->name.data, node->material->name) << here;
            EXPECT_EQ(nullptr, node->material->texture) << here;
        }
        // The mesh takes precedence: a node with one must carry no light.
        EXPECT_EQ(nullptr, node->light) << here;
        // Takes the part children off the total: five children with two parts leave three, the
        // file's count. If the node has fewer children than the file, MeshParts finds no parts and
        // the result comes out short, so the check fails.
        fileChildren = node->children.size() - (parts.size() - 1);
        EXPECT_EQ(source->children.count, fileChildren) << here;
    }
    else
    {
        EXPECT_EQ(nullptr, node->mesh) << here;
        EXPECT_EQ(nullptr, node->material) << here;
        if (source->light != nullptr)
            CheckLight(source->light, node->light, here);
        else
            EXPECT_EQ(nullptr, node->light) << here;
        // Fatal because the loop below indexes node->children by the source's count.
        ASSERT_EQ(source->children.count, node->children.size()) << here;
    }
    // Goes through the file's children alone; part children have no counterpart in the source and
    // were checked above.
    for (size_t c = 0; c < source->children.count; ++c)
        CompareNode(source->children.data[c], node->children[c], seen, here);
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

} // namespace

TEST(FbxImport, EveryFixtureMatchesTheLoadingLayer)
{
    std::vector<std::string> names = LoadableFixtures();
    // Without a minimum, a missing folder would give an empty list and the test would pass having
    // compared nothing.
    ASSERT_GE(names.size(), 25u) << "the FBX fixtures are missing";
    for (const std::string& name : names)
    {
        // Adds the file name to failures raised inside the helpers, including those of
        // EXPECT_VEC3, which do not name the node.
        SCOPED_TRACE(name);
        std::string path = zarn_test::FixturePath("fbx/" + name);
        ufbx_scene* layer = LoadLayer(path);
        ASSERT_NE(nullptr, layer) << "the loading layer cannot read " << name;
        Imported imported;
        Import(path, false, imported);
        ASSERT_NE(nullptr, imported.scene);
        // A position of 0 means the log begins with this line, not merely that it contains it.
        EXPECT_EQ(0u, imported.log.find("Reading fbx file " + path + "\n"));
        Comparison seen;
        CompareNode(layer->root_node, imported.scene->GetRootNode(), seen, name);
        // Freed after the comparison because CompareNode reads names and mesh data straight out of
        // the ufbx scene.
        ufbx_free_scene(layer);
    }
}

// Pins literal values from a known cube, so it does not lean on LoadLayer's reading as the
// comparison above does.
TEST(FbxImport, QuadCubeLayout)
{
    Imported cube;
    Import(zarn_test::FixturePath("fbx/maya7100_bin_cube.fbx"), false, cube);
    ASSERT_NE(nullptr, cube.scene);
    Node* root = cube.scene->GetRootNode();
    EXPECT_EQ("ROOT", root->name);
    ASSERT_EQ(1u, root->children.size());
    Node* node = root->children[0];
    EXPECT_EQ("pCube1", node->name);
    Mesh* mesh = node->mesh;
    ASSERT_NE(nullptr, mesh);
    // Six quads: twelve triangles, four slots and six indices per quad.
    EXPECT_EQ(36, mesh->indexCount);
    // Equal to the index count by the sizing rule, although six quads of four corners use just
    // slots 0 to 23.
    EXPECT_EQ(36u, mesh->vertexCount);
    const GLushort firstTwoQuads[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(firstTwoQuads[i], mesh->indices[i]) << i;
    // Quad q starts at index 6q and slot 4q. The sixth quad, q = 5, therefore covers indices 30 to
    // 35 and slots 20 to 23.
    EXPECT_EQ(20, mesh->indices[30]);
    EXPECT_EQ(23, mesh->indices[35]);
    EXPECT_VEC3(-0.5, -0.5, 0.5, mesh->GetPositionFromArray(0));
    EXPECT_VEC3(-0.5, 0.5, 0.5, mesh->GetPositionFromArray(3));
    EXPECT_VEC3(0, 0, 1, mesh->GetNormalFromArray(1));
    // Texture v is flipped: (0.375, 0) -> (0.375, 1), (0.625, 0.25) -> (0.625, 0.75).
    EXPECT_FLOAT_EQ(0.375f, mesh->uvs[0]);
    EXPECT_FLOAT_EQ(1.0f, mesh->uvs[1]);
    // Two floats per slot, so entries 4 and 5 belong to slot 2, the third corner.
    EXPECT_FLOAT_EQ(0.625f, mesh->uvs[4]);
    EXPECT_FLOAT_EQ(0.75f, mesh->uvs[5]);
    ASSERT_NE(nullptr, node->material);
    EXPECT_EQ("lambert1", node->material->name);
    EXPECT_EQ(node->material, cube.scene->GetMaterial("lambert1"));
}

TEST(FbxImport, FacesOfEveryCornerCount)
{
    Imported big;
    Import(zarn_test::FixturePath("fbx/blender34_bigmesh.fbx"), false, big);
    ASSERT_NE(nullptr, big.scene);

    // A quad, a triangle, a pentagon fanned from its first corner, and a
    // degenerate quad (a loose edge as Blender 3.4 writes it).
    Node* mixed = big.scene->GetNode("Mixed");
    ASSERT_NE(nullptr, mixed);
    ASSERT_NE(nullptr, mixed->mesh);
    // The quad takes slots 0-3, the triangle 4-6, the pentagon 7-11 and the degenerate quad 12-15.
    // That makes 6 + 3 + 9 + 6 = 24 indices over 16 slots.
    const std::vector<GLushort> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 8, 9,
                                            7, 9, 10, 7, 10, 11, 12, 13, 14, 12, 14, 15};
    // Fatal because the next comparison reads expected.size() entries from the raw index array.
    ASSERT_EQ((GLsizei)expected.size(), mixed->mesh->indexCount);
    EXPECT_EQ(expected, std::vector<GLushort>(mixed->mesh->indices, mixed->mesh->indices + expected.size()));
    EXPECT_VEC3(1, 0, 0, mixed->mesh->GetPositionFromArray(4));
    EXPECT_VEC3(3, 0, 0, mixed->mesh->GetPositionFromArray(7));
    EXPECT_VEC3(2.5, 1, 0, mixed->mesh->GetPositionFromArray(11));

    // 18200 quads need 72800 slots: the first 16384 quads fill one mesh to
    // 65536 slots, the other 1816 go to a second mesh on a child node.
    Node* grid = big.scene->GetNode("BigGrid");
    ASSERT_NE(nullptr, grid);
    ASSERT_EQ(1u, grid->children.size());
    Node* part = grid->children[0];
    EXPECT_EQ("BigGrid_part1", part->name);
    ASSERT_NE(nullptr, grid->mesh);
    ASSERT_NE(nullptr, part->mesh);
    EXPECT_EQ(16384 * 6, grid->mesh->indexCount);
    EXPECT_EQ(1816 * 6, part->mesh->indexCount);
    // 16384 quads times 4 slots end at 65535, the largest value a GLushort index can hold. One
    // more quad in this mesh would wrap its indices back to the start, hence the split.
    EXPECT_EQ(65535, *std::max_element(grid->mesh->indices, grid->mesh->indices + grid->mesh->indexCount));
    EXPECT_EQ(grid->mesh, big.scene->GetMesh("GridMesh"));
    // Both parts carry the file mesh's id, yet the lookups by name and by id must give the first
    // part, the one on the node itself.
    EXPECT_EQ(grid->mesh->uniqueId, part->mesh->uniqueId);
    EXPECT_EQ(grid->mesh, big.scene->GetMeshByUniqueId(grid->mesh->uniqueId));

    // Faces of one and two corners draw nothing; the four quads remain.
    Imported bad;
    Import(zarn_test::FixturePath("fbx/maya6100_ascii_bad_face.fbx"), false, bad);
    ASSERT_NE(nullptr, bad.scene);
    Node* cube = bad.scene->GetNode("pCube1");
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(21, cube->mesh->indexCount);
    // The triangle uses slots 0 to 2 and the quad goes straight on at slot 3.
    const GLushort triangleThenQuad[] = {0, 1, 2, 3, 4, 5, 3, 5, 6};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(triangleThenQuad[i], cube->mesh->indices[i]) << i;

    // A mesh of one two-corner face, and one of loose edges only: empty meshes.
    for (const char* name : {"fbx/blender7400_edge_vertex.fbx", "fbx/blender7400_loose_edges_only.fbx"})
    {
        Imported edges;
        Import(zarn_test::FixturePath(name), false, edges);
        ASSERT_NE(nullptr, edges.scene) << name;
        ASSERT_EQ(1u, edges.scene->GetRootNode()->children.size()) << name;
        Mesh* mesh = edges.scene->GetRootNode()->children[0]->mesh;
        // The node still gets a Mesh object with zero counts; a null would mean that the node has
        // no mesh at all.
        ASSERT_NE(nullptr, mesh) << name;
        EXPECT_EQ(0, mesh->indexCount) << name;
        EXPECT_EQ(0u, mesh->vertexCount) << name;
    }
}

TEST(FbxImport, SharedMeshesAndMaterials)
{
    Imported instancing;
    // Debug printing is on because the lines counted below are not written without it.
    Import(zarn_test::FixturePath("fbx/blender7400_instancing.fbx"), true, instancing);
    ASSERT_NE(nullptr, instancing.scene);
    Node* root = instancing.scene->GetRootNode();
    ASSERT_EQ(8u, root->children.size());
    for (Node* node : root->children)
    {
        EXPECT_EQ(root->children[0]->mesh, node->mesh) << node->name;
        EXPECT_EQ(nullptr, node->material) << node->name;
    }
    // Eight nodes mention the mesh in the log, but the conversion line appears once, which shows
    // that instances reuse the first result.
    EXPECT_EQ(1u, CountOf(instancing.log, "Loaded mesh\n"));
    EXPECT_EQ(8u, CountOf(instancing.log, "Mesh Suzanne ("));

    // One node, seven materials: all are listed, the node keeps the last.
    Imported multi;
    Import(zarn_test::FixturePath("fbx/blender7400_multimaterial.fbx"), false, multi);
    ASSERT_NE(nullptr, multi.scene);
    Node* suzanne = multi.scene->GetNode("Suzanne");
    ASSERT_NE(nullptr, suzanne);
    ASSERT_NE(nullptr, suzanne->material);
    EXPECT_EQ("Pupil", suzanne->material->name);
    for (const char* name : {"LeftEye", "Monkey", "LeftEar", "RightEar", "RightEye", "Nose", "Pupil"})
        EXPECT_NE(nullptr, multi.scene->GetMaterial(name)) << name;

    // One mesh on three nodes, each with its own material.
    Imported max;
    Import(zarn_test::FixturePath("fbx/max7700_bin_instanced_material.fbx"), false, max);
    ASSERT_NE(nullptr, max.scene);
    const char* nodes[][2] = {{"Green", "GreenMat"}, {"Red", "RedMat"}, {"Blue", "BlueMat"}};
    for (auto& pair : nodes)
    {
        Node* node = max.scene->GetNode(pair[0]);
        ASSERT_NE(nullptr, node) << pair[0];
        // Green serves as the reference, so its own turn is trivially true; the check has force
        // for Red and Blue.
        EXPECT_EQ(max.scene->GetNode("Green")->mesh, node->mesh) << pair[0];
        ASSERT_NE(nullptr, node->material) << pair[0];
        EXPECT_EQ(pair[1], node->material->name);
    }

    // One file, three materials shared by four nodes.
    Imported tree;
    Import(zarn_test::FixturePath("fbx/blender34_hierarchy.fbx"), false, tree);
    ASSERT_NE(nullptr, tree.scene);
    Node* parent = tree.scene->GetNode("Parent");
    Node* instance = tree.scene->GetNode("ChildInstance");
    Node* hexagon = tree.scene->GetNode("Hexagon");
    ASSERT_TRUE(parent && instance && hexagon);
    EXPECT_EQ(parent->mesh, instance->mesh);
    EXPECT_EQ(parent->material, instance->material);
    EXPECT_EQ("Blue", parent->material->name);
    EXPECT_EQ("Green", hexagon->material->name);
    // Materials are looked up by name before one is made: the nodes' Blue
    // and Green are the objects the scene finds under those names, and Red
    // (listed on three nodes, never a node's last) is a third material.
    Material* red = tree.scene->GetMaterial("Red");
    ASSERT_NE(nullptr, red);
    EXPECT_EQ("Red", red->name);
    EXPECT_EQ(parent->material, tree.scene->GetMaterial("Blue"));
    EXPECT_EQ(hexagon->material, tree.scene->GetMaterial("Green"));
    EXPECT_NE(red, parent->material);
    EXPECT_NE(red, hexagon->material);
    EXPECT_NE(parent->material, hexagon->material);
    // The file scales Parent; imported nodes keep scale 1.
    EXPECT_VEC3(1, 1, 1, parent->transform.scale);
    EXPECT_VEC3(100, 300, -200, parent->transform.position);
    // Four triangles of a hexagon, fanned.
    EXPECT_EQ(12, hexagon->mesh->indexCount);
}

TEST(FbxImport, LightsTypesAndAttenuation)
{
    // One row per light. The node name doubles as the expected light name, and the floats stand in
    // the order half angle, constant, linear, quadratic.
    struct Expected
    {
        const char* node;
        LightType type;
        float halfAngle, constant, linear, quadratic;
    };
    const Expected motionBuilder[] = {
        {"PointConstant", Point, 180, 1, 0, 0},  {"PointLinear", Point, 180, 0, 1, 0},
        {"PointQuadratic", Point, 180, 0, 0, 1}, {"PointCubic", Point, 180, 0, 0, 1},
        {"SpotConstant", Spot, 0, 1, 0, 0},      {"SpotLinear", Spot, 0, 0, 1, 0},
        {"SpotQuadratic", Spot, 0, 0, 0, 1},     {"SpotCubic", Spot, 0, 0, 0, 1},
    };
    Imported mb;
    Import(zarn_test::FixturePath("fbx/motionbuilder7700_ascii_lights.fbx"), false, mb);
    ASSERT_NE(nullptr, mb.scene);
    for (const Expected& e : motionBuilder)
    {
        Node* node = mb.scene->GetNode(e.node);
        ASSERT_NE(nullptr, node) << e.node;
        ASSERT_NE(nullptr, node->light) << e.node;
        EXPECT_EQ(e.node, node->light->name);
        EXPECT_EQ(e.type, node->light->type) << e.node;
        EXPECT_EQ(e.halfAngle, node->light->spotHalfAngle) << e.node;
        EXPECT_EQ(e.constant, node->light->constantAttenuation) << e.node;
        EXPECT_EQ(e.linear, node->light->LinearAttenuation) << e.node;
        EXPECT_EQ(e.quadratic, node->light->QuadraticAttenuation) << e.node;
    }
    // Imported lights hang on their nodes; the importer does not enter them in the scene's own
    // list.
    EXPECT_TRUE(mb.scene->lights.empty());
    Light* linear = mb.scene->GetNode("PointLinear")->light;
    EXPECT_VEC3(0.2, 0.4, 0.6, linear->color);
    EXPECT_FLOAT_EQ(0.5f, linear->intensity);

    Imported blender;
    Import(zarn_test::FixturePath("fbx/blender34_lights.fbx"), false, blender);
    ASSERT_NE(nullptr, blender.scene);
    Light* spot = blender.scene->GetNode("SpotSquare")->light;
    EXPECT_EQ(Spot, spot->type);
    EXPECT_NEAR(50.0f, spot->spotHalfAngle, 1e-4f);
    EXPECT_EQ(Directional, blender.scene->GetNode("Sun")->light->type);
    // An area light is kept as a Point without a cone, and the log says that the type is
    // unsupported. In that log text the type word and the notice run together with no separator,
    // and the expected string has to match this.
    Light* area = blender.scene->GetNode("AreaLight")->light;
    EXPECT_EQ(Point, area->type);
    EXPECT_EQ(180.0f, area->spotHalfAngle);
    EXPECT_NE(std::string::npos,
              blender.log.find("\tLight AreaLightData, color: (0.50, 0.50, 1.00) intensity: 200.00 type: "
                               "areaArea lights not supported\n\n"));
    // Cameras are logged and skipped, but their nodes stay in the tree.
    Node* camera = blender.scene->GetNode("Camera");
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(nullptr, camera->mesh);
    EXPECT_EQ(nullptr, camera->light);
    EXPECT_VEC3(700, 500, 600, camera->transform.position);
}

TEST(FbxImport, LogWithoutDebugPrinting)
{
    std::string path = zarn_test::FixturePath("fbx/blender34_hierarchy.fbx");
    Imported tree;
    Import(path, false, tree);
    ASSERT_NE(nullptr, tree.scene);
    // Each node opens its attribute line with its indent; nodes without a
    // printed attribute leave just the tabs, which run into the next line.
    const std::string expected = "Reading fbx file " + path + "\n" +
                                 "" +              // ROOT
                                 "\t" +            // Parent (mesh)
                                 "\t\t" +          // ChildInstance (mesh)
                                 "\t\t\t" +        // Grandchild
                                 "\t\t\t\t" +      // Hexagon (mesh)
                                 "\t" +            // Rig
                                 "\t\t" + "\tBone Bone0, radius: 0.10 relative length: 1.00\n" +
                                 "\t\t\t" + "\tBone Bone1, radius: 0.20 relative length: 1.00\n" +
                                 "\t\t\t\t" + "\tBone Bone2, radius: 0.30 relative length: 1.00\n" +
                                 "\t\t\t\t\t" + "\tBone Bone2_end, radius: 30.00 relative length: 1.00\n" +
                                 "\t" + "\tCamera ViewData\n" +
                                 "\t" + "\tLight KeyData, color: (1.00, 1.00, 1.00) intensity: 10.00 type: spot\n";
    // Compared whole, so each tab counts. Bone0 lies two levels below the root and gets two indent
    // tabs and one of its own; the five silent nodes before it with indents of 1, 2, 3, 4 and 1
    // leave eleven more, so fourteen tabs precede "Bone Bone0".
    EXPECT_EQ(expected, tree.log);
}

TEST(FbxImport, DebugLog)
{
    std::string path = zarn_test::FixturePath("fbx/maya7700_bin_camera_light.fbx");
    Imported lit;
    Import(path, true, lit);
    ASSERT_NE(nullptr, lit.scene);
    // The log puts no space between position and rotation. All nodes checked here sit at the
    // origin without rotation, so one string serves for each of them.
    const std::string zero = "Transform:position: (0.00, 0.00, 0.00)rotation: (0.00, 0.00, 0.00)\n";
    // The root prints an empty name here, although the imported node is called ROOT. Nodes without
    // children print no child count.
    EXPECT_EQ("Reading fbx file " + path + "\n" + "Node: \n" + zero + "2 children\n" +
                  "\tNode: forwardCamera\n\t" + zero + "\t\tCamera forwardCamera\n" +
                  "\tNode: forwardLight\n\t" + zero +
                  "\t\tLight , color: (1.00, 1.00, 1.00) intensity: 1.00 type: directional\n",
              lit.log);

    path = zarn_test::FixturePath("fbx/maya7100_bin_cube.fbx");
    ufbx_scene* layer = LoadLayer(path);
    ASSERT_NE(nullptr, layer);
    // The id is assigned by ufbx while loading, so it is read from a load of the same file instead
    // of being written as a literal.
    unsigned id = layer->root_node->children.data[0]->mesh->element_id;
    ufbx_free_scene(layer);
    Imported cube;
    Import(path, true, cube);
    ASSERT_NE(nullptr, cube.scene);
    // 36 slots of 2 + 12 + 12 + 8 bytes.
    EXPECT_EQ("Reading fbx file " + path + "\n" + "Node: \n" + zero + "1 children\n" + "\tNode: pCube1\n\t" + zero +
                  "\tMesh  (" + std::to_string(id) + ") with 6 faces, 24 normals,14 uvs\n" +
                  "Mesh has 12 triangles\nAllocated 1224 bytes for the mesh\nLoaded mesh\n" +
                  "\tMaterial: lambert1\n",
              cube.log);
}

// A file may chain nodes as deep as its size allows; every walk over the
// scene recurses, so the importer stops a thousand levels down.
TEST(FbxImport, DeepChainsAreCut)
{
    // Builds a minimal ASCII FBX in which model i has the id 1000 + i and the name n followed by
    // i. The connections make id 1000 a child of 0, the root, and every other model a child of the
    // one before: i = 2 writes 1002,1001.
    std::string text = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
                       "\tFBXVersion: 7400\n}\nObjects:  {\n";
    // Must stay above the importer's limit of 1000 levels, or nothing is cut and the checks below
    // fail.
    const int count = 1500;
    for (int i = 0; i < count; ++i)
        text += "\tModel: " + std::to_string(1000 + i) + ", \"Model::n" + std::to_string(i) + "\", \"Null\" {\n\t}\n";
    text += "}\nConnections:  {\n\tC: \"OO\",1000,0\n";
    for (int i = 1; i < count; ++i)
        text += "\tC: \"OO\"," + std::to_string(1000 + i) + "," + std::to_string(999 + i) + "\n";
    text += "}\n";
    std::string folder = zarn_test::MakeTempDir();
    std::string path = folder + "/chain.fbx";
    zarn_test::WriteFileBytes(path, text);

    Imported chain;
    Import(path, false, chain);
    ASSERT_NE(nullptr, chain.scene);
    // The root has index 0 and n0 index 1, so n999 at index 1000 is the last node kept. Index 1001
    // would be n1000, the first one cut.
    EXPECT_EQ("n999", chain.scene->GetNodeByIndex(1000)->name);
    EXPECT_TRUE(chain.scene->GetNodeByIndex(1000)->children.empty());
    EXPECT_EQ(nullptr, chain.scene->GetNodeByIndex(1001));
    EXPECT_NE(std::string::npos, chain.log.find("Skipped the children of n999: nodes nested more than 1000 deep\n"));
    // The file goes first because rmdir removes empty folders only.
    remove(path.c_str());
    rmdir(folder.c_str());
}

namespace
{
// Runs the import in a child process, loading the path the given number of times, because an
// unanswered report aborts the process that raised it. The input becomes the child's standard
// input, where the prompt looks for its answer.
zarn_test::ProcessResult RunProbe(const std::string& path, const std::string& input, int times = 1)
{
    zarn_test::ProcessOptions options;
    options.input = input;
    return zarn_test::RunProcess({zarn_test::ProbePath("fbx_import_probe"), path, "quiet", std::to_string(times)},
                                 options);
}

const char* kPrompt = "Input i to ignore this assert. Input nothing to proceed to assert handler\n";
} // namespace

TEST(FbxImport, FailedLoadReportsAndReturnsNull)
{
    const std::string missing = "/nonexistent/zarn/missing.fbx";
    // Two loads but a single "i": the second load must not ask again, or it would find the input
    // used up.
    zarn_test::ProcessResult ignored = RunProbe(missing, "i\n", 2);
    ASSERT_TRUE(ignored.exited) << ignored.out << ignored.err;
    EXPECT_EQ(0, ignored.exitCode);
    // The expected text contains the source position of the importer's report, so moving that
    // statement within zarn-fbx.cpp means updating it here and in brokenHead below.
    const std::string head =
        "Reading fbx file " + missing + "\nAssert failed! source/cross/zarn-fbx.cpp:18:Cannot load fbx: ";
    ASSERT_EQ(0u, ignored.out.find(head)) << ignored.out;
    // The reason's wording is not fixed by this test. Its end is found here, and the text is then
    // copied from the real output into the exact comparison below.
    size_t reasonEnd = ignored.out.find('\n', head.size());
    EXPECT_GT(reasonEnd, head.size()) << "no reason given";
    // Once ignored, the site stays silent: the second load only reads and fails.
    EXPECT_EQ(ignored.out.substr(0, reasonEnd + 1) + "\n" + kPrompt + "result: null\n" + "Reading fbx file " +
                  missing + "\nresult: null\n",
              ignored.out);

    // An empty line lets the report go on to its handler, which aborts: the process ends by
    // SIGABRT instead of exiting, and no "result:" line shows that the load never returned.
    zarn_test::ProcessResult ended = RunProbe(missing, "\n");
    EXPECT_FALSE(ended.exited) << "an unignored report must end the program";
    EXPECT_EQ(SIGABRT, ended.signal);
    EXPECT_EQ(0u, ended.out.find(head)) << ended.out;
    EXPECT_EQ(std::string::npos, ended.out.find("result:"));

    for (const char* name : {"broken_empty", "broken_nul_mangled", "broken_truncated_deflate", "broken_truncated_half",
                             "broken_truncated_quote", "broken_unsupported_8000"})
    {
        std::string path = zarn_test::FixturePath(std::string("fbx/") + name + ".fbx");
        // Each file gets a process of its own, since an ignored report stays silent for the rest
        // of a process and would hide the later files' messages.
        zarn_test::ProcessResult broken = RunProbe(path, "i\n");
        ASSERT_TRUE(broken.exited) << name << broken.out << broken.err;
        EXPECT_EQ(0, broken.exitCode) << name;
        std::string brokenHead =
            "Reading fbx file " + path + "\nAssert failed! source/cross/zarn-fbx.cpp:18:Cannot load fbx: ";
        EXPECT_EQ(0u, broken.out.find(brokenHead)) << name << ": " << broken.out;
        // The character right after the fixed text is the first of the reason; a line break there
        // would mean that none was given.
        EXPECT_NE('\n', broken.out[brokenHead.size()]) << name << ": empty reason";
        EXPECT_NE(std::string::npos, broken.out.find("result: null\n")) << name;
    }
}
