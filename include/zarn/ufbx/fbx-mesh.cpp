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
    const std::vector<int32_t>& vertexOfCorner;  // already clamped to the vertices
    const std::vector<uint32_t>& faceOfCorner;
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
    for (size_t i = 0; i < topo.numCorners; i++)
    {
        size_t key = 0;
        switch (mapping)
        {
        case Mapping::ByCorner: key = i; break;
        case Mapping::ByVertex: key = (size_t)topo.vertexOfCorner[i]; break;
        case Mapping::ByFace: key = topo.faceOfCorner[i]; break;
        default: key = 0; break;
        }
        int32_t value = (int32_t)std::min<size_t>(key, INT32_MAX);
        // A missing index reads as out of range, so it clamps to the last value.
        if (indexed)
            value = key < index.size() ? index[key] : -1;
        indices[i] = Clamp(value, valueCount);
    }
    return true;
}

bool ReadVec3Values(ArrayReader& arrays, const Record& r, std::vector<ufbx_vec3>& out)
{
    std::vector<double> raw;
    if (!arrays.Read(r, raw))
        return false;
    out.resize(raw.size() / 3);
    for (size_t i = 0; i < out.size(); i++)
    {
        out[i].x = raw[i * 3];
        out[i].y = raw[i * 3 + 1];
        out[i].z = raw[i * 3 + 2];
    }
    return true;
}

bool ReadVec2Values(ArrayReader& arrays, const Record& r, std::vector<ufbx_vec2>& out)
{
    std::vector<double> raw;
    if (!arrays.Read(r, raw))
        return false;
    out.resize(raw.size() / 2);
    for (size_t i = 0; i < out.size(); i++)
    {
        out[i].x = raw[i * 2];
        out[i].y = raw[i * 2 + 1];
    }
    return true;
}

} // namespace

bool ReadMesh(const Document& doc, ArrayReader& arrays, const Record& geometry, MeshData& mesh, LoadError& error)
{
    if (const Record* vertices = doc.Child(geometry, "Vertices"))
    {
        if (!ReadVec3Values(arrays, *vertices, mesh.positions))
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

    std::vector<int32_t> vertexOfCorner(polygon.size());
    std::vector<uint32_t> faceOfCorner(polygon.size());
    mesh.positionIndices.resize(polygon.size());
    uint32_t begin = 0;
    for (size_t i = 0; i < polygon.size(); i++)
    {
        int32_t v = polygon[i];
        bool last = v < 0;
        if (last)
            v = ~v;
        uint32_t clamped = Clamp(v, mesh.positions.size());
        vertexOfCorner[i] = (int32_t)clamped;
        mesh.positionIndices[i] = clamped;
        faceOfCorner[i] = (uint32_t)mesh.faces.size();
        if (last || i + 1 == polygon.size())
        {
            uint32_t n = (uint32_t)(i + 1 - begin);
            mesh.faces.push_back(ufbx_face{begin, n});
            mesh.numTriangles += n >= 3 ? n - 2 : 0;
            begin = (uint32_t)(i + 1);
        }
    }

    Topology topo{vertexOfCorner, faceOfCorner, polygon.size()};
    if (const Record* element = FirstLayerElement(doc, geometry, "LayerElementNormal"))
    {
        const Record* values = doc.Child(*element, "Normals");
        if (values && !ReadVec3Values(arrays, *values, mesh.normals))
            return false;
        mesh.hasNormals = MapCorners(doc, arrays, *element, "NormalsIndex", mesh.normals.size(), topo, mesh.normalIndices);
        if (error.Failed())
            return false;
        if (!mesh.hasNormals)
        {
            mesh.normals.clear();
            mesh.normalIndices.clear();
        }
    }
    if (const Record* element = FirstLayerElement(doc, geometry, "LayerElementUV"))
    {
        const Record* values = doc.Child(*element, "UV");
        if (values && !ReadVec2Values(arrays, *values, mesh.uvs))
            return false;
        mesh.hasUVs = MapCorners(doc, arrays, *element, "UVIndex", mesh.uvs.size(), topo, mesh.uvIndices);
        if (error.Failed())
            return false;
        if (!mesh.hasUVs)
        {
            mesh.uvs.clear();
            mesh.uvIndices.clear();
        }
    }
    return true;
}

} // namespace fbx
} // namespace zarn
