// Scene records and the scene graph: transforms, mesh getters and drawing,
// materials, building and lookups, model matrices against what drawing
// shows, the debug listing's layout, and freeing shared objects once.
#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "support/gl_context.h"
#include "zarn-font.h"
#include "zarn-image.h"
#include "zarn-light.h"
#include "zarn-material.h"
#include "zarn-mesh.h"
#include "zarn-node.h"
#include "zarn-scene.h"
#include "zarn-transform.h"

using namespace zarn;
using zarn_test::Pixel;

namespace
{

// Each component is checked by itself against an absolute tolerance, and EXPECT lets the test go
// on, so one wrong vector reports all of its bad components. The default of 1e-5 leaves room for
// float rounding where a 90 degree turn gives nearly, not exactly, 0 or 1.
void ExpectVec3(const vec3& actual, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(x, actual.x, tolerance);
    EXPECT_NEAR(y, actual.y, tolerance);
    EXPECT_NEAR(z, actual.z, tolerance);
}

// A mesh over the given corner positions, its indices given explicitly.
Mesh* MakeMesh(const std::vector<float>& positions, const std::vector<GLushort>& indices, bool withNormals = false,
               bool withUvs = false)
{
    // The arrays come from new[] and the mesh from new. The caller must either delete the mesh or
    // hand it to a Scene with AddMesh, not both.
    Mesh* mesh = new Mesh();
    // Three floats make one vertex slot, so the 12 floats of a square give 4 slots. The positions
    // should come in multiples of three, since the division drops a remainder.
    mesh->vertexCount = (uint32_t)(positions.size() / 3);
    mesh->positions = new float[positions.size()];
    std::copy(positions.begin(), positions.end(), mesh->positions);
    mesh->indexCount = (GLsizei)indices.size();
    mesh->indices = new GLushort[indices.size()];
    std::copy(indices.begin(), indices.end(), mesh->indices);
    // The z of each normal is its slot number plus one, so a getter that reads a neighbouring slot
    // returns a visibly different value. Slot 2, for example, holds (0, 0, 3).
    if (withNormals)
    {
        mesh->normals = new float[positions.size()];
        for (size_t v = 0; v < mesh->vertexCount; ++v)
        {
            mesh->normals[v * 3] = 0.0f;
            mesh->normals[v * 3 + 1] = 0.0f;
            mesh->normals[v * 3 + 2] = (float)(v + 1);
        }
    }
    // The trailing () zeroes the array, so every vertex samples the texture at (0, 0).
    if (withUvs)
        mesh->uvs = new float[mesh->vertexCount * 2]();
    return mesh;
}

// A square of half-size s around (cx, cy) in the z = 0 plane, two triangles.
Mesh* MakeSquare(float cx, float cy, float s, bool withUvs = false)
{
    // The corners run counter-clockwise from the lower left. Triangles 0-1-2 and 0-2-3 share the
    // diagonal from the lower left to the upper right corner, which the wireframe test looks for.
    return MakeMesh({cx - s, cy - s, 0, cx + s, cy - s, 0, cx + s, cy + s, 0, cx - s, cy + s, 0}, {0, 1, 2, 0, 2, 3},
                    false, withUvs);
}

// 1 model unit = 40 pixels, origin at the window's centre (320, 240).
void Begin2DUnits()
{
    // The context must exist before the first GL call below.
    zarn_test::EnsureGLContext();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 16 units over 640 pixels and 12 units over 480 pixels both give 40 pixels per unit, so
    // squares stay square. A point at x = 1 lands at 320 + 40 = 360.
    glOrtho(-8, 8, -6, 6, -100, 100);
    // Modelview stays the current matrix mode and starts as identity, so a mesh drawn directly
    // afterwards appears at its own coordinates.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // GL state outlives the draw that set it, so whatever could hide or tint pixels is switched
    // off here. With culling off the winding of a triangle does not matter, and with depth testing
    // off a later draw covers an earlier one.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // White leaves texture colours unchanged under GL's default modulation and makes untextured
    // shapes read back as 255.
    glColor3f(1, 1, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The window in screen pixels, y up, for the 2D listing.
void BeginScreenPixels()
{
    zarn_test::EnsureGLContext();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel here, so text rectangles have whole-number edges that can be compared
    // exactly rather than within a tolerance.
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Pixel bounds with both ends included: a shape from column 280 to column 359 is 359 - 280 + 1 =
// 80 pixels wide.
struct Box
{
    // The minimums start above any window coordinate and the maximums below, so the first lit
    // pixel sets all four. If nothing is lit, these start values remain and mean nothing, so count
    // has to be looked at first.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    int count = 0;
};

// Bounding box of the pixels that are not black, in window pixels.
Box LitBox(int x0, int y0, int w, int h)
{
    // The whole rectangle is fetched in one read and then indexed row by row as y * w + x.
    std::vector<Pixel> pixels = zarn_test::ReadPixels(x0, y0, w, h);
    Box box;
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const Pixel& p = pixels[(size_t)y * w + x];
            // One channel above 40 of 255 is enough, so pure red, green or blue counts as lit
            // while very dark pixels count as background.
            if (p.r > 40 || p.g > 40 || p.b > 40)
            {
                // Adding x0 and y0 turns positions within the rectangle into window positions, so
                // boxes from different regions can be compared directly.
                box.minX = std::min(box.minX, x0 + x);
                box.maxX = std::max(box.maxX, x0 + x);
                box.minY = std::min(box.minY, y0 + y);
                box.maxY = std::max(box.maxY, y0 + y);
                box.count++;
            }
        }
    }
    return box;
}

// Uploads width * height texels of four bytes each and returns the texture name, which the caller
// must release with glDeleteTextures. The texture is left unbound, so tests have to bind it
// themselves.
GLuint MakeTexture(int width, int height, const std::vector<uint8_t>& rgba)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL's default minifying filter needs mipmaps, and with the single level uploaded here the
    // texture would count as incomplete. Nearest filtering also keeps neighbouring texels from
    // blending, so tests can expect exact colours.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

} // namespace

TEST(Transform, MutatorsAddOrSet)
{
    Transform t;
    ExpectVec3(t.position, 0, 0, 0);
    ExpectVec3(t.rotationDegrees, 0, 0, 0);
    ExpectVec3(t.scale, 1, 1, 1);

    // Each mutator runs twice, or on top of a changed value, because a single call from zero
    // cannot tell adding from setting.
    t.Translate(vec3(1, 2, 3));
    ExpectVec3(t.position, 1, 2, 3);
    t.Translate(vec3(1, 2, 3));
    ExpectVec3(t.position, 2, 4, 6);

    t.Rotate(1, 30);
    t.Rotate(1, 30);
    ExpectVec3(t.rotationDegrees, 0, 60, 0);
    // Negative angles are added without wrapping: axis 0 must read -10 and not 350.
    t.Rotate(0, -10);
    t.Rotate(2, 5);
    ExpectVec3(t.rotationDegrees, -10, 60, 5);
    // Axes run from 0 to 2. One past the end, a negative and a large value must all be ignored,
    // leaving the three angles as they were.
    for (short axis : {3, -1, 100})
        t.Rotate(axis, 45);
    ExpectVec3(t.rotationDegrees, -10, 60, 5);

    // Scale setters replace the old value. If the second call multiplied instead, the result would
    // be (2, 4, 6) rather than (1, 2, 3).
    t.SetScalef(2);
    ExpectVec3(t.scale, 2, 2, 2);
    t.SetScale3f(vec3(1, 2, 3));
    ExpectVec3(t.scale, 1, 2, 3);
}

TEST(Records, Defaults)
{
    Material material;
    EXPECT_EQ("", material.name);
    EXPECT_EQ(1.0f, material.shininess);
    ExpectVec3(material.emissiveColor, 0, 0, 0);
    EXPECT_EQ(nullptr, material.texture);
    Image image;
    Material named("skin", &image);
    EXPECT_EQ("skin", named.name);
    EXPECT_EQ(&image, named.texture);
    EXPECT_EQ(1.0f, named.shininess);

    Mesh mesh;
    EXPECT_EQ(nullptr, mesh.indices);
    EXPECT_EQ(nullptr, mesh.positions);
    EXPECT_EQ(nullptr, mesh.normals);
    EXPECT_EQ(nullptr, mesh.uvs);
    EXPECT_EQ(0, mesh.indexCount);
    EXPECT_EQ(0u, mesh.vertexCount);
    EXPECT_EQ(0u, mesh.uniqueId);

    // The mesh and material live on the stack here, so a Node must not delete what it points to
    // when it is destroyed. Freeing them is the scene's job, through its own lists.
    Node node("n", &mesh, &material);
    EXPECT_EQ("n", node.name);
    EXPECT_EQ(&mesh, node.mesh);
    EXPECT_EQ(&material, node.material);
    EXPECT_EQ(nullptr, node.light);
    EXPECT_TRUE(node.children.empty());
    ExpectVec3(node.transform.scale, 1, 1, 1);

    Light light;
    EXPECT_EQ(Point, light.type);
    // 180 degrees is the cutoff that OpenGL treats as no cone at all, which suits a point light.
    EXPECT_EQ(180.0f, light.spotHalfAngle);
    EXPECT_EQ(1.0f, light.constantAttenuation);
    EXPECT_EQ(0.0f, light.LinearAttenuation);
    EXPECT_EQ(0.0f, light.QuadraticAttenuation);
    // The numeric values are pinned as well as the names, so reordering the enum fails here.
    EXPECT_EQ(0, (int)Point);
    EXPECT_EQ(1, (int)Spot);
    EXPECT_EQ(2, (int)Directional);
}

TEST(Mesh, GettersStayInBounds)
{
    // Two triangles over four slots; slot v has normal (0, 0, v + 1).
    Mesh* mesh = MakeMesh({0, 0, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 1, 2, 0, 2, 3}, true);

    // GetPosition and GetNormal go through the index list. Index 5 names slot 3, which holds (9,
    // 10, 11), and index 4 names slot 2, whose normal has z = 3.
    ExpectVec3(mesh->GetPosition(1), 3, 4, 5);
    ExpectVec3(mesh->GetPosition(5), 9, 10, 11);
    ExpectVec3(mesh->GetNormal(4), 0, 0, 3);
    // Six indices make 6 the first bad position. A bad position gives a zero vector and one line
    // on stdout with the position and the count, and 65535 is the largest value a GLushort can
    // carry.
    testing::internal::CaptureStdout();
    ExpectVec3(mesh->GetPosition(6), 0, 0, 0);
    ExpectVec3(mesh->GetNormal(65535), 0, 0, 0);
    EXPECT_EQ("No such index! 6 > 6\nNo such index! 65535 > 6\n", testing::internal::GetCapturedStdout());

    // The FromArray getters take a slot directly, so their limit is the four slots and not the six
    // indices. They print nothing when out of range, and the fallback normal is (0, 1, 0) while
    // the fallback position is zero.
    testing::internal::CaptureStdout();
    ExpectVec3(mesh->GetPositionFromArray(1), 3, 4, 5);
    ExpectVec3(mesh->GetPositionFromArray(4), 0, 0, 0);
    ExpectVec3(mesh->GetNormalFromArray(3), 0, 0, 4);
    ExpectVec3(mesh->GetNormalFromArray(4), 0, 1, 0);
    // The largest size_t would wrap around to a small number if the bounds check added to it or
    // multiplied it by three.
    ExpectVec3(mesh->GetNormalFromArray((size_t)-1), 0, 1, 0);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());

