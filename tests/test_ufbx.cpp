// The FBX loading layer against the reference dumps beside each fixture,
// broken and damaged input, cycles, and freeing.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "fbx-document.h"
#include "fbx-number.h"
#include "support/fixtures.h"
#include "ufbx/ufbx.h"

using nlohmann::json;

namespace
{

// Lets unique_ptr release scenes through the library. unique_ptr does not call its deleter for a
// null pointer, so the result of a failed load can be wrapped like any other.
struct SceneDeleter
{
    void operator()(ufbx_scene* s) const { ufbx_free_scene(s); }
};
using ScenePtr = std::unique_ptr<ufbx_scene, SceneDeleter>;

// Options shared by LoadPath and LoadBytes. Zeroing the whole struct first leaves each field not
// set here at its default, so only the target axes and the unit of one metre are asked for. The
// reference dumps are compared with scenes loaded this way, so a change here shifts the expected
// root transform.
ufbx_load_opts ImporterOptions()
{
    ufbx_load_opts opts;
    std::memset(&opts, 0, sizeof(opts));
    opts.target_axes = ufbx_axes_right_handed_y_up;
    opts.target_unit_meters = 1.0;
    return opts;
}

// Returns an empty pointer when loading fails, with the reason left in `error`. The caller owns
// the scene through the returned pointer.
ScenePtr LoadPath(const std::string& path, ufbx_error& error)
{
    ufbx_load_opts opts = ImporterOptions();
    return ScenePtr(ufbx_load_file(path.c_str(), &opts, &error));
}

ScenePtr LoadBytes(const std::string& bytes, ufbx_error& error)
{
    ufbx_load_opts opts = ImporterOptions();
    return ScenePtr(ufbx_load_memory(bytes.data(), bytes.size(), &opts, &error));
}

// Base names, without extension, of the .fbx files in the fixture folder. They are sorted because
// readdir gives no fixed order, which keeps test runs and their traces comparable. If the folder
// cannot be opened the list is empty and loops over it check nothing; the minimum count in
// EveryFixtureMatchesItsReferenceDump is what catches that.
std::vector<std::string> FixtureNames()
{
    std::vector<std::string> names;
    std::string dir = zarn_test::FixturePath("fbx");
    if (DIR* d = opendir(dir.c_str()))
    {
        while (dirent* e = readdir(d))
        {
            std::string n = e->d_name;
            // The size test comes first so that substr never gets a start before the string, and a
            // file named just ".fbx" gives no empty name.
            if (n.size() > 4 && n.substr(n.size() - 4) == ".fbx")
                names.push_back(n.substr(0, n.size() - 4));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file that is missing or malformed makes json::parse throw, which gtest reports as a failure of
// the running test.
json ReadJson(const std::string& path)
{
    std::ifstream in(path);
    return json::parse(in);
}

// JSON has no literals for NaN and the infinities, so the dumps spell them as strings. Another
// string falls through to get<double>(), which throws on a string instead of yielding a made-up
// number.
double Number(const json& j)
{
    if (j.is_string())
    {
        std::string s = j.get<std::string>();
        if (s == "NaN") return NAN;
        if (s == "Infinity") return INFINITY;
        if (s == "-Infinity") return -INFINITY;
    }
    return j.get<double>();
}

// The tolerance is absolute for values up to 1 and relative above. With 1000 against 1000.005, m
// is 1000.005 and the allowed gap about 0.01, so they match; 0 against 0.00002 exceeds the allowed
// 0.00001. NaN matches only NaN, which the plain comparison could never grant.
bool Close(double ours, double theirs, double scale = 1.0)
{
    if (std::isnan(ours) || std::isnan(theirs))
        return std::isnan(ours) && std::isnan(theirs);
    double m = std::max({1.0, std::fabs(ours), std::fabs(theirs)});
    return std::fabs(ours - theirs) <= 1e-5 * m * scale;
}

// Collects every difference between a loaded scene and its dump.
struct Comparer
{
    std::vector<std::string> diffs;
    // These two maps pair element ids across the whole tree walk. The id values themselves may
    // differ from the reference; what must agree is which nodes share an element. A Comparer
    // therefore serves one scene only.
    std::map<uint32_t, uint64_t> ourIdToTheirs;
    std::map<uint64_t, uint32_t> theirIdToOurs;

    // Keeps the first 40 differences and then a single "...": the 41st call finds size 40 and adds
    // the marker, and from size 41 on neither branch runs. One early mistake in a large mesh thus
    // cannot flood the test output.
    void Diff(const std::string& path, const std::string& what)
    {
        if (diffs.size() < 40)
            diffs.push_back(path + ": " + what);
        else if (diffs.size() == 40)
            diffs.push_back("...");
    }

    std::string Str(double v)
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.9g", v);
        return buf;
    }

    void Real(const std::string& path, double ours, const json& theirs, double scale = 1.0)
    {
        double t = Number(theirs);
        if (!Close(ours, t, scale))
            Diff(path, "ours " + Str(ours) + " reference " + Str(t));
    }

    // Both sides need at least N entries: `ours` is a bare pointer, and operator[] on a const json
    // array does not check its index.
    template <size_t N> void Reals(const std::string& path, const double* ours, const json& theirs)
    {
        for (size_t i = 0; i < N; i++)
            Real(path + "[" + std::to_string(i) + "]", ours[i], theirs[i]);
    }

    void Name(const std::string& path, ufbx_string ours, const json& theirs)
    {
        std::string t = theirs.get<std::string>();
        // Besides the text, this checks that the name ends with a NUL exactly at its length. A
        // missing terminator or a NUL inside the name would make code that uses `data` as a C
        // string see another name.
        if (std::string(ours.data, ours.length) != t || std::strlen(ours.data) != ours.length)
            Diff(path, "name '" + std::string(ours.data, ours.length) + "' reference '" + t + "'");
    }

    void Exact(const std::string& path, int64_t ours, const json& theirs)
    {
        if (ours != theirs.get<int64_t>())
            Diff(path, "ours " + std::to_string(ours) + " reference " + theirs.dump());
    }

    // Checks that the ids map one to one. emplace keeps an existing entry, so the first pairing
    // stands and later ones are held against it. If ours 5 was paired with 7 and ours 6 now comes
    // with 7, the first map accepts 6 to 7, but the second still holds 7 to 5 and the difference
    // is reported. One map alone would miss either a wrongly split or a wrongly merged element.
    void ElementId(const std::string& path, uint32_t ours, uint64_t theirs)
    {
        auto a = ourIdToTheirs.emplace(ours, theirs);
        auto b = theirIdToOurs.emplace(theirs, ours);
        if (a.first->second != theirs || b.first->second != ours)
            Diff(path, "element_id sharing differs from the reference");
    }

    // Whether both sides have the attribute; a difference in that is itself
    // reported.
    bool BothHave(const std::string& path, bool ours, const json& theirs)
    {
        if (theirs.is_null() || !ours)
        {
            // Reports only when exactly one side lacks the attribute. When both lack it, the
            // result is still false, since there are no values to compare, but nothing is
            // reported.
            if (theirs.is_null() != !ours)
                Diff(path, ours ? "exists but the reference has none" : "missing");
            return false;
        }
        return true;
    }

    // Per-corner values; N is the attribute's width (3 for positions and
    // normals, 2 for UVs).
    template <size_t N, typename Attr>
    void Attribute(const std::string& path, const Attr& ours, const json& theirs, size_t corners)
    {
        if (!BothHave(path, ours.exists, theirs))
            return;
        // `corners` must not exceed the length of the reference array. Mesh makes sure of it by
        // leaving early when the index counts differ.
        for (size_t i = 0; i < corners; i++)
            Reals<N>(path + "[" + std::to_string(i) + "]", ours[i].v, theirs[i]);
    }

    // Compares minimum, maximum and sum per component, for dumps that hold these instead of, or
    // besides, the single values. N follows Attr in the template list and cannot be deduced from
    // the arguments, so callers spell out both.
    template <typename Attr, size_t N> void Stats(const std::string& path, const Attr& ours, const json& theirs, size_t corners)
    {
        if (!BothHave(path, ours.exists, theirs))
            return;
        double sum[N] = {}, lo[N], hi[N];
        for (size_t k = 0; k < N; k++)
        {
            // Starting at the opposite infinities lets the first corner set both bounds, whatever
            // its sign.
            lo[k] = INFINITY;
            hi[k] = -INFINITY;
        }
        for (size_t i = 0; i < corners; i++)
        {
            for (size_t k = 0; k < N; k++)
            {
                double v = ours[i].v[k];
                sum[k] += v;
                lo[k] = std::min(lo[k], v);
                hi[k] = std::max(hi[k], v);
            }
        }
        Reals<N>(path + ".min", lo, theirs["min"]);
        Reals<N>(path + ".max", hi, theirs["max"]);
        for (size_t k = 0; k < N; k++)
        {
            // Each corner may be off by 1e-5 of the value range, and those errors add up in a sum,
            // so the limit grows with the number of corners. For 1000 corners with values up to 50
            // it is 1e-5 * 1000 * 50 = 0.5. The range never counts as less than 1, like in Close.
            double range = std::max({1.0, std::fabs(Number(theirs["min"][k])), std::fabs(Number(theirs["max"][k]))});
            double t = Number(theirs["sum"][k]);
            if (std::fabs(sum[k] - t) > 1e-5 * (double)corners * range)
                Diff(path + ".sum[" + std::to_string(k) + "]", "ours " + Str(sum[k]) + " reference " + Str(t));
        }
    }

    // Compares counts and face layout first, then the attributes. Values are compared corner by
    // corner rather than through the index arrays, so two meshes that store their values in a
    // different order but read the same still match.
    void Mesh(const std::string& path, const ufbx_mesh* m, const json& j)
    {
        Name(path + ".name", m->name, j["name"]);
        ElementId(path, m->element_id, j["element_id"].get<uint64_t>());
        Exact(path + ".num_triangles", m->num_triangles, j["num_triangles"]);
        Exact(path + ".num_faces", m->num_faces, j["num_faces"]);
        Exact(path + ".num_indices", m->num_indices, j["num_indices"]);
        const json& faces = j["faces"];
        if (faces.size() != m->faces.count)
            Diff(path + ".faces", "count differs");
        else
        {
            for (size_t i = 0; i < m->faces.count; i++)
            {
                if (m->faces.data[i].index_begin != faces[i][0].get<uint32_t>()
                    || m->faces.data[i].num_indices != faces[i][1].get<uint32_t>())
                {
                    Diff(path + ".faces[" + std::to_string(i) + "]", "differs");
                    // One differing face usually shifts the begin index of the faces after it, so
                    // only the first is reported.
                    break;
                }
            }
        }
        // The number of stored values is compared as well as the flag, although the per-corner
        // checks further down would not notice a different number of unused values.
        if (m->vertex_normal.exists != j["normals"]["exists"].get<bool>()
            || m->vertex_normal.values.count != j["normals"]["count"].get<size_t>())
            Diff(path + ".normals", "exists/count " + std::to_string(m->vertex_normal.exists) + "/"
                + std::to_string(m->vertex_normal.values.count) + " reference " + j["normals"].dump());
        if (m->vertex_uv.exists != j["uvs"]["exists"].get<bool>()
            || m->vertex_uv.values.count != j["uvs"]["count"].get<size_t>())
            Diff(path + ".uvs", "exists/count " + std::to_string(m->vertex_uv.exists) + "/"
                + std::to_string(m->vertex_uv.values.count) + " reference " + j["uvs"].dump());
        // The difference was already recorded by the Exact call above. Going on would read one
        // side's per-corner data past its end.
        if (m->num_indices != j["num_indices"].get<size_t>())
            return;
        // Full values and statistics are each optional in a dump, and whichever is present is
        // checked.
        if (j.contains("positions"))
        {
            Attribute<3>(path + ".positions", m->vertex_position, j["positions"], m->num_indices);
            Attribute<3>(path + ".normals_per_corner", m->vertex_normal, j["normals_per_corner"], m->num_indices);
            Attribute<2>(path + ".uvs_per_corner", m->vertex_uv, j["uvs_per_corner"], m->num_indices);
        }
        if (j.contains("stats"))
        {
            const json& st = j["stats"];
            Stats<ufbx_vertex_vec3, 3>(path + ".stats.positions", m->vertex_position, st["positions"], m->num_indices);
            Stats<ufbx_vertex_vec3, 3>(path + ".stats.normals", m->vertex_normal, st["normals"], m->num_indices);
            Stats<ufbx_vertex_vec2, 2>(path + ".stats.uvs", m->vertex_uv, st["uvs"], m->num_indices);
        }
    }

    // Compares one node and then its subtree, depth first. Paths are built from the reference
    // names, so a report points to a place in the dump even when our own name is wrong.
    void Node(const std::string& parentPath, const ufbx_node* n, const json& j)
    {
        std::string path = parentPath + "/" + j["name"].get<std::string>();
        Name(path + ".name", n->name, j["name"]);
        if (n->is_root != j["is_root"].get<bool>())
            Diff(path, "is_root differs");
        Reals<3>(path + ".translation", n->local_transform.translation.v, j["translation"]);
        Reals<3>(path + ".euler_rotation", n->euler_rotation.v, j["euler_rotation"]);
        // Not read by the importer, but they pin down the rotation algebra
        // behind `translation`.
        Reals<3>(path + ".scale", n->local_transform.scale.v, j["scale"]);
        Reals<4>(path + ".rotation_quat", n->local_transform.rotation.v, j["rotation_quat"]);
        Exact(path + ".rotation_order", n->rotation_order, j["rotation_order"]);
        if (n->has_geometry_transform != j["has_geometry_transform"].get<bool>())
            Diff(path + ".has_geometry_transform", "differs");
        // A node counts as the first kind it has, in the order mesh, light, camera, bone. A node
        // with none of them gives an empty string, which matches a null attribute in the dump.
        std::string attr = n->mesh ? "mesh" : n->light ? "light" : n->camera ? "camera" : n->bone ? "bone" : "";
        std::string theirAttr = j["attr"].is_null() ? "" : j["attr"].get<std::string>();
        if (attr != theirAttr)
            Diff(path + ".attr", "ours '" + attr + "' reference '" + theirAttr + "'");
        const json& mats = j["materials"];
        if (mats.size() != n->materials.count)
            Diff(path + ".materials", "count " + std::to_string(n->materials.count) + " reference " + mats.dump());
        else
        {
            for (size_t i = 0; i < mats.size(); i++)
                Name(path + ".materials[" + std::to_string(i) + "]", n->materials.data[i]->name, mats[i]);
        }
        // Details are compared only when the kinds agree. Otherwise the pointer on our side may be
        // null, or the dump may have no object for that kind.
        if (attr == theirAttr)
        {
            if (attr == "mesh")
                Mesh(path + ".mesh", n->mesh, j["mesh"]);
            else if (attr == "light")
            {
                const json& l = j["light"];
                Name(path + ".light.name", n->light->name, l["name"]);
                Reals<3>(path + ".light.color", n->light->color.v, l["color"]);
                Real(path + ".light.intensity", n->light->intensity, l["intensity"]);
                Exact(path + ".light.type", n->light->type, l["type"]);
                Exact(path + ".light.decay", n->light->decay, l["decay"]);
                Real(path + ".light.outer_angle", n->light->outer_angle, l["outer_angle"]);
            }
            else if (attr == "camera")
                Name(path + ".camera.name", n->camera->name, j["camera"]["name"]);
            else if (attr == "bone")
            {
                const json& b = j["bone"];
                Name(path + ".bone.name", n->bone->name, b["name"]);
                Real(path + ".bone.radius", n->bone->radius, b["radius"]);
                Real(path + ".bone.relative_length", n->bone->relative_length, b["relative_length"]);
            }
        }
        const json& children = j["children"];
        if (children.size() != n->children.count)
        {
            Diff(path + ".children", "count " + std::to_string(n->children.count) + " reference "
                + std::to_string(children.size()));
            // Children are paired by position, so with different counts the pairs would be
            // meaningless and one side would be read past its end. The same index also means that
            // the order of children is part of the check.
            return;
        }
        for (size_t i = 0; i < children.size(); i++)
            Node(path, n->children.data[i], children[i]);
    }
};

std::string Join(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += "  " + l + "\n";
    return out;
}

} // namespace

TEST(UfbxFixtures, EveryFixtureMatchesItsReferenceDump)
{
    std::vector<std::string> names = FixtureNames();
    // Without this check a missing fixture folder would let the test pass with an empty loop.
    ASSERT_GE(names.size(), 30u) << "FBX fixtures missing under " << zarn_test::FixturePath("fbx");
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        json ref = ReadJson(zarn_test::FixturePath("fbx/" + name + ".json"));
        ufbx_error error;
        ScenePtr scene = LoadPath(zarn_test::FixturePath("fbx/" + name + ".fbx"), error);
        // Some fixtures are meant to fail. For these the dump only says that the reference failed
        // too, so the test asks for no scene and a non-empty reason, without comparing the
        // wording.
        if (!ref["ok"].get<bool>())
        {
            EXPECT_EQ(nullptr, scene.get()) << "should fail like the reference: " << ref["error"];
            EXPECT_NE(nullptr, error.description.data);
            EXPECT_GT(std::strlen(error.description.data), 0u);
            continue;
        }
        // EXPECT with a continue, not ASSERT, so one fixture that fails to load does not keep the
        // remaining ones from being compared.
        EXPECT_NE(nullptr, scene.get()) << "failed: " << error.description.data;
        if (!scene)
            continue;
        ASSERT_NE(nullptr, scene->root_node);
        EXPECT_STREQ("", scene->root_node->name.data);
        EXPECT_TRUE(scene->root_node->is_root);
        Comparer cmp;
        cmp.Node("", scene->root_node, ref["root"]);
        EXPECT_TRUE(cmp.diffs.empty()) << name << " differs from its dump:\n" << Join(cmp.diffs);
    }
}

// The whole axis and unit conversion sits in the root's transform.
TEST(UfbxFixtures, RootCarriesTheAxisAndUnitConversion)
{
    for (const std::string& name : FixtureNames())
    {
        json ref = ReadJson(zarn_test::FixturePath("fbx/" + name + ".json"));
        if (!ref["ok"].get<bool>())
            continue;
        SCOPED_TRACE(name);
        ufbx_error error;
        ScenePtr scene = LoadPath(zarn_test::FixturePath("fbx/" + name + ".fbx"), error);
        ASSERT_NE(nullptr, scene.get());
        // Only the root transform is compared here, so a mistake in the conversion shows up on its
        // own, apart from the differences it may cause in the whole tree.
        Comparer cmp;
        const ufbx_transform& t = scene->root_node->local_transform;
        cmp.Reals<3>("root.scale", t.scale.v, ref["root"]["scale"]);
        cmp.Reals<4>("root.rotation", t.rotation.v, ref["root"]["rotation_quat"]);
        cmp.Reals<3>("root.translation", t.translation.v, ref["root"]["translation"]);
        EXPECT_TRUE(cmp.diffs.empty()) << Join(cmp.diffs);
    }
}

TEST(UfbxFixtures, MetadataMatchesTheReference)
{
    for (const std::string& name : FixtureNames())
    {
        json ref = ReadJson(zarn_test::FixturePath("fbx/" + name + ".json"));
        if (!ref["ok"].get<bool>())
            continue;
        SCOPED_TRACE(name);
        ufbx_error error;
        ScenePtr scene = LoadPath(zarn_test::FixturePath("fbx/" + name + ".fbx"), error);
        ASSERT_NE(nullptr, scene.get());
        EXPECT_EQ(ref["version"].get<uint32_t>(), scene->metadata.version);
        EXPECT_EQ(ref["ascii"].get<bool>(), scene->metadata.ascii);
        // The dumps store enum values as plain integers, so the numbering of the exporter and axis
        // enums has to stay the same as in the reference.
        EXPECT_EQ(ref["exporter_kind"].get<int>(), (int)scene->metadata.exporter);
        const json& st = ref["settings"];
        EXPECT_NEAR(st["unit_meters"].get<double>(), scene->settings.unit_meters, 1e-9);
        EXPECT_EQ(st["axes"][0].get<int>(), (int)scene->settings.axes.right);
        EXPECT_EQ(st["axes"][1].get<int>(), (int)scene->settings.axes.up);
        EXPECT_EQ(st["axes"][2].get<int>(), (int)scene->settings.axes.front);
    }
}

TEST(UfbxErrors, MissingFileAndNullArguments)
{
    ufbx_error error;
    EXPECT_EQ(nullptr, LoadPath("/nonexistent/dir/file.fbx", error).get());
    EXPECT_STREQ("File not found", error.description.data);
    // Null options and a null error together: the failure must be reported by the return value
    // alone, without writing through the error pointer.
    EXPECT_EQ(nullptr, ufbx_load_file("/nonexistent.fbx", nullptr, nullptr));
    // Freeing a null scene has to do nothing.
    ufbx_free_scene(nullptr);
    // Null options mean defaults: no conversion on the root.
    std::string path = zarn_test::FixturePath("fbx/max7700_bin_instanced_material.fbx");
    ScenePtr scene(ufbx_load_file(path.c_str(), nullptr, &error));
    ASSERT_NE(nullptr, scene.get());
    // Scale 1 and a quaternion with w = 1 are the identity, so the root leaves its children as the
    // file has them.
    EXPECT_EQ(1.0, scene->root_node->local_transform.scale.x);
    EXPECT_EQ(1.0, scene->root_node->local_transform.rotation.w);
}

namespace
{

// Loads damaged bytes: either a scene whose every corner reads in bounds, or
// a failure with a reason. Walks the scene so the sanitizer build sees any
// bad pointer.
void ExpectSafeLoad(const std::string& bytes, const std::string& what)
{
    ufbx_error error;
    ScenePtr scene = LoadBytes(bytes, error);
    if (!scene)
    {
        ASSERT_NE(nullptr, error.description.data) << what;
        ASSERT_GT(std::strlen(error.description.data), 0u) << what;
        return;
    }
    ASSERT_NE(nullptr, scene->root_node) << what;
    for (size_t i = 0; i < scene->meshes.count; i++)
    {
        const ufbx_mesh* m = scene->meshes.data[i];
        size_t corners = 0;
        for (size_t f = 0; f < m->faces.count; f++)
        {
            // Faces must follow each other without gaps or overlaps. Faces of 4 and 3 corners
            // begin at 0 and 4, and the total of 7 must equal num_indices. The ASSERT macros leave
            // only this helper, so the caller's loop goes on with its next damaged input.
            ASSERT_EQ(corners, m->faces.data[f].index_begin) << what;
            corners += m->faces.data[f].num_indices;
        }
        ASSERT_EQ(corners, m->num_indices) << what;
        // The sum has no meaning of its own; it exists so that each corner of each attribute is
        // actually read.
        double sum = 0;
        for (size_t c = 0; c < m->num_indices; c++)
        {
            if (m->vertex_position.exists) sum += m->vertex_position[c].x;
            if (m->vertex_normal.exists) sum += m->vertex_normal[c].y;
            if (m->vertex_uv.exists) sum += m->vertex_uv[c].x;
        }
        (void)sum;
    }
    for (size_t i = 0; i < scene->nodes.count; i++)
    {
        const ufbx_node* n = scene->nodes.data[i];
        ASSERT_EQ(std::strlen(n->name.data), n->name.length) << what;
        // Parent and child links must agree in both directions, even in a scene built from damaged
        // bytes.
        for (size_t c = 0; c < n->children.count; c++)
            ASSERT_EQ(n, n->children.data[c]->parent) << what;
        for (size_t k = 0; k < n->materials.count; k++)
            ASSERT_NE(nullptr, n->materials.data[k]->name.data) << what;
    }
}

std::vector<std::string> LoadableFixtures()
{
    std::vector<std::string> out;
    for (const std::string& name : FixtureNames())
    {
        // rfind with position 0 can match only at the start of the string, so this tests for a
        // prefix. The fixtures named this way are left out because the damage tests start from
        // files meant to load.
        if (name.rfind("broken_", 0) != 0)
            out.push_back(name);
    }
    return out;
}

} // namespace

TEST(UfbxDamage, TruncationAtManyLengthsNeverCrashes)
{
    for (const std::string& name : LoadableFixtures())
    {
        std::string bytes = zarn_test::ReadFileBytes(zarn_test::FixturePath("fbx/" + name + ".fbx"));
        // Every length near the start and end, then evenly spread cuts.
        std::set<size_t> lengths;
        // A set, because in a short file the cuts from the start, from the end and the even ones
        // can coincide. The complete length is never among them: the longest cut is one byte
        // short.
        for (size_t n = 0; n < 40 && n < bytes.size(); n++)
        {
            lengths.insert(n);
            lengths.insert(bytes.size() - 1 - n);
        }
        // Multiplying before dividing keeps the cuts evenly spread: a file of 610 bytes is cut at
        // 10, 20 and so on up to 600.
        for (size_t k = 1; k < 61; k++)
            lengths.insert(bytes.size() * k / 61);
        for (size_t n : lengths)
            ExpectSafeLoad(bytes.substr(0, n), name + " cut at " + std::to_string(n));
    }
}

TEST(UfbxDamage, FlippedBytesNeverCrash)
{
    for (const std::string& name : LoadableFixtures())
    {
        std::string original = zarn_test::ReadFileBytes(zarn_test::FixturePath("fbx/" + name + ".fbx"));
        // The seed starts afresh for each fixture, so a trial named in a failure gives the same
        // damage again, whatever other fixtures exist.
        uint32_t seed = 12345;
        for (int trial = 0; trial < 64; trial++)
        {
            std::string bytes = original;
            // A handful of bytes set to values that break sizes and syntax.
            static const unsigned char kValues[] = {0x00, 0xFF, 0x7F, 0x80, '{', '}', '"', ',', ':', '-'};
            // The number of changed bytes cycles through 1, 2, 3 and 4 with the trial number.
            for (int k = 0; k < 1 + trial % 4; k++)
            {
                // A linear congruential step that wraps at 32 bits, which is well defined for
                // unsigned values. The low bits of such a generator repeat after short periods, so
                // the shift by 8 drops them before the remainder is taken.
                seed = seed * 1103515245u + 12345u;
                size_t at = (seed >> 8) % bytes.size();
                seed = seed * 1103515245u + 12345u;
                bytes[at] = (char)kValues[(seed >> 8) % sizeof(kValues)];
            }
            ExpectSafeLoad(bytes, name + " trial " + std::to_string(trial));
        }
    }
}

namespace
{

// In a connection the child comes first and the parent second: 1 hangs under 2, 2 under 3 and 3
// under 1. No model is linked to the root, id 0, so the loop cannot be found by walking down from
// there.
const char kCyclicAscii[] = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
Objects:  {
	Model: 1, "Model::A", "Null" {
	}
	Model: 2, "Model::B", "Null" {
	}
	Model: 3, "Model::C", "Null" {
	}
}
Connections:  {
	C: "OO",1,2
	C: "OO",2,3
	C: "OO",3,1
}
)";

} // namespace

