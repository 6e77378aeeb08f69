// The pixels an FBX model loaded by the importer draws, on the test's GL
// context: a model's nodes where their world positions say, and the card's
// present with its texture and its faces wound outwards.
#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fbx_import_helpers.h"
#include "support/fixtures.h"
#include "support/gl_context.h"
#include "zarn-fbx.h"
#include "zarn-image.h"
#include "zarn-png.h"
#include "zarn-scene.h"

using namespace zarn;

namespace
{
// Looks straight down the y axis: world x to the right, world z downwards,
// 1 unit = 40 pixels, the origin at the window's centre.
void BeginTopView()
{
    zarn_test::EnsureGLContext();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-8, 8, -6, 6, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
    glClearColor(0.2f, 0.2f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

zarn_test::Pixel PixelAt(float x, float z)
{
    return zarn_test::ReadPixel((int)std::lround(320 + 40 * x), (int)std::lround(240 - 40 * z));
}

GLuint SolidTexture(uint8_t r, uint8_t g, uint8_t b)
{
    GLuint name = 0;
    const uint8_t texel[4] = {r, g, b, 255};
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}
} // namespace

// Eight heads in a ring of radius 3.1 around an empty centre: each shows
// where its node's world position says, untextured and then textured.
TEST(FbxImport, DrawsALoadedModel)
{
    Imported ring;
    Import(zarn_test::FixturePath("fbx/blender7400_instancing.fbx"), false, ring);
    ASSERT_NE(nullptr, ring.scene);

    BeginTopView();
    ring.scene->Draw();
    zarn_test::Pixel clear = PixelAt(0, 0);
    EXPECT_EQ(51, clear.r);
    EXPECT_EQ(51, PixelAt(7.5f, 5.5f).r);
    for (Node* node : ring.scene->GetRootNode()->children)
    {
        vec3 at = ring.scene->GetWorldPosition(node);
        zarn_test::Pixel p = PixelAt(at.x, at.z);
        EXPECT_EQ(255, p.r) << node->name << " at (" << at.x << ", " << at.z << ")";
        EXPECT_EQ(255, p.b) << node->name;
    }

    // Texture every head through a material added by name, as an
    // application does after loading.
    GLuint green = SolidTexture(0, 255, 0);
    Image image;
    image.LoadGLName(green, 1, 1, RGBA);
    Material* material = new Material("paint", &image);
    ring.scene->AddMaterial(material);
    for (Node* node : ring.scene->GetRootNode()->children)
        node->material = material;
    BeginTopView();
    ring.scene->Draw();
    for (Node* node : ring.scene->GetRootNode()->children)
    {
        vec3 at = ring.scene->GetWorldPosition(node);
        zarn_test::Pixel p = PixelAt(at.x, at.z);
        EXPECT_EQ(0, p.r) << node->name;
        EXPECT_EQ(255, p.g) << node->name;
    }
    EXPECT_EQ(51, PixelAt(0, 0).g);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glDeleteTextures(1, &green);

    // The big grid, split in two meshes, shows whole: 10 x 10 units at
    // y = -100, corners (-5, -5) to (5, 5) in its own plane.
    Imported big;
    Import(zarn_test::FixturePath("fbx/blender34_bigmesh.fbx"), false, big);
    ASSERT_NE(nullptr, big.scene);
    Node* grid = big.scene->GetNode("BigGrid");
    ASSERT_NE(nullptr, grid);
    BeginTopView();
    big.scene->DrawNode(grid);
    for (float x : {-4.8f, 0.0f, 4.8f})
        for (float z : {-4.8f, 0.0f, 4.8f})
            EXPECT_EQ(255, PixelAt(x, z).r) << "grid hole at (" << x << ", " << z << ")";
    EXPECT_EQ(51, PixelAt(5.5f, 0).r);
}

// The card's present with its wrapping texture, drawn from above with back
// faces culled as the card draws it: the box shows untextured, then its
// pixels change to the texture's. Every face must be wound outwards: seen
// from above, culling must leave the nearest surface in view, so colour and
// depth match a drawing without culling, while culling front faces instead
// shows the far side (the present's underside).
TEST(FbxImport, DrawsTheCardsPresent)
{
    std::string path = std::string(ZARN_SOURCE_DIR) + "/assets/wrapped_present.fbx";
    std::string picture = std::string(ZARN_SOURCE_DIR) + "/assets/texture.png";
    ASSERT_EQ(0, access(path.c_str(), R_OK)) << "missing " << path;
    Imported present;
    Import(path, false, present);
    ASSERT_NE(nullptr, present.scene);
    ASSERT_NE(nullptr, present.scene->GetMaterial("standardSurface1.001"));

    std::vector<float> depth(640 * 480);
    auto drawTopView = [&](GLenum cull) {
        BeginTopView();
        if (cull != GL_NONE)
        {
            glEnable(GL_CULL_FACE);
            glCullFace(cull);
        }
        glMatrixMode(GL_MODELVIEW);
        glScalef(250, 250, 250);  // the 0.02-unit box becomes 5 units wide
        present.scene->Draw();
        glDisable(GL_CULL_FACE);
        glReadPixels(0, 0, 640, 480, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        return zarn_test::ReadPixels(0, 0, 640, 480);
    };
    std::vector<zarn_test::Pixel> nearest = drawTopView(GL_NONE);
    const std::vector<float> nearestDepth = depth;
    std::vector<zarn_test::Pixel> plain = drawTopView(GL_BACK);
    const std::vector<float> plainDepth = depth;
    const zarn_test::Pixel clear = plain[0];
    size_t covered = 0, hidden = 0, deeper = 0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        if (nearest[i] == clear)
            continue;
        ++covered;
        hidden += plain[i] == nearest[i] && plainDepth[i] == nearestDepth[i] ? 0 : 1;
    }
    EXPECT_GT(covered, 20000u) << "the present does not show";
    EXPECT_FALSE(plain[240 * 640 + 320] == clear);
    // A few pixels on edges seen edge-on may go either way.
    EXPECT_LT(hidden, covered / 100) << "culling hides faces that face the viewer";
    drawTopView(GL_FRONT);
    for (size_t i = 0; i < depth.size(); ++i)
        deeper += !(nearest[i] == clear) && depth[i] > nearestDepth[i] ? 1 : 0;
    EXPECT_GT(deeper, covered * 9 / 10) << "front faces do not face the viewer";

    zarn_test::EnsureGLContext();
    Image texture;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(texture.LoadFile(picture.c_str(), Nearest));
    testing::internal::GetCapturedStdout();
    present.scene->SetMaterialTexture("standardSurface1.001", &texture);
    std::vector<zarn_test::Pixel> wrapped = drawTopView(GL_BACK);
    size_t changed = 0, white = 0, ribbon = 0;
    // The ribbon band: the colours of the picture's bottom quarter that the
    // paper above it does not use.
    zarn::PNGFile png;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(png.ReadFile(picture.c_str()));
    testing::internal::GetCapturedStdout();
    std::set<unsigned> paper, band;
    const int bpp = png.GetBytesPerPixel(), texels = png.GetWidth() * png.GetHeight();
    for (int i = 0; i < texels; ++i)
    {
        const GLubyte* t = png.GetTexels() + i * bpp;
        (i < texels * 3 / 4 ? paper : band).insert((unsigned)t[0] << 16 | (unsigned)t[1] << 8 | t[2]);
    }
    for (unsigned c : paper)
        band.erase(c);
    for (size_t i = 0; i < wrapped.size(); ++i)
    {
        changed += wrapped[i] == plain[i] ? 0 : 1;
        white += wrapped[i] == zarn_test::Pixel{255, 255, 255, 255} ? 1 : 0;
        ribbon += band.count((unsigned)wrapped[i].r << 16 | (unsigned)wrapped[i].g << 8 | wrapped[i].b);
    }
    EXPECT_GT(changed, covered / 2) << "the wrapping texture does not show";
    EXPECT_TRUE(wrapped[0] == clear);
    // Seen from above the ribbon crosses the lid under the bow, in the
    // band's colours; nothing of the present is left plain white.
    EXPECT_GT(ribbon, covered / 10) << "the ribbon and bow do not wear the ribbon band";
    EXPECT_EQ(0u, white);
}