    // The 7s are markers that no index in this mesh equals, so an output left unwritten, or
    // written by a failing call, can be seen. Triangle 1 starts at index 3 and reads 0, 2, 3.
    GLushort a = 7, b = 7, c = 7;
    EXPECT_TRUE(mesh->GetTriangleIndices(1, a, b, c));
    EXPECT_EQ(0, a);
    EXPECT_EQ(2, b);
    EXPECT_EQ(3, c);
    a = b = c = 7;
    // Triangle 2 is the first one missing, -1 is negative, and 0x7FFFFFFF times three overflows 32
    // bits, so the limit has to hold without computing that product in an int.
    for (GLsizei t : {2, -1, 0x7FFFFFFF})
    {
        EXPECT_FALSE(mesh->GetTriangleIndices(t, a, b, c)) << t;
        EXPECT_EQ(7, a);
    }

    // SetNormal writes by slot, like the FromArray getters, and not through the index list.
    mesh->SetNormal(2, vec3(1, 2, 3));
    ExpectVec3(mesh->GetNormalFromArray(2), 1, 2, 3);
    // Slot 5 is below indexCount but past the four slots; -1 is neither.
    mesh->SetNormal(5, vec3(9, 9, 9));
    mesh->SetNormal(-1, vec3(9, 9, 9));
    // A stray write that landed inside the array would show as a 9 in x.
    for (size_t v = 0; v < 4; ++v)
        EXPECT_NE(9.0f, mesh->GetNormalFromArray(v).x);