TEST(UfbxErrors, BytesThatAreNoFbxFail)
{
    struct Case
    {
        std::string bytes;
        const char* description;
    };
    // The binary signature has NUL bytes in it, so that string is built with an explicit length:
    // 20 characters and 3 further bytes make 23. The version follows in little-endian order, where
    // 40 1f 00 00 reads as 0x1F40 = 8000. The last row has a valid header comment but ends inside
    // two open braces.
    const Case cases[] = {
        {"", "Empty file"},
        {"hello world", "Not an FBX file"},
        {"Kaydara FBX Binary", "Not an FBX file"},
        {"Name: 1, 2\n", "Not an FBX file"},  // records, but no version anywhere
        {std::string("Kaydara FBX Binary  \x00\x1a\x00", 23) + std::string("\x40\x1f\x00\x00", 4), "Unsupported version"},
        {"; FBX 7.4.0 project file\nObjects:  {\n\tModel: 1, \"Model::A\", \"Null\" {\n", "Failed to load"},
    };
    for (const Case& c : cases)
    {
        ufbx_error error;
        EXPECT_EQ(nullptr, LoadBytes(c.bytes, error).get()) << c.bytes;
        EXPECT_STREQ(c.description, error.description.data) << c.bytes;
    }
}

TEST(UfbxErrors, CyclicHierarchyFails)
{
    ufbx_error error;
    EXPECT_EQ(nullptr, LoadBytes(kCyclicAscii, error).get());
    EXPECT_STREQ("Cyclic node hierarchy", error.description.data);

    // A node parented to itself is a cycle too; breaking the loop loads.
    std::string self = kCyclicAscii;
    // The text searched for is 11 characters long, and so is its replacement. Node 3 becomes its
    // own parent while 1 and 2 still hang below it.
    self.replace(self.find("C: \"OO\",3,1"), 11, "C: \"OO\",3,3");
    EXPECT_EQ(nullptr, LoadBytes(self, error).get());
    EXPECT_STREQ("Cyclic node hierarchy", error.description.data);

    std::string chain = kCyclicAscii;
    // With 3 under id 0 the same links form a plain chain: root, C, B, A.
    chain.replace(chain.find("C: \"OO\",3,1"), 11, "C: \"OO\",3,0");
    ScenePtr scene = LoadBytes(chain, error);
    ASSERT_NE(nullptr, scene.get()) << error.description.data;
    ASSERT_EQ(1u, scene->root_node->children.count);
    const ufbx_node* c = scene->root_node->children.data[0];
    EXPECT_STREQ("C", c->name.data);
    ASSERT_EQ(1u, c->children.count);
    EXPECT_STREQ("B", c->children.data[0]->name.data);
}

