// The FBX loading layer against the reference dumps beside each fixture,
// broken and damaged input, cycles, and freeing.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "ufbx/ufbx.h"

using nlohmann::json;

namespace
{

struct SceneDeleter
{
    void operator()(ufbx_scene* s) const { ufbx_free_scene(s); }
};
using ScenePtr = std::unique_ptr<ufbx_scene, SceneDeleter>;

ufbx_load_opts ImporterOptions()
{
    ufbx_load_opts opts;
    std::memset(&opts, 0, sizeof(opts));
    opts.target_axes = ufbx_axes_right_handed_y_up;
    opts.target_unit_meters = 1.0;
    return opts;
}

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

std::vector<std::string> FixtureNames()
{
    std::vector<std::string> names;
    std::string dir = zarn_test::FixturePath("fbx");
    if (DIR* d = opendir(dir.c_str()))
    {
        while (dirent* e = readdir(d))
        {
            std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".fbx")
                names.push_back(n.substr(0, n.size() - 4));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

json ReadJson(const std::string& path)
{
    std::ifstream in(path);
    return json::parse(in);
}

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
    std::map<uint32_t, uint64_t> ourIdToTheirs;
    std::map<uint64_t, uint32_t> theirIdToOurs;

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

    template <size_t N> void Reals(const std::string& path, const double* ours, const json& theirs)
    {
        for (size_t i = 0; i < N; i++)
            Real(path + "[" + std::to_string(i) + "]", ours[i], theirs[i]);
    }

    void Name(const std::string& path, ufbx_string ours, const json& theirs)
    {
        std::string t = theirs.get<std::string>();
        if (std::string(ours.data, ours.length) != t || std::strlen(ours.data) != ours.length)
            Diff(path, "name '" + std::string(ours.data, ours.length) + "' reference '" + t + "'");
    }

    void Exact(const std::string& path, int64_t ours, const json& theirs)
    {
        if (ours != theirs.get<int64_t>())
            Diff(path, "ours " + std::to_string(ours) + " reference " + theirs.dump());
    }

    void ElementId(const std::string& path, uint32_t ours, uint64_t theirs)
    {
        auto a = ourIdToTheirs.emplace(ours, theirs);
        auto b = theirIdToOurs.emplace(theirs, ours);
        if (a.first->second != theirs || b.first->second != ours)
            Diff(path, "element_id sharing differs from the reference");
    }

    void Attribute(const std::string& path, const ufbx_vertex_vec3& ours, const json& theirs, size_t corners)
    {
        if (theirs.is_null())
        {
            if (ours.exists)
                Diff(path, "exists but the reference has none");
            return;
        }
        if (!ours.exists)
            return Diff(path, "missing");
        for (size_t i = 0; i < corners; i++)
            Reals<3>(path + "[" + std::to_string(i) + "]", ours[i].v, theirs[i]);
    }

    void Attribute(const std::string& path, const ufbx_vertex_vec2& ours, const json& theirs, size_t corners)
    {
        if (theirs.is_null())
        {
            if (ours.exists)
                Diff(path, "exists but the reference has none");
            return;
        }
        if (!ours.exists)
            return Diff(path, "missing");
        for (size_t i = 0; i < corners; i++)
            Reals<2>(path + "[" + std::to_string(i) + "]", ours[i].v, theirs[i]);
    }

    template <typename Attr, size_t N> void Stats(const std::string& path, const Attr& ours, const json& theirs, size_t corners)
    {
        if (theirs.is_null())
        {
            if (ours.exists)
                Diff(path, "exists but the reference has none");
            return;
        }
        if (!ours.exists)
            return Diff(path, "missing");
        double sum[N] = {}, lo[N], hi[N];
        for (size_t k = 0; k < N; k++)
        {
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
            double range = std::max({1.0, std::fabs(Number(theirs["min"][k])), std::fabs(Number(theirs["max"][k]))});
            double t = Number(theirs["sum"][k]);
            if (std::fabs(sum[k] - t) > 1e-5 * (double)corners * range)
                Diff(path + ".sum[" + std::to_string(k) + "]", "ours " + Str(sum[k]) + " reference " + Str(t));
        }
    }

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
                    break;
                }
            }
        }
        if (m->vertex_normal.exists != j["normals"]["exists"].get<bool>()
            || m->vertex_normal.values.count != j["normals"]["count"].get<size_t>())
            Diff(path + ".normals", "exists/count " + std::to_string(m->vertex_normal.exists) + "/"
                + std::to_string(m->vertex_normal.values.count) + " reference " + j["normals"].dump());
        if (m->vertex_uv.exists != j["uvs"]["exists"].get<bool>()
            || m->vertex_uv.values.count != j["uvs"]["count"].get<size_t>())
            Diff(path + ".uvs", "exists/count " + std::to_string(m->vertex_uv.exists) + "/"
                + std::to_string(m->vertex_uv.values.count) + " reference " + j["uvs"].dump());
        if (m->num_indices != j["num_indices"].get<size_t>())
            return;
        if (j.contains("positions"))
        {
            Attribute(path + ".positions", m->vertex_position, j["positions"], m->num_indices);
            Attribute(path + ".normals_per_corner", m->vertex_normal, j["normals_per_corner"], m->num_indices);
            Attribute(path + ".uvs_per_corner", m->vertex_uv, j["uvs_per_corner"], m->num_indices);
        }
        if (j.contains("stats"))
        {
            const json& st = j["stats"];
            Stats<ufbx_vertex_vec3, 3>(path + ".stats.positions", m->vertex_position, st["positions"], m->num_indices);
            Stats<ufbx_vertex_vec3, 3>(path + ".stats.normals", m->vertex_normal, st["normals"], m->num_indices);
            Stats<ufbx_vertex_vec2, 2>(path + ".stats.uvs", m->vertex_uv, st["uvs"], m->num_indices);
        }
    }

    void Node(const std::string& parentPath, const ufbx_node* n, const json& j)
    {
        std::string path = parentPath + "/" + j["name"].get<std::string>();
        Name(path + ".name", n->name, j["name"]);
        if (n->is_root != j["is_root"].get<bool>())
            Diff(path, "is_root differs");
        Reals<3>(path + ".translation", n->local_transform.translation.v, j["translation"]);
        Reals<3>(path + ".euler_rotation", n->euler_rotation.v, j["euler_rotation"]);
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
    ASSERT_GE(names.size(), 30u) << "FBX fixtures missing under " << zarn_test::FixturePath("fbx");
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        json ref = ReadJson(zarn_test::FixturePath("fbx/" + name + ".json"));
        ufbx_error error;
        ScenePtr scene = LoadPath(zarn_test::FixturePath("fbx/" + name + ".fbx"), error);
        if (!ref["ok"].get<bool>())
        {
            EXPECT_EQ(nullptr, scene.get()) << "should fail like the reference: " << ref["error"];
            EXPECT_NE(nullptr, error.description.data);
            EXPECT_GT(std::strlen(error.description.data), 0u);
            continue;
        }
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
        Comparer cmp;
        const ufbx_transform& t = scene->root_node->local_transform;
        cmp.Reals<3>("root.scale", t.scale.v, ref["root"]["scale"]);
        cmp.Reals<4>("root.rotation", t.rotation.v, ref["root"]["rotation_quat"]);
        cmp.Reals<3>("root.translation", t.translation.v, ref["root"]["translation"]);
        EXPECT_TRUE(cmp.diffs.empty()) << Join(cmp.diffs);
    }
}