    // With null arrays and zero counts, SetNormal has nothing to write to and the getter falls
    // back to its default normal.
    Mesh bare;
    bare.SetNormal(0, vec3(1, 1, 1));
    ExpectVec3(bare.GetNormalFromArray(0), 0, 1, 0);
    delete mesh;
}

// Meshes may hold more than 65535 indices over their 65536 slots: the 16-bit
// getters reach what they can address, and wireframe drawing shows every
// triangle instead of wrapping back to the first ones.
TEST(Mesh, MoreThan65535Indices)
{
    // 22000 triangles over six slots: slots 0-2 are a triangle far left,
    // used up to index 65534; slots 3-5 one far right, used from 65535 on.
    const size_t triangles = 22000;
    std::vector<float> positions = {-6, -1, 0, -5, -1, 0, -5.5f, 1, 0, 5, -1, 0, 6, -1, 0, 5.5f, 1, 0};
    std::vector<GLushort> indices;
    for (size_t t = 0; t < triangles; ++t)
    {
        // 21845 triangles use 21845 * 3 = 65535 indices, numbers 0 to 65534. Triangle 21845
        // therefore begins exactly at index 65535, the last one a 16-bit number can name.
        GLushort base = t < 21845 ? 0 : 3;
        indices.push_back(base);
        indices.push_back(base + 1);
        indices.push_back(base + 2);
    }
    Mesh* mesh = MakeMesh(positions, indices);
    // The checks below read index 65535, so a shorter list must end the test here.
    ASSERT_EQ(66000, mesh->indexCount);
    ExpectVec3(mesh->GetPosition(65535), 5, -1, 0);
    ExpectVec3(mesh->GetPosition(65534), -5.5f, 1, 0);
    GLushort a, b, c;
    // Triangle 21999 starts at index 65997, so its start must be computed in more than 16 bits.
    // Its third corner is index 65999, which names slot 3 + 2 = 5.
    EXPECT_TRUE(mesh->GetTriangleIndices(21999, a, b, c));
    EXPECT_EQ(5, c);

    Begin2DUnits();
    mesh->DrawLines();
    // The left triangle covers about x = 80 to 120 pixels and the right one 520 to 560. Reading
    // just the right half means that triangles drawn again from the start of the list cannot pass
    // for the later ones.
    Box right = LitBox(320, 0, 320, 480);
    EXPECT_GT(right.count, 0) << "the triangles past index 65535 were not drawn";
    Begin2DUnits();
    mesh->DrawNormals();  // no normals: zero-length lines, nothing read out of bounds
    delete mesh;
}

