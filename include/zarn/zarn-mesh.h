// zarn-mesh: triangles kept in plain arrays for glDrawElements.
//
// Positions, normals and texture coordinates share one list of 16-bit
// indices, so slot i of each array belongs together and a mesh can have no
// more than 65536 slots. The arrays are new[]-allocated and the mesh deletes
// them with itself. Uses zarn-types and OpenGL.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "zarn-types.h"

namespace zarn
{

class Mesh
{
public:
    GLushort* indices;
    GLsizei indexCount;
    uint32_t vertexCount;
    float* positions;
    float* normals;
    float* uvs;
    std::string name;
    uint32_t uniqueId;

    // The most vertex slots that 16-bit indices can address.
    static const uint32_t MaxVertexSlots = 65536;

    Mesh();
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Points the client arrays at this mesh's arrays. Arrays the mesh lacks
    // are switched off, so a mesh never draws from an earlier mesh's data.
    void SetupVertexArrays();
    void DrawElements();
    void DrawPoints();
    void DrawLines();
    void DrawNormals();

    // By index position (the i-th entry of indices).
    vec3 GetPosition(GLushort i);
    vec3 GetNormal(GLushort i);
    // By vertex slot.
    vec3 GetPositionFromArray(size_t v);
    vec3 GetNormalFromArray(size_t v);
    void SetNormal(GLsizei v, const vec3& n);
    bool GetTriangleIndices(GLsizei t, GLushort& first, GLushort& second, GLushort& third);

private:
    bool HasIndexPosition(size_t i) const;
    vec3 PositionAt(size_t i) const;
    vec3 NormalAt(size_t i) const;
};

} // namespace zarn