// Size fields that claim more than the file holds fail before allocating.
TEST(UfbxErrors, OversizedArrayClaimsFailWithoutAllocating)
{
    std::string bytes = zarn_test::ReadFileBytes(zarn_test::FixturePath("fbx/maya7100_bin_cube.fbx"));
    size_t at = bytes.find("Vertices");
    ASSERT_NE(std::string::npos, at);
    // Record name, then the 'd' array header: count, encoding, stored size.
    size_t header = at + 8 + 1;
    ASSERT_EQ('d', bytes[header - 1]);
    for (uint32_t encoding : {0u, 1u})
    {
        std::string damaged = bytes;
        // 2147483647 doubles would need about 17 GB. The stored size keeps its true value, so the
        // claim contradicts the bytes present under either encoding, raw (0) or zlib (1).
        uint32_t count = 0x7FFFFFFF;
        std::memcpy(&damaged[header], &count, 4);
        std::memcpy(&damaged[header + 4], &encoding, 4);
        ufbx_error error;
        EXPECT_EQ(nullptr, LoadBytes(damaged, error).get()) << encoding;
        EXPECT_GT(std::strlen(error.description.data), 0u);
    }
}

namespace
{

// A binary FBX 7400 writer for hand-made files: records with typed values
// and children, 32-bit record headers.
struct Rec
{
    std::string name;
    // The values already in file form, each with its type code in front. Whatever adds a value
    // here must also raise numValues, since Encode writes both into the record header and cannot
    // recount them.
    std::string values;
    uint32_t numValues = 0;
    std::vector<Rec> children;