TEST(Mesh, DrawsTrianglesPointsAndWireframe)
{
    Mesh* square = MakeSquare(0, 0, 1);
    Begin2DUnits();
    square->DrawElements();
    EXPECT_EQ(255, zarn_test::ReadPixel(320, 240).r);
    // A half-size of 1 unit is 40 pixels, so the square fills columns 280 to 359 and 80 * 80 =
    // 6400 pixels. The margins allow for how a driver treats pixels on the edge.
    Box filled = LitBox(0, 0, 640, 480);
    EXPECT_NEAR(280, filled.minX, 1);
    EXPECT_NEAR(359, filled.maxX, 1);
    EXPECT_NEAR(6400, filled.count, 200);

    Begin2DUnits();
    // At size 1 the four corners light exactly four pixels. Corners used by both triangles fall on
    // the same pixel, so the count is the same whether points are drawn per slot or per index.
    glPointSize(1);
    square->DrawPoints();
    Box points = LitBox(0, 0, 640, 480);
    EXPECT_EQ(4, points.count);
    EXPECT_EQ(0, zarn_test::ReadPixel(320, 240).r);

    Begin2DUnits();
    square->DrawLines();
    Box lines = LitBox(0, 0, 640, 480);
    EXPECT_NEAR(280, lines.minX, 1);
    // A line along x = 1 lights the column it lies on, 360, while the filled square ends one
    // column earlier.
    EXPECT_NEAR(360, lines.maxX, 1);
    // Pixel (300, 260) is the point (-0.5, 0.5): inside the square, but well away from the
    // diagonal where y = x.
    EXPECT_EQ(0, zarn_test::ReadPixel(300, 260).r) << "wireframe filled the inside";
    EXPECT_GT(LitBox(318, 238, 5, 5).count, 0) << "the shared diagonal is missing";

    // Normals two units long along +x, from x 0, 1 and 0.
    Mesh* withNormals = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, true);
    for (GLsizei v = 0; v < 3; ++v)
        withNormals->SetNormal(v, vec3(2, 0, 0));
    Begin2DUnits();
    withNormals->DrawNormals();
    Box normals = LitBox(0, 0, 640, 480);
    // The leftmost normals start at x = 0, pixel 320. The one from x = 1 ends at 1 + 2 = 3 units,
    // pixel 320 + 120 = 440.
    EXPECT_NEAR(320, normals.minX, 1);
    EXPECT_NEAR(440, normals.maxX, 1);
    delete withNormals;
    delete square;
}

// The second mesh has no texture coordinates: it must be drawn with the
// current texture coordinate, not from the first mesh's array.
TEST(Mesh, LeavesNoStaleClientArrays)
{
    Begin2DUnits();
    // Left texel red, right texel green.
    GLuint texture = MakeTexture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
    Mesh* textured = MakeSquare(-3, 0, 1, true);  // uvs all (0, 0): red
    Mesh* bare = MakeSquare(3, 0, 1, false);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    textured->DrawElements();
    // An s of 0.75 falls in the right half of the two-texel texture. The coordinate is set after
    // the first draw because drawing with a texture coordinate array leaves GL's current
    // coordinate undefined.
    glTexCoord2f(0.75f, 0.5f);  // green
    bare->DrawElements();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);

    // The squares' centres at x = -3 and x = 3 are pixels 320 - 120 = 200 and 320 + 120 = 440.
    Pixel left = zarn_test::ReadPixel(200, 240);
    Pixel right = zarn_test::ReadPixel(440, 240);
    EXPECT_EQ(255, left.r);
    EXPECT_EQ(0, left.g);
    EXPECT_EQ(0, right.r) << "the bare mesh drew from the textured mesh's coordinates";
    EXPECT_EQ(255, right.g);
    // An array left enabled keeps pointing into the earlier mesh, and the next draw would read it
    // even after that mesh is deleted.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));

    // DrawPoints follows a textured draw here, so the same rule is checked on a path other than
    // DrawElements.
    textured->DrawElements();
    bare->DrawPoints();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    glDeleteTextures(1, &texture);
    delete textured;
    delete bare;
}

// Each draw call gets null pointers and zero counts and must return without touching them. Reading
// back the whole window shows that nothing was drawn either.
TEST(Mesh, NullArraysDrawNothing)
{
    Begin2DUnits();
    Mesh empty;
    empty.DrawElements();
    empty.DrawPoints();
    empty.DrawLines();
    empty.DrawNormals();
    EXPECT_EQ(0, LitBox(0, 0, 640, 480).count);
}

