// Mesh geometry and per-corner attributes.
// Depends on fbx-mesh.h.
#include "fbx-mesh.h"

#include <algorithm>

namespace zarn
{
namespace fbx
{
namespace
{

enum class Mapping
{
    None,
    ByCorner,
    ByVertex,
    ByFace,
    AllSame,
};

Mapping ParseMapping(std::string_view s)
{
    if (s == "ByPolygonVertex")
        return Mapping::ByCorner;
    if (s == "ByVertice" || s == "ByVertex")
        return Mapping::ByVertex;
    if (s == "ByPolygon")
        return Mapping::ByFace;
    if (s == "AllSame")
        return Mapping::AllSame;
    return Mapping::None;
}

uint32_t Clamp(int32_t index, size_t count)
{
    uint32_t u = (uint32_t)index;
    return u < count ? u : (uint32_t)(count - 1);
}

// The layer element of this kind with the lowest layer index.
const Record* FirstLayerElement(const Document& doc, const Record& geometry, std::string_view name)
{
    const Record* best = nullptr;
    int64_t bestIndex = 0;
    for (const Record* r = doc.Child(geometry, name); r; r = doc.Next(*r, name))
    {
        int64_t index = doc.Int(*r, 0, 0);
        if (!best || index < bestIndex)
        {
            best = r;
            bestIndex = index;
        }
    }
    return best;
}

struct Topology
{
    const std::vector<uint32_t>& vertexOfCorner;  // already clamped to the vertices
    const std::vector<ufbx_face>& faces;
    size_t numCorners;
};

// Fills `indices` (one per corner) for a layer element whose values number
// `valueCount`; false when the element cannot be mapped.
bool MapCorners(const Document& doc, ArrayReader& arrays, const Record& element, std::string_view indexName,
    size_t valueCount, const Topology& topo, std::vector<uint32_t>& indices)
{
    Mapping mapping = ParseMapping(doc.ChildString(element, "MappingInformationType"));
    std::string_view reference = doc.ChildString(element, "ReferenceInformationType");
    bool indexed = reference == "IndexToDirect" || reference == "Index";
    if (mapping == Mapping::None || valueCount == 0)
        return false;
    std::vector<int32_t> index;
    if (indexed)
    {
        const Record* indexRecord = doc.Child(element, indexName);
        if (!indexRecord && indexName == "NormalsIndex")
            indexRecord = doc.Child(element, "NormalIndex");
        if (!indexRecord || !arrays.Read(*indexRecord, index))
            return false;
        if (index.empty())
            return false;
    }
    indices.resize(topo.numCorners);
    // The key of each corner: its own number, its vertex, its face or 0.
    switch (mapping)
    {
    case Mapping::ByCorner:
        for (size_t i = 0; i < topo.numCorners; i++)
            indices[i] = (uint32_t)std::min<size_t>(i, UINT32_MAX);
        break;
    case Mapping::ByVertex:
        for (size_t i = 0; i < topo.numCorners; i++)
            indices[i] = topo.vertexOfCorner[i];
        break;
    case Mapping::ByFace:
        for (size_t f = 0; f < topo.faces.size(); f++)
        {
            const ufbx_face& face = topo.faces[f];
            for (uint32_t c = 0; c < face.num_indices; c++)
                indices[face.index_begin + c] = (uint32_t)f;
        }
        break;
    default:
        std::fill(indices.begin(), indices.end(), 0u);
        break;
    }
    for (size_t i = 0; i < topo.numCorners; i++)
    {
        uint32_t key = indices[i];
        // A missing index reads as out of range, so it clamps to the last value.
        int32_t value = indexed ? (key < index.size() ? index[key] : -1) : (int32_t)std::min<uint32_t>(key, INT32_MAX);
        indices[i] = Clamp(value, valueCount);
    }
    return true;
}

static_assert(sizeof(ufbx_vec3) == 3 * sizeof(double), "ufbx_vec3 is three packed reals");
static_assert(sizeof(ufbx_vec2) == 2 * sizeof(double), "ufbx_vec2 is two packed reals");

// Reads one layer element (normals or UVs): the per-corner indices first,
// and the values only when the element maps onto the corners, so values
// the scene would drop are never inflated. `has` tells whether it maps.
template <typename V>
bool ReadLayer(const Document& doc, ArrayReader& arrays, const Record& element, std::string_view valuesName,
    std::string_view indexName, const Topology& topo, std::vector<V>& values, std::vector<uint32_t>& indices,
    bool& has, LoadError& error)
{
    const Record* valuesRecord = doc.Child(element, valuesName);
    size_t valueCount = valuesRecord ? arrays.Count(*valuesRecord) / (sizeof(V) / sizeof(double)) : 0;
    has = MapCorners(doc, arrays, element, indexName, valueCount, topo, indices);
    if (error.Failed())
        return false;
    if (!has)
    {
        indices.clear();
        return true;
    }
    // Decodes straight into the vector storage: no second copy of big arrays.
    return arrays.ReadGroups(*valuesRecord, values);
}

} // namespace

bool ReadMesh(const Document& doc, ArrayReader& arrays, const Record& geometry, MeshData& mesh, LoadError& error)
{
    if (const Record* vertices = doc.Child(geometry, "Vertices"))
    {
        if (!arrays.ReadGroups(*vertices, mesh.positions))
            return false;
    }
    std::vector<int32_t> polygon;
    if (const Record* indices = doc.Child(geometry, "PolygonVertexIndex"))
    {
        if (!arrays.Read(*indices, polygon))
            return false;
    }
    if (polygon.size() > UINT32_MAX)
        return error.Fail("Failed to load");
    mesh.numVertices = mesh.positions.size();
    mesh.numIndices = polygon.size();
    // Corners must read a position even when the file gives none.
    if (mesh.positions.empty() && !polygon.empty())
        mesh.positions.push_back(ufbx_vec3{});
    mesh.hasPositions = !mesh.positions.empty();

    mesh.positionIndices.resize(polygon.size());
    uint32_t begin = 0;
    for (size_t i = 0; i < polygon.size(); i++)
    {
        int32_t v = polygon[i];
        bool last = v < 0;
        if (last)
            v = ~v;
        mesh.positionIndices[i] = Clamp(v, mesh.positions.size());
        if (last || i + 1 == polygon.size())
        {
            uint32_t n = (uint32_t)(i + 1 - begin);
            mesh.faces.push_back(ufbx_face{begin, n});
            mesh.numTriangles += n >= 3 ? n - 2 : 0;
            begin = (uint32_t)(i + 1);
        }
    }
    size_t numCorners = polygon.size();
    std::vector<int32_t>().swap(polygon);

    Topology topo{mesh.positionIndices, mesh.faces, numCorners};
    if (const Record* element = FirstLayerElement(doc, geometry, "LayerElementNormal"))
    {
        if (!ReadLayer(doc, arrays, *element, "Normals", "NormalsIndex", topo, mesh.normals, mesh.normalIndices,
                mesh.hasNormals, error))
            return false;
    }
    if (const Record* element = FirstLayerElement(doc, geometry, "LayerElementUV"))
    {
        if (!ReadLayer(doc, arrays, *element, "UV", "UVIndex", topo, mesh.uvs, mesh.uvIndices, mesh.hasUVs, error))
            return false;
    }
    return true;
}

} // namespace fbx
} // namespace zarn
