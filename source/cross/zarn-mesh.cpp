// Mesh: points GL's vertex arrays at its data and draws it as triangles,
// points, lines or normal whiskers; single-vertex getters check their index.
#include "zarn-mesh.h"

#include <cstdio>

namespace zarn
{

// Null arrays and zero counts make a mesh that is not yet filled harmless: the draw calls emit
// nothing and the destructor's delete[] does nothing.
Mesh::Mesh()
    : indices(nullptr), indexCount(0), vertexCount(0), positions(nullptr), normals(nullptr), uvs(nullptr),
      uniqueId(0)
{
}

// The mesh owns its four arrays, so each must come from new[] and belong to no other mesh.
Mesh::~Mesh()
{
    delete[] indices;
    delete[] positions;
    delete[] normals;
    delete[] uvs;
}

// GL keeps client state between draws. An array this mesh lacks is therefore switched off, or GL
// would read on through the pointer an earlier mesh left. GL stores only the addresses, so the
// arrays must live until the draw call.
void Mesh::SetupVertexArrays()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions);
    if (normals != nullptr)
    {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, normals);
    }
    else
    {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (uvs != nullptr)
    {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    }
    else
    {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

void Mesh::DrawElements()
{
    SetupVertexArrays();
    // The pipeline would read through the null pointers.
    if (positions == nullptr || indices == nullptr || indexCount <= 0)
        return;
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
}

void Mesh::DrawPoints()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (positions == nullptr || indices == nullptr || indexCount <= 0)
        return;
    glDrawElements(GL_POINTS, indexCount, GL_UNSIGNED_SHORT, indices);
}

// Walks index positions at full width, so meshes with more than 65535
// indices show whole instead of wrapping back to the first triangles.
void Mesh::DrawLines()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    // Takes the indices three at a time, one closed outline per triangle: a count of 6 gives
    // rounds at k = 0 and k = 3.
    for (size_t k = 0; indexCount > 0 && k < (size_t)indexCount; k += 3)
    {
        vec3 a = PositionAt(k);
        vec3 b = PositionAt(k + 1);
        vec3 c = PositionAt(k + 2);
        glBegin(GL_LINE_LOOP);
        glVertex3f(a.x, a.y, a.z);
        glVertex3f(b.x, b.y, b.z);
        glVertex3f(c.x, c.y, c.z);
        glEnd();
    }
}

void Mesh::DrawNormals()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glBegin(GL_LINES);
    // Goes by index position, so a vertex shared by four triangles gets its whisker four times.
    // Without normals NormalAt returns zero and the whiskers have no length.
    for (size_t i = 0; indexCount > 0 && i < (size_t)indexCount; ++i)
    {
        vec3 p = PositionAt(i);
        vec3 n = NormalAt(i);
        glVertex3f(p.x, p.y, p.z);
        glVertex3f(p.x + n.x, p.y + n.y, p.z + n.z);
    }
    glEnd();
}

bool Mesh::HasIndexPosition(size_t i) const
{
    // The sign is tested before the cast, because a negative count would turn into a huge size_t
    // and let every position through.
    return indexCount > 0 && i < (size_t)indexCount && indices != nullptr;
}

// Looks up in two steps, index position to vertex slot to three floats. With indices {0, 1, 2, 2,
// 1, 3}, position 4 gives slot 1 and so floats 3, 4 and 5. Both steps are bounded, and a bad one
// yields the origin.
vec3 Mesh::PositionAt(size_t i) const
{
    if (!HasIndexPosition(i))
    {
        printf("No such index! %d > %d\n", (int)i, (int)indexCount);
        return vec3(0.0f, 0.0f, 0.0f);
    }
    size_t slot = indices[i];
    if (positions == nullptr || slot >= vertexCount)
        return vec3(0.0f, 0.0f, 0.0f);
    return vec3(positions[slot * 3], positions[slot * 3 + 1], positions[slot * 3 + 2]);
}

vec3 Mesh::NormalAt(size_t i) const
{
    if (!HasIndexPosition(i))
    {
        printf("No such index! %d > %d\n", (int)i, (int)indexCount);
        return vec3(0.0f, 0.0f, 0.0f);
    }
    size_t slot = indices[i];
    if (normals == nullptr || slot >= vertexCount)
        return vec3(0.0f, 0.0f, 0.0f);
    return vec3(normals[slot * 3], normals[slot * 3 + 1], normals[slot * 3 + 2]);
}

vec3 Mesh::GetPosition(GLushort i)
{
    return PositionAt(i);
}

vec3 Mesh::GetNormal(GLushort i)
{
    return NormalAt(i);
}

// Here v is a vertex slot, not a position in the index list as in GetPosition.
vec3 Mesh::GetPositionFromArray(size_t v)
{
    if (positions == nullptr || v >= vertexCount)
        return vec3(0.0f, 0.0f, 0.0f);
    return vec3(positions[v * 3], positions[v * 3 + 1], positions[v * 3 + 2]);
}

// Falls back to straight up, where NormalAt falls back to zero, so a caller still gets a unit
// vector.
vec3 Mesh::GetNormalFromArray(size_t v)
{
    if (normals == nullptr || v >= vertexCount)
        return vec3(0.0f, 1.0f, 0.0f);
    return vec3(normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]);
}

void Mesh::SetNormal(GLsizei v, const vec3& n)
{
    if (v < 0 || v >= indexCount || (uint32_t)v >= vertexCount || normals == nullptr)
        return;
    // The normal belongs to the vertex, so the change shows on every triangle that shares it.
    normals[(size_t)v * 3] = n.x;
    normals[(size_t)v * 3 + 1] = n.y;
    normals[(size_t)v * 3 + 2] = n.z;
}

bool Mesh::GetTriangleIndices(GLsizei t, GLushort& first, GLushort& second, GLushort& third)
{
    if (t < 0 || indices == nullptr)
        return false;
    // Worked out in 64 bits so that a large t cannot overflow. Triangle 1 has last = 5 and needs
    // at least 6 indices. On false the three outputs stay untouched.
    int64_t last = (int64_t)t * 3 + 2;
    if (last >= (int64_t)indexCount)
        return false;
    first = indices[last - 2];
    second = indices[last - 1];
    third = indices[last];
    return true;
}

} // namespace zarn