TEST(Material, ApplyBindsOrDisablesTexturing)
{
    Begin2DUnits();
    GLuint blue = MakeTexture(1, 1, {0, 0, 255, 255});
    Image image;
    // The image wraps a texture name that already exists, and the test deletes that name itself at
    // the end.
    image.LoadGLName(blue, 1, 1, RGBA);
    Material textured("t", &image);
    Material bare("b", nullptr);
    Mesh* square = MakeSquare(0, 0, 1, true);

    textured.Apply();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    square->DrawElements();
    Pixel p = zarn_test::ReadPixel(320, 240);
    EXPECT_EQ(0, p.r);
    EXPECT_EQ(255, p.b);

    // A material without a texture after a textured one draws untextured
    // (white here), not with the stale blue texture.
    bare.Apply();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // The start value of -1 keeps a query that wrote nothing from passing as texture 0.
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(0, bound);
    // The second draw covers the same pixels without a clear. Blue is 255 in both cases, so red
    // rising from 0 to 255 is what proves the texture is gone.
    square->DrawElements();
    p = zarn_test::ReadPixel(320, 240);
    EXPECT_EQ(255, p.r);
    EXPECT_EQ(255, p.b);
    glDeleteTextures(1, &blue);
    delete square;
}

TEST(Scene, BuildingRenamesRootAndKeepsPreOrder)
{
    Scene scene;
    // Lookups in a scene without a root must return null instead of following a null pointer.
    EXPECT_EQ(nullptr, scene.GetRootNode());
    EXPECT_EQ(nullptr, scene.GetNodeByIndex(0));
    EXPECT_EQ(nullptr, scene.GetNode("ROOT"));

    // With no active parent set, a pushed node becomes the root and loses its own name to "ROOT".
    // Another push in that state replaces the root rather than adding a child.
    Node* box = new Node("Box", nullptr, nullptr);
    scene.PushChildNode(box);
    EXPECT_EQ(box, scene.GetRootNode());
    EXPECT_EQ("ROOT", box->name);
    Node* root = new Node("Other", nullptr, nullptr);
    scene.PushChildNode(root);
    EXPECT_EQ(root, scene.GetRootNode());
    EXPECT_EQ("ROOT", root->name);
    delete box;  // a replaced root goes back to the caller

    Node* a = new Node("A", nullptr, nullptr);
    Node* b = new Node("B", nullptr, nullptr);
    Node* e = new Node("E", nullptr, nullptr);
    Node* laterB = new Node("B", nullptr, nullptr);
    scene.SetActiveParentNode(root);
    scene.PushChildNode(a);
    scene.PushChildNode(b);
    ASSERT_EQ(2u, root->children.size());
    EXPECT_EQ(a, root->children[0]);
    EXPECT_EQ(b, root->children[1]);
    // Children attach to whichever node was made active last, so the order of these calls shapes
    // the tree: A holds E, and B holds the second B.
    scene.SetActiveParentNode(a);
    scene.PushChildNode(e);
    scene.SetActiveParentNode(b);
    scene.PushChildNode(laterB);

    // Pre-order visits a node, then its whole first subtree, then the next. It differs here from
    // creation order and from going level by level, both of which would put b before e.
    const Node* expected[] = {root, a, e, b, laterB};
    for (short i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], scene.GetNodeByIndex(i)) << i;
    // Five nodes make 5 the first missing index, and 32767 is the largest short.
    for (short i : {5, -1, 32767})
        EXPECT_EQ(nullptr, scene.GetNodeByIndex(i)) << i;

    // Names must match exactly, including case and trailing spaces. Of the two nodes called "B",
    // the one met first in pre-order wins.
    EXPECT_EQ(b, scene.GetNode("B"));
    EXPECT_EQ(nullptr, scene.GetNode("b"));
    EXPECT_EQ(nullptr, scene.GetNode("B "));
    EXPECT_EQ(e, scene.GetNode("E"));
    EXPECT_EQ(root, scene.GetNode("ROOT"));
}

TEST(Scene, ListLookupsTakeTheFirstMatch)
{
    Scene scene;
    Material* first = new Material("skin", nullptr);
    Material* second = new Material("skin", nullptr);
    scene.AddMaterial(first);
    scene.AddMaterial(second);
    EXPECT_EQ(first, scene.GetMaterial("skin"));
    EXPECT_EQ(nullptr, scene.GetMaterial("Skin"));
    // The image is declared after the scene and so is destroyed before it. This relies on the
    // scene's destructor not touching the textures of its materials.
    Image image;
    scene.SetMaterialTexture("skin", &image);
    EXPECT_EQ(&image, first->texture);
    EXPECT_EQ(nullptr, second->texture);

    // An unknown name changes no material and is reported on stdout.
    testing::internal::CaptureStdout();
    scene.SetMaterialTexture("bark", &image);
    EXPECT_EQ("No material found with name bark\n", testing::internal::GetCapturedStdout());

    Mesh* m1 = new Mesh();
    m1->name = "cube";
    m1->uniqueId = 7;
    // Two meshes may share a name but differ in id, so the second one can be reached by id
    // although a search by name stops at the first.
    Mesh* m2 = new Mesh();
    m2->name = "cube";
    m2->uniqueId = 9;
    scene.AddMesh(m1);
    scene.AddMesh(m2);
    EXPECT_EQ(m1, scene.GetMesh("cube"));
    EXPECT_EQ(nullptr, scene.GetMesh("Cube"));
    EXPECT_EQ(m2, scene.GetMeshByUniqueId(9));
    EXPECT_EQ(m1, scene.GetMeshByUniqueId(7));
    EXPECT_EQ(nullptr, scene.GetMeshByUniqueId(8));

    Light* lamp = new Light();
    lamp->name = "lamp";
    scene.AddLight(lamp);
    ASSERT_EQ(1u, scene.lights.size());
    EXPECT_EQ(lamp, scene.GetLight("lamp"));
    EXPECT_EQ(nullptr, scene.GetLight("Lamp"));
}

