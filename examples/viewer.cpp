// Scene viewer example: loads the FBX file named on the command line (by
// default the card's present, assets/wrapped_present.fbx), spins it with the
// stick keys (a and d turn it about the vertical axis, w and s about the
// horizontal one) and lists the scene's nodes with the debug font.
// Escape ends the program.
#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "zarn-debugfont.h"
#include "zarn-fbx.h"
#include "zarn-main.h"
#include "zarn-scene.h"

using namespace zarn;

static std::string path = "assets/wrapped_present.fbx";
static Scene* scene = nullptr;
static Font* font = nullptr;
static float yaw = 0.0f;
static float pitch = 20.0f;
static float fit = 1.0f;  // scales the model to about the view's height

// The largest vertex distance from the origin over the scene's meshes.
static float SceneRadius()
{
    float radius = 0.0f;
    for (short i = 0; scene->GetNodeByIndex(i) != nullptr; ++i)
    {
        Mesh* mesh = scene->GetNodeByIndex(i)->mesh;
        for (uint32_t v = 0; mesh != nullptr && v < mesh->vertexCount; ++v)
        {
            vec3 p = mesh->GetPositionFromArray(v);
            radius = std::max(radius, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
        }
    }
    return radius;
}

static void Init()
{
    font = LoadDebugFont();
    // The importer asserts on a missing file; a viewer just says so.
    FILE* file = fopen(path.c_str(), "rb");
    if (file != nullptr)
    {
        fclose(file);
        FBXFile importer;
        scene = importer.LoadFile(path, false);
    }
    if (scene == nullptr)
        printf("Viewer: %s did not load\n", path.c_str());
    else if (SceneRadius() > 0.0f)
        fit = 1.5f / SceneRadius();

    glClearColor(0.15f, 0.15f, 0.2f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // One white light from the upper left, so the faces read apart.
    const GLfloat lightDirection[] = {-0.5f, 1.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightDirection);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
}

static void Update()
{
    WiiController& pad = GetController(0);
    if (pad.ButtonPress(ButtonHome))
        DoProgramExit();
    ControllerVec2 stick = pad.GetNunchukJoystickDirection(0.2f);
    yaw += 90.0f * stick.xAxis * GetDeltaTime();
    pitch += 90.0f * stick.yAxis * GetDeltaTime();
}

static void DrawScene()
{
    InitPerspectiveProjection(60.0f, 0.1f, 100.0f);
    InitCamera(vec3(0.0f, 0.0f, 4.0f), vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f));
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glColor3f(0.9f, 0.75f, 0.3f);
    glPushMatrix();
    glRotatef(pitch, 1.0f, 0.0f, 0.0f);
    glRotatef(yaw, 0.0f, 1.0f, 0.0f);
    glScalef(fit, fit, fit);
    scene->Draw();
    glPopMatrix();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
}

static void Draw()
{
    cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (scene != nullptr)
        DrawScene();

    InitOrthoProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1.0f, 1.0f, 1.0f);
    if (scene == nullptr)
    {
        font->Printf(LightRed, 20, 460, 16.0f, "Could not load %s", path.c_str());
        return;
    }
    scene->DebugDraw(font, 10, 470, 4u);
    font->Printf(Yellow, 10, 10, 8.0f, "%s  yaw %.0f pitch %.0f", path.c_str(), yaw, pitch);
}

int main(int argc, char** argv)
{
    if (argc > 1)
        path = argv[1];
    InitSystem(Screen4x3, Init, Update, Draw, 0);
    return 0;
}
