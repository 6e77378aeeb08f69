// Mesh geometry: faces from the polygon vertex index list and the
// per-corner position, normal and first UV set through every mapping
// (by corner, by vertex, by polygon, all same) and reference mode (direct,
// index to direct). Out-of-range indices are clamped so every corner reads
// a real value.
// Depends on fbx-arrays.h and ufbx.h.
#pragma once

#include <vector>

#include "fbx-arrays.h"
#include "ufbx.h"

namespace zarn
{
namespace fbx
{

struct MeshData
{
    std::vector<ufbx_face> faces;
    std::vector<ufbx_vec3> positions;
    std::vector<uint32_t> positionIndices;
    std::vector<ufbx_vec3> normals;
    std::vector<uint32_t> normalIndices;
    std::vector<ufbx_vec2> uvs;
    std::vector<uint32_t> uvIndices;
    bool hasPositions = false;
    bool hasNormals = false;
    bool hasUVs = false;
    size_t numVertices = 0;
    size_t numIndices = 0;
    size_t numTriangles = 0;
};

// Reads the geometry held by `geometry` (a 7.x Geometry record or a 6.x
// Model record).
bool ReadMesh(const Document& doc, ArrayReader& arrays, const Record& geometry, MeshData& mesh, LoadError& error);

} // namespace fbx
} // namespace zarn