// The scene frees each shared mesh and material once, the nodes' lights and
// its listed lights once, and never the textures (the sanitizer build checks).
TEST(Scene, DestructorFreesSharedObjectsOnce)
{
    Image image;
    Scene* scene = new Scene();
    Mesh* mesh = MakeSquare(0, 0, 1);
    Material* material = new Material("m", &image);
    // Between the list and the two nodes, four pointers lead to this one mesh, which must still be
    // deleted once.
    scene->AddMesh(mesh);
    scene->AddMesh(mesh);
    scene->AddMaterial(material);
    Node* root = new Node("r", mesh, material);
    Node* child = new Node("c", mesh, material);
    // This light is reachable both from its node and from the scene's list, while the one added
    // last is in the list alone. Both must be freed, neither twice.
    child->light = new Light();
    scene->PushChildNode(root);
    scene->SetActiveParentNode(root);
    scene->PushChildNode(child);
    scene->AddLight(child->light);
    scene->AddLight(new Light());
    delete scene;
    EXPECT_EQ(1.0f, image.red);
}

namespace
{
// Root at (1, 0, 0) turned 90 degrees about Y, child at (0, 0, 1) carrying
// a small square in its local YZ plane (which the turn faces to the viewer).
struct TurnedPair
{
    // The scene owns the nodes and the mesh, so the two pointers below are valid as long as the
    // pair exists.
    Scene scene;
    Node* root;
    Node* child;
    TurnedPair()
    {
        root = new Node("root", nullptr, nullptr);
        root->transform.position = vec3(1, 0, 0);
        root->transform.rotationDegrees = vec3(0, 90, 0);
        // The corners differ in y and z and all have x = 0, so without the turn the square is
        // edge-on and lights no area. After the turn its z extent of 0.2 units becomes a width of
        // 8 pixels.
        Mesh* square = MakeMesh({0, -0.1f, -0.1f, 0, -0.1f, 0.1f, 0, 0.1f, 0.1f, 0, 0.1f, -0.1f}, {0, 1, 2, 0, 2, 3});
        scene.AddMesh(square);
        child = new Node("child", square, nullptr);
        child->transform.position = vec3(0, 0, 1);
        // The root must be pushed before any parent is active. After SetActiveParentNode the next
        // push adds a child.
        scene.PushChildNode(root);
        scene.SetActiveParentNode(root);
        scene.PushChildNode(child);
    }
};

// Centre of the drawn square in model units.
float DrawnCentreX(Scene& scene)
{
    Begin2DUnits();
    scene.Draw();
    Box box = LitBox(0, 0, 640, 480);
    EXPECT_GT(box.count, 0);
    // The + 1 is needed because both ends are included. Columns 396 to 403 give (396 + 403 + 1) /
    // 2 = 400, and (400 - 320) / 40 = 2 units.
    return ((box.minX + box.maxX + 1) / 2.0f - 320.0f) / 40.0f;
}
} // namespace