    Rec(std::string n, std::vector<Rec> kids = {}) : name(std::move(n)), children(std::move(kids)) {}
    template <typename T> Rec& Scalar(char code, T v)
    {
        values += code;
        values.append((const char*)&v, sizeof(v));
        numValues++;
        return *this;
    }
    Rec& I(int32_t v) { return Scalar('I', v); }
    Rec& L(int64_t v) { return Scalar('L', v); }
    // A string is a 32-bit length followed by its bytes. Scalar writes the code and the length and
    // counts the value, so the text is appended without raising numValues again. NUL bytes inside
    // `s` are kept.
    Rec& S(const std::string& s)
    {
        Scalar('S', (uint32_t)s.size());
        values += s;
        return *this;
    }
    // An array: its element count, encoding (0 raw, 1 zlib) and stored bytes.
    Rec& Array(char code, uint32_t count, uint32_t encoding, const std::string& stored)
    {
        values += code;
        // The element count is written as given and is not checked against the stored bytes, which
        // lets the tests declare lengths that do not fit.
        for (uint32_t v : {count, encoding, (uint32_t)stored.size()})
            values.append((const char*)&v, 4);
        values += stored;
        numValues++;
        return *this;
    }
};

std::string U32(uint32_t v) { return std::string((const char*)&v, 4); }

// Turns a record and its children into bytes for the file position `offset`. The position is
// needed because a record header holds the absolute offset of the record's end. The header is
// three 32-bit fields and a byte for the name length, 13 bytes in all: a record "C" without values
// or children at offset 27 ends at 27 + 13 + 1 = 41. The name must therefore be shorter than 256
// bytes.
std::string Encode(const Rec& r, size_t offset)
{
    std::string body = r.values;
    size_t childStart = offset + 13 + r.name.size() + body.size();
    std::string kids;
    if (!r.children.empty())
    {
        // Each child starts where the previous one ended, so its offset is the start of the list
        // plus what has been encoded so far.
        for (const Rec& c : r.children)
            kids += Encode(c, childStart + kids.size());
        // A list of children ends with an all-zero record header of 13 bytes. A record without
        // children gets none.
        kids += std::string(13, '\0');
    }
    uint32_t end = (uint32_t)(childStart + kids.size());
    // The third field covers the values alone; neither the name nor the children count towards it.
    return U32(end) + U32(r.numValues) + U32((uint32_t)body.size()) + (char)r.name.size() + r.name + body + kids;
}

// Callers name T explicitly, so that integer literals in the list are stored with the width the
// array code needs: 8 bytes for doubles, 4 for int32_t.
template <typename T> std::string Raw(std::initializer_list<T> values)
{
    std::string out;
    for (T v : values)
        out.append((const char*)&v, sizeof(v));
    return out;
}

// `bytes` zero bytes as one zlib stream, compressed as far as deflate goes
// (about 1030:1), without holding the zeros in memory.
std::string ZlibZeros(size_t bytes)
{
    z_stream z{};
    EXPECT_EQ(Z_OK, deflateInit(&z, 9));
    std::vector<unsigned char> zeros(1 << 20, 0), out(1 << 16);
    std::string result;
    int flush = Z_NO_FLUSH;
    do
    {
        // The same block of zeros is fed again and again, at most 1 MiB at a time. For 20 MiB this
        // makes 20 rounds, and the last one, which brings `bytes` to 0, passes Z_FINISH to close
        // the stream.
        size_t chunk = std::min(bytes, zeros.size());
        bytes -= chunk;
        flush = bytes == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = zeros.data();
        z.avail_in = (uInt)chunk;
        do
        {
            // deflate may have more output than the buffer takes. A completely filled buffer means
            // it has to be called again with the same flush value; once space is left over, the
            // input of this round is used up.
            z.next_out = out.data();
            z.avail_out = (uInt)out.size();
            deflate(&z, flush);
            result.append((const char*)out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return result;
}

std::string Zlib(const std::string& bytes)
{
    // compressBound gives the largest size the result can have. compress then replaces `size` with
    // the real length, and the string is cut to it; otherwise trailing zero bytes would count as
    // part of the stored stream.
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    EXPECT_EQ(Z_OK, compress((Bytef*)&out[0], &size, (const Bytef*)bytes.data(), bytes.size()));
    out.resize(size);
    return out;
}

// One quad on one node; the geometry gets `extra` children besides its
// Vertices and PolygonVertexIndex (pass `vertices` to replace those).
std::string QuadFile(std::vector<Rec> extra, const Rec* vertices = nullptr)
{
    Rec quadVertices("Vertices");
    quadVertices.Array('d', 12, 0, Raw<double>({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    Rec polygon("PolygonVertexIndex");
    // The last corner of a polygon is stored as the bitwise complement of its index: ~3 = -4. The
    // quad thus uses points 0, 1, 2 and 3.
    polygon.Array('i', 4, 0, Raw<int32_t>({0, 1, 2, -4}));
    std::vector<Rec> geometryKids{vertices ? *vertices : quadVertices, polygon};
    for (Rec& r : extra)
        geometryKids.push_back(r);
    Rec geometry("Geometry", geometryKids);
    // A binary FBX name joins the name and its class with the bytes 0 and 1. The explicit lengths,
    // 4 + 2 + 8 = 14 here and 11 for the model, keep the string from ending at the NUL.
    geometry.L(1).S(std::string("Quad\0\1Geometry", 14)).S("Mesh");
    Rec model("Model");
    model.L(2).S(std::string("Quad\0\1Model", 11)).S("Mesh");
    Rec version("FBXVersion");
    version.I(7400);
    Rec link1("C"), link2("C");
    // The geometry, id 1, goes under the model, id 2, and the model under the root, id 0.
    link1.S("OO").L(1).L(2);
    link2.S("OO").L(2).L(0);
    // Signature and version take 23 + 4 = 27 bytes, so the first record starts at offset 27.
    // Passing out.size() to Encode keeps the end offsets right for each top-level record.
    std::string out = std::string("Kaydara FBX Binary  \0\x1a\0", 23) + U32(7400);
    for (const Rec& top : {Rec("FBXHeaderExtension", {version}), Rec("Objects", {geometry, model}),
             Rec("Connections", {link1, link2})})
        out += Encode(top, out.size());
    return out + std::string(13, '\0');
}

// Returns the number behind `field` in kB, or -1 when the line is absent. stol skips the blanks
// before the number and stops at the unit after it. `field` should include the colon, so that it
// matches one entry exactly.
long StatusKB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

// How far resident memory rose above its level at the start while `run`
// ran, in bytes: the kernel's high-water mark, reset first.
long PeakGrowth(const std::function<void()>& run)
{
    // Writing 5 to clear_refs makes the kernel set the peak resident size back to the current one.
    // Without it, an earlier and larger peak in this process would hide what `run` uses.
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    // Closing flushes the write, so the reset has taken effect before anything is measured. The
    // stream's state then also tells whether opening or writing failed.
    reset.close();
    EXPECT_TRUE(reset.good()) << "cannot reset the peak through /proc/self/clear_refs";
    // The baseline is read after the reset and before `run`, so memory the test already holds,
    // such as the prepared file, is not counted.
    long before = StatusKB("VmRSS:");
    run();
    long peak = StatusKB("VmHWM:");
    EXPECT_GT(before, 0) << "no VmRSS in /proc/self/status";
    return (peak - before) * 1024;
}

// Builds a layer element the way FBX nests it: the layer number as its own value, then child
// records for the mapping, the reference mode and the data.
Rec LayerElement(const char* kind, int32_t layer, const char* mapping, const char* reference, Rec values)
{
    Rec mappingRec("MappingInformationType"), referenceRec("ReferenceInformationType");
    mappingRec.S(mapping);
    referenceRec.S(reference);
    Rec element(kind, {mappingRec, referenceRec, values});
    element.I(layer);
    return element;
}

} // namespace

// Declared array lengths cost memory only when the scene reads the array
// and the bytes really hold that much. Each file is tens of kilobytes and
// declares 20 to 72 MB of array data that inflates to 72-160 MB of reals.
TEST(UfbxArrays, UnreadArraysAndShortStreamsStayCheap)
{
    // The limit lies below the smallest cost of expanding one of these arrays to reals, 72 MiB.
    // The 20 MiB byte arrays would stay under it if merely inflated, but turned into 8-byte reals
    // they take 160 MiB.
    const size_t kLimit = 64u << 20;
    const std::string zeros20 = ZlibZeros(20u << 20);
    const std::string zeros72 = ZlibZeros(72u << 20);
    // The declared lengths here agree with the streams: 20 Mi elements of one byte, and below 9 Mi
    // doubles of 8 bytes, which is 72 MiB. The loader therefore cannot turn the files down for a
    // wrong length and has to avoid the cost by not reading the arrays.
    auto bytesBomb = [&](const char* name) { return Rec(name).Array('c', 20u << 20, 1, zeros20); };
    auto realsBomb = [&](const char* name) { return Rec(name).Array('d', 9u << 20, 1, zeros72); };
    // Twenty million bytes declared, one short of what the stream holds.
    Rec shortVertices("Vertices");
    // The count is one more than the 20 MiB the stream inflates to, so this array can never be
    // filled. It replaces the real vertices, which the mesh does need.
    shortVertices.Array('c', (20u << 20) + 1, 1, zeros20);

    struct Case
    {
        const char* what;
        std::string file;
        const char* failure;  // null: the quad loads
    };
    const Case cases[] = {
        {"normals that map onto nothing",
            QuadFile({LayerElement("LayerElementNormal", 0, "NoMappingInformation", "Direct", bytesBomb("Normals"))}),
            nullptr},
        {"UVs indexed without an index array",
            QuadFile({LayerElement("LayerElementUV", 0, "ByPolygonVertex", "IndexToDirect", realsBomb("UV"))}), nullptr},
        {"a second normal layer",
            QuadFile({LayerElement("LayerElementNormal", 0, "ByPolygonVertex", "Direct",
                          Rec("Normals").Array('d', 12, 0, Raw<double>({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}))),
                LayerElement("LayerElementNormal", 1, "ByPolygonVertex", "Direct", realsBomb("Normals"))}),
            nullptr},
        {"edges", QuadFile({Rec("Edges").Array('i', 18u << 20, 1, zeros72)}), nullptr},
        {"vertices the stream does not fill", QuadFile({}, &shortVertices), "Vertices"},
    };
    for (const Case& c : cases)
    {
        ufbx_error error;
        // Declared outside the lambda, so the scene is still alive when the peak is taken and can
        // be examined afterwards.
        ScenePtr scene;
        long peak = PeakGrowth([&]() { scene = LoadBytes(c.file, error); });
        EXPECT_LT(peak, (long)kLimit) << c.what << " (" << c.file.size() << " bytes)";
        if (c.failure)
        {
            EXPECT_EQ(nullptr, scene.get()) << c.what;
            EXPECT_STREQ("Bad DEFLATE data", error.description.data) << c.what;
            // The error's info text must begin with the record's name; rfind at position 0 returns
            // 0 only for such a prefix.
            EXPECT_EQ(0u, std::string(error.info).rfind(c.failure, 0)) << c.what << ": " << error.info;
            continue;
        }
        ASSERT_NE(nullptr, scene.get()) << c.what << ": " << error.description.data;
        ASSERT_EQ(1u, scene->meshes.count) << c.what;
        const ufbx_mesh* mesh = scene->meshes.data[0];
        ASSERT_EQ(4u, mesh->num_indices) << c.what;
        // Corner 2 is the point (1, 1, 0), which shows that the real vertices were read although a
        // huge array sits beside them.
        EXPECT_EQ(1.0, mesh->vertex_position[2].y) << c.what;
        // UVs that ask for an index array and have none count as absent; the other files hold no
        // UVs at all.
        EXPECT_FALSE(mesh->vertex_uv.exists) << c.what;
    }
}

// Lengths the stored bytes cannot hold are refused when the file is parsed,
// naming the record; a short stream on a used array is refused when read.
TEST(UfbxArrays, ImpossibleLengthsAreRefusedNamingTheRecord)
{
    const std::string twelve = Raw<double>({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    struct Case
    {
        const char* what;
        char code;
        uint32_t count, encoding;
        std::string stored;
        const char* description;
    };
    // The stored data is 12 doubles, 96 bytes. Raw arrays must match exactly, so 13 (104 bytes)
    // and 11 (88 bytes) both fail. Deflate cannot expand beyond about 1032:1, so 400 MB out of
    // roughly a hundred bytes is impossible on its face. 13 compressed doubles pass that test and
    // fail only because the stream ends after 96 bytes.
    const Case cases[] = {
        {"raw, more than stored", 'd', 13, 0, twelve, "Failed to load"},
        {"raw, fewer than stored", 'd', 11, 0, twelve, "Failed to load"},
        {"zlib, past 1032:1", 'd', 50000000, 1, Zlib(twelve), "Bad DEFLATE data"},
        {"zlib, beyond the stream", 'd', 13, 1, Zlib(twelve), "Bad DEFLATE data"},
        {"zlib, not a stream", 'd', 12, 1, twelve, "Bad DEFLATE data"},
    };
    for (const Case& c : cases)
    {
        Rec vertices("Vertices");
        vertices.Array(c.code, c.count, c.encoding, c.stored);
        ufbx_error error;
        EXPECT_EQ(nullptr, LoadBytes(QuadFile({}, &vertices), error).get()) << c.what;
        EXPECT_STREQ(c.description, error.description.data) << c.what;
        EXPECT_EQ(0u, std::string(error.info).rfind("Vertices", 0)) << c.what << ": " << error.info;
    }
    // The same writer with honest arrays loads (compressed and raw).
    Rec vertices("Vertices");
    vertices.Array('d', 12, 1, Zlib(twelve));
    ufbx_error error;
    ScenePtr scene = LoadBytes(QuadFile({}, &vertices), error);
    ASSERT_NE(nullptr, scene.get()) << error.description.data;
    EXPECT_EQ(1.0, scene->meshes.data[0]->vertex_position[1].x);
}

// A sculpting program writes embedded media as "Content: ," with the
// base64 strings on the following lines; the empty first element is
// skipped and the strings are the record's values.
TEST(UfbxAscii, ContentListOpeningWithACommaLoads)
{
    std::string path = std::string(ZARN_SOURCE_DIR) + "/tests/fbx/embedded_media_leading_comma.fbx";
    ufbx_error error;
    ScenePtr scene = LoadPath(path, error);
    ASSERT_NE(nullptr, scene.get()) << error.description.data;
    ASSERT_EQ(1u, scene->root_node->children.count);
    const ufbx_node* plane = scene->root_node->children.data[0];
    EXPECT_STREQ("Plane", plane->name.data);
    EXPECT_EQ(2.0, plane->local_transform.translation.y);
    ASSERT_NE(nullptr, plane->mesh);
    EXPECT_EQ(4u, plane->mesh->num_indices);
    ASSERT_TRUE(plane->mesh->vertex_uv.exists);
    EXPECT_EQ(1.0, plane->mesh->vertex_uv[2].y);
    ASSERT_EQ(1u, plane->materials.count);
    EXPECT_STREQ("Paper", plane->materials.data[0]->name.data);

    std::string bytes = zarn_test::ReadFileBytes(path);
    zarn::fbx::Document doc;
    zarn::fbx::LoadError parseError;
    // The scene checks above say nothing about the embedded media, so the same bytes are parsed
    // once more into a Document, where the Content record can be looked at directly.
    ASSERT_TRUE(zarn::fbx::ParseAscii(bytes.data(), bytes.size(), doc, parseError));
    const zarn::fbx::Record* objects = doc.Child(doc.Top(), "Objects");
    ASSERT_NE(nullptr, objects);
    const zarn::fbx::Record* video = doc.Child(*objects, "Video");
    ASSERT_NE(nullptr, video);
    const zarn::fbx::Record* content = doc.Child(*video, "Content");
    ASSERT_NE(nullptr, content);
    // Two values, not three: the empty place before the leading comma does not count as a value.
    ASSERT_EQ(2u, content->numValues);
    std::string base64 = std::string(doc.String(*content, 0)) + std::string(doc.String(*content, 1));
    EXPECT_EQ("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGM4o6QEAALOARFa6phZAAAAAElFTkSuQmCC", base64);
    // The record after it is read as usual.
    EXPECT_EQ("Texture", doc.Sibling(*video)->name);
}

namespace
{

// Compares bit patterns, so 0.0 and -0.0 differ and neighbouring doubles are told apart. NaNs are
// treated as equal whatever their bits, since their sign and payload carry no meaning here.
bool SameReal(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

} // namespace

// One number parser: integers stay integers, everything else is a real,
// and the strtod path (for standard libraries without floating-point
// from_chars) gives the same doubles as from_chars.
TEST(UfbxAscii, NumberTokensReadTheSameOnBothPaths)
{
    using zarn::fbx::ParseNumber;
    using zarn::fbx::ValueType;
    struct Case
    {
        const char* token;
        bool integer;
        double value;
    };
    // Reading stops at the first character that does not fit: "12abc" gives the integer 12 and
    // "0x10" the integer 0. An incomplete exponent, as in "1e", leaves the value 1 but still makes
    // the token a real. Values too large for a double become infinity with their sign, and 1e-400
    // becomes 0. A token with no digits to read gives the real 0.
    const Case cases[] = {
        {"0", true, 0},
        {"-17", true, -17},
        {"+42", true, 42},
        {"9223372036854775807", true, 9223372036854775807.0},
        {"9223372036854775808", false, 9223372036854775808.0},  // past int64: a real
        {"0.1", false, 0.1},
        {"-2.5e-3", false, -2.5e-3},
        {"1E+10", false, 1e10},
        {"1e", false, 1},
        {".5", false, 0.5},
        {"5.", false, 5},
        {"1e400", false, HUGE_VAL},
        {"-1e400", false, -HUGE_VAL},
        {"1e-400", false, 0},
        {"4.9406564584124654e-324", false, 4.9406564584124654e-324},
        {"-1.#IND", false, -1},
        {"1.#INF", false, 1},
        {"inf", false, HUGE_VAL},
        {"-Infinity", false, -HUGE_VAL},
        {"0x10", true, 0},
        {"0x1p3", true, 0},
        {"12abc", true, 12},
        {"-", false, 0},
        {"e5", false, 0},
    };
    for (const Case& c : cases)
    {
        const char* end = c.token + std::strlen(c.token);
        zarn::fbx::Value v = ParseNumber(c.token, end);
        EXPECT_EQ(c.integer, v.type == ValueType::Integer) << c.token;
        EXPECT_TRUE(SameReal(c.value, v.AsReal())) << c.token << " read " << v.AsReal();
        // Integer tokens are excused from the strtod comparison. Standard strtod knows hexadecimal
        // and takes 0x10 as 16, while ParseNumber stops at the x.
        EXPECT_TRUE(SameReal(c.value, zarn::fbx::ParseRealWithStrtod(c.token, end)) || c.integer) << c.token;
    }
    EXPECT_TRUE(std::isnan(ParseNumber("nan", "nan" + 3).AsReal()));

#ifdef ZARN_FBX_REALS_FROM_CHARS
    // Every number token of the ASCII fixtures, plus random digit strings.
    std::vector<std::string> tokens;
    for (const std::string& name : FixtureNames())
    {
        std::string text = zarn_test::ReadFileBytes(zarn_test::FixturePath("fbx/" + name + ".fbx"));
        // Binary fixtures begin with this word and contain no number text.
        if (text.rfind("Kaydara", 0) == 0)
            continue;
        std::string token;
        // The added line break ends a token that reaches to the last character of the file;
        // without it that token would be dropped.
        for (char ch : text + "\n")
        {
            // '#' belongs to the set so that spellings such as 1.#IND stay in one piece.
            if (std::isalnum((unsigned char)ch) || ch == '.' || ch == '-' || ch == '+' || ch == '#')
                token += ch;
            else
            {
                // Words are collected too and sorted out here by their first character: from
                // "a1,-2.5" only "-2.5" is kept.
                if (!token.empty() && (std::isdigit((unsigned char)token[0]) || token[0] == '-' || token[0] == '.'))
                    tokens.push_back(token);
                token.clear();
            }
        }
    }
    uint32_t seed = 99;
    for (int i = 0; i < 20000; i++)
    {
        std::string t = i % 2 ? "-" : "";
        // The digits are listed four times, so 40 of the 45 characters are digits and most strings
        // contain a readable number, with signs, dots and exponents in odd places. Taking sizeof
        // minus 1 below leaves out the terminating NUL.
        static const char kChars[] = "0123456789012345678901234567890123456789.eE-+";
        for (int k = 0; k < 1 + i % 24; k++)
        {
            seed = seed * 1103515245u + 12345u;
            t += kChars[(seed >> 8) % (sizeof(kChars) - 1)];
        }
        tokens.push_back(t);
    }
    // The random strings make up 20000, so more than 20000 tokens must come from the fixtures. If
    // these were missing, the comparison would not pass unnoticed.
    ASSERT_GT(tokens.size(), 40000u);
    size_t differ = 0;
    for (const std::string& t : tokens)
    {
        const char* b = t.data();
        const char* e = b + t.size();
        // The counter is touched only when the two results differ, because && stops at a false
        // left side. All differences are counted, but only the first ten are printed.
        if (!SameReal(zarn::fbx::ParseRealWithFromChars(b, e), zarn::fbx::ParseRealWithStrtod(b, e)) && differ++ < 10)
            ADD_FAILURE() << "paths differ on " << t;
    }
    EXPECT_EQ(0u, differ);
#else
    // Without both parsers there is nothing to compare, and the test fails openly so that the gap
    // is not taken for a pass.
    FAIL() << "this standard library has no floating-point from_chars to compare the strtod path with";
#endif
}
