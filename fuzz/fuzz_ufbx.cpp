// libFuzzer target for the FBX loading layer: any bytes must load or fail
// with a reason; a loaded scene is walked so every pointer gets touched.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ufbx/ufbx.h"

// Loads the bytes with ufbx and either demands an error text or reads through the scene. The walk
// adds face corners, transforms, names and optional node attachments to a volatile sum, so the
// compiler cannot drop the reads. It must finish before the scene is freed, since all it touches
// is reached through the scene.
static void Walk(const ufbx_scene* scene)
{
    volatile double sink = 0;
    for (size_t i = 0; i < scene->meshes.count; i++)
    {
        const ufbx_mesh* m = scene->meshes.data[i];
        for (size_t f = 0; f < m->faces.count; f++)
        {
            const ufbx_face& face = m->faces.data[f];
            for (uint32_t c = face.index_begin; c < face.index_begin + face.num_indices; c++)
            {
                if (m->vertex_position.exists) sink = sink + m->vertex_position[c].x;
                if (m->vertex_normal.exists) sink = sink + m->vertex_normal[c].y;
                if (m->vertex_uv.exists) sink = sink + m->vertex_uv[c].x;
            }
        }
    }
    for (size_t i = 0; i < scene->nodes.count; i++)
    {
        const ufbx_node* n = scene->nodes.data[i];
        sink = sink + (double)std::strlen(n->name.data) + n->local_transform.translation.x + n->euler_rotation.z;
        for (size_t k = 0; k < n->materials.count; k++)
            sink = sink + (double)std::strlen(n->materials.data[k]->name.data);
        if (n->light) sink = sink + n->light->intensity + n->light->outer_angle;
        if (n->bone) sink = sink + n->bone->radius;
        if (n->camera) sink = sink + (double)std::strlen(n->camera->name.data);
        if (n->mesh) sink = sink + (double)n->mesh->num_triangles;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ufbx_load_opts opts;
    // Zeroing must come before the assignments below; options left at zero take the library's
    // defaults.
    std::memset(&opts, 0, sizeof(opts));
    opts.target_axes = ufbx_axes_right_handed_y_up;
    opts.target_unit_meters = 1.0;
    ufbx_error error;
    ufbx_scene* scene = ufbx_load_memory(data, size, &opts, &error);
    if (!scene)
    {
        // The error starts uninitialised, so a failed load has to fill in the description itself;
        // a null or empty one traps.
        if (!error.description.data || error.description.data[0] == '\0')
            __builtin_trap();
        return 0;
    }
    // A successful load must supply a root node, even for a scene with nothing else in it.
    if (!scene->root_node)
        __builtin_trap();
    Walk(scene);
    ufbx_free_scene(scene);
    return 0;
}