TEST(Scene, WorldPositionIgnoresScaleWhileDrawingAppliesIt)
{
    TurnedPair pair;
    // The turn carries the child's offset (0, 0, 1) to (1, 0, 0), and adding the root's (1, 0, 0)
    // gives (2, 0, 0).
    ExpectVec3(pair.scene.GetWorldPosition(pair.child), 2, 0, 0);
    ExpectVec3(pair.scene.GetWorldPosition(pair.root), 1, 0, 0);
    EXPECT_NEAR(2.0f, DrawnCentreX(pair.scene), 0.05f);

    glm::mat4 m = pair.scene.GetModelMatrix(pair.child);
    // glm stores matrices by column, so m[3] is the translation and the second subscript picks x,
    // y or z.
    EXPECT_NEAR(2.0f, m[3][0], 1e-5f);
    EXPECT_NEAR(0.0f, m[3][1], 1e-5f);
    EXPECT_NEAR(0.0f, m[3][2], 1e-5f);
    // Turned 90 degrees about Y: x goes to -z, z goes to x, y stays.
    glm::vec4 x = m * glm::vec4(1, 0, 0, 0);
    // A w of 0 makes these vectors directions, so the translation drops out and the rotation shows
    // alone.
    glm::vec4 z = m * glm::vec4(0, 0, 1, 0);
    EXPECT_NEAR(-1.0f, x.z, 1e-5f);
    EXPECT_NEAR(0.0f, x.x, 1e-5f);
    EXPECT_NEAR(1.0f, z.x, 1e-5f);
    EXPECT_NEAR(1.0f, m[1][1], 1e-5f);

    // Drawing doubles the child's offset and puts it at 1 + 2 * 1 = 3, while GetWorldPosition and
    // GetModelMatrix leave scale out and stay at 2. Code that places things by those getters will
    // not match a scaled parent's picture.
    pair.root->transform.SetScalef(2);
    ExpectVec3(pair.scene.GetWorldPosition(pair.child), 2, 0, 0);
    EXPECT_NEAR(2.0f, pair.scene.GetModelMatrix(pair.child)[3][0], 1e-5f);
    EXPECT_NEAR(3.0f, DrawnCentreX(pair.scene), 0.05f);

    // Not in the tree: no position, and the root's own matrix.
    Node stranger;
    ExpectVec3(pair.scene.GetWorldPosition(&stranger), 0, 0, 0);
    EXPECT_NEAR(1.0f, pair.scene.GetModelMatrix(&stranger)[3][0], 1e-5f);
    // Column 0, row 2 is the z that the x axis turns to, so -1 confirms the root's rotation is in
    // the matrix along with its position.
    EXPECT_NEAR(-1.0f, pair.scene.GetModelMatrix(&stranger)[0][2], 1e-5f);
}

TEST(Scene, SiblingsDoNotSeeEachOther)
{
    Scene scene;
    Node* root = new Node();
    Node* first = new Node();
    Node* second = new Node();
    Node* grandchild = new Node();
    first->transform.position = vec3(5, 0, 0);
    second->transform.position = vec3(0, 1, 0);
    grandchild->transform.position = vec3(0, 0, 2);
    scene.PushChildNode(root);
    scene.SetActiveParentNode(root);
    scene.PushChildNode(first);
    scene.PushChildNode(second);
    scene.SetActiveParentNode(second);
    scene.PushChildNode(grandchild);
    // The search passes through the first child before it reaches the second. If that child's
    // offset were not undone on the way back, the result would be (5, 1, 2).
    ExpectVec3(scene.GetWorldPosition(grandchild), 0, 1, 2);
    ExpectVec3(scene.GetWorldPosition(first), 5, 0, 0);
}

TEST(Scene, DrawRestoresMatrixAndTextureState)
{
    Begin2DUnits();
    Scene empty;
    GLuint texture = MakeTexture(1, 1, {0, 0, 255, 255});
    // Texturing is left on with a texture bound on purpose: Draw must reset both even when there
    // is no node to draw.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    empty.Draw();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(0, bound);
    EXPECT_EQ(0, LitBox(0, 0, 640, 480).count);

    // A textured node then a plain one: the plain mesh has no material, so it
    // uses the binding current at that point; Draw then resets it.
    Image image;
    image.LoadGLName(texture, 1, 1, RGBA);
    TurnedPair pair;
    Material* material = new Material("blue", &image);
    pair.scene.AddMaterial(material);
    pair.child->material = material;
    // Two floats for each of the four corners, allocated with new[] like the mesh's other arrays.
    // All zero is enough for a texture of one texel.
    pair.child->mesh->uvs = new float[8]();
    GLint depthBefore = 0;
    // Comparing the stack depth before and after catches a push without its pop, which a single
    // picture would not show.
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    pair.scene.Draw();
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthBefore, depthAfter);
    // The child's world x of 2 units is pixel 320 + 80 = 400.
    Pixel p = zarn_test::ReadPixel(400, 240);
    EXPECT_EQ(255, p.b);
    EXPECT_EQ(0, p.r);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glDeleteTextures(1, &texture);
}

// Deeper than the modelview stack holds (32 on this driver): the two
// leaves below a chain of 40 steps of 0.1 still land where they belong.
TEST(Scene, DrawsTreesDeeperThanTheMatrixStack)
{
    Scene scene;
    Node* node = new Node();
    scene.PushChildNode(node);
    for (int i = 0; i < 40; ++i)
    {
        Node* next = new Node();
        next->transform.position = vec3(0.1f, 0, 0);
        // Moving the active parent down at every step makes a chain rather than 40 siblings. The
        // offsets add up to 40 * 0.1 = 4 units at the deepest node.
        scene.SetActiveParentNode(node);
        scene.PushChildNode(next);
        node = next;
    }
    Mesh* square = MakeSquare(0, 0, 0.25f);
    scene.AddMesh(square);
    // Two leaves show that the matrix is restored between siblings. If the first leaf's offset
    // stayed in place, the second would be drawn at y = 2 - 2 = 0.
    Node* up = new Node("up", square, nullptr);
    up->transform.position = vec3(0, 2, 0);
    Node* down = new Node("down", square, nullptr);
    down->transform.position = vec3(0, -2, 0);
    scene.SetActiveParentNode(node);
    scene.PushChildNode(up);
    scene.PushChildNode(down);

    Begin2DUnits();
    glMatrixMode(GL_MODELVIEW);
    scene.Draw();
    // A push onto a full matrix stack sets GL_STACK_OVERFLOW and changes nothing else, so the
    // error flag is checked as well as the picture.
    EXPECT_EQ(GL_NO_ERROR, (int)glGetError());
    // Each leaf is 20 pixels high and 80 pixels from the middle row, so splitting the window at
    // 240 puts one in each half.
    Box upper = LitBox(0, 240, 640, 240);
    Box lower = LitBox(0, 0, 640, 240);
    // Centres at x = 4 units (480 px), y = +-2 units (240 +- 80 px).
    EXPECT_NEAR(480.0f, (upper.minX + upper.maxX + 1) / 2.0f, 1.0f);
    EXPECT_NEAR(320.0f, (upper.minY + upper.maxY + 1) / 2.0f, 1.0f);
    EXPECT_NEAR(480.0f, (lower.minX + lower.maxX + 1) / 2.0f, 1.0f);
    EXPECT_NEAR(160.0f, (lower.minY + lower.maxY + 1) / 2.0f, 1.0f);
    GLfloat after[16];
    // GL returns the matrix by column: element 12 is the x translation, which would be 4 if the
    // chain's offsets were left behind, and element 0 is the x scale.
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(0.0f, after[12]) << "the caller's matrix was not restored";
    EXPECT_EQ(1.0f, after[0]);
}

TEST(Scene, DebugDrawLayout)
{
    BeginScreenPixels();
    // A sheet that is solid white: each printed line is one exact rectangle,
    // 16 pixels high, starting at the line's x and hanging down from its y.
    GLuint white = MakeTexture(128, 64, std::vector<uint8_t>(128 * 64 * 4, 255));
    Image sheet;
    sheet.LoadGLName(white, 128, 64, RGBA);
    Font font;
    // Cells of 8 by 8 starting at the space character divide the 128 by 64 sheet into 16 * 8 = 128
    // glyphs, enough for the characters printed here.
    font.LoadFromImage(sheet, 8, 8, ' ');

    Scene scene;
    Node* root = new Node();
    Node* child = new Node("kid", nullptr, nullptr);
    // 1.25 is exact in binary and halfway between two one-decimal values, so it is listed as 1.2.
    // The check measures the text's width and so depends on the number of characters, not on the
    // digits.
    child->transform.position = vec3(1.25f, -2, 3);
    scene.PushChildNode(root);
    scene.SetActiveParentNode(root);
    scene.PushChildNode(child);

    struct Line
    {
        int x, y;
        const char* text;
    };
    struct Case
    {
        u32 flags;
        std::vector<Line> lines;
    };
    // Each level of depth indents by 16 pixels and each line steps down by 18. Flag 4 adds a
    // position line under the name at the same indent, so the y values run 400, 382, 364, 346.
    // Flags 3 must give the same listing as 0.
    const Case cases[] = {
        {4, {{10, 400, "0: ROOT"}, {10, 382, "P(0.0,0.0,0.0)"}, {26, 364, "1: kid"}, {26, 346, "P(1.2,-2.0,3.0)"}}},
        {0, {{10, 400, "0: ROOT"}, {26, 382, "1: kid"}}},
        {3, {{10, 400, "0: ROOT"}, {26, 382, "1: kid"}}},
    };
    for (const Case& c : cases)
    {
        // The listings overlap, so the window is cleared before each case.
        BeginScreenPixels();
        scene.DebugDraw(&font, 10, 400, c.flags);
        for (const Line& line : c.lines)
        {
            // The text's rows are y - 16 .. y - 1 in pixels.
            Box box = LitBox(0, line.y - 16, 640, 16);
            // Characters are 16 pixels wide on screen, so the 7 characters of "0: ROOT" take 112
            // pixels, from 10 to 121. The box spans the whole window width, so anything stray
            // beside the line fails too.
            int width = (int)std::string(line.text).size() * 16;
            EXPECT_EQ(line.x, box.minX) << line.text << " flags " << c.flags;
            EXPECT_EQ(line.x + width - 1, box.maxX) << line.text << " flags " << c.flags;
            EXPECT_EQ(line.y - 16, box.minY) << line.text;
            EXPECT_EQ(line.y - 1, box.maxY) << line.text;
        }
        const Line& last = c.lines.back();
        // The strip ends just under the last line's lowest row. With flags 4 that line is at 346,
        // so rows 0 to 329 must be black.
        EXPECT_EQ(0, LitBox(0, 0, 640, last.y - 16).count) << "lines below the listing, flags " << c.flags;
        EXPECT_EQ(0, LitBox(0, 400, 640, 80).count) << "lines above the listing";
    }
    BeginScreenPixels();
    Scene empty;
    empty.DebugDraw(&font, 10, 400, 4);
    EXPECT_EQ(0, LitBox(0, 0, 640, 480).count);
    glDeleteTextures(1, &white);
}
