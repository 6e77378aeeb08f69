// A console program on zarn that needs no window: decodes a PNG, imports an
// FBX scene, samples a sync track, and prints what it found. Given "draw",
// it runs zarn's loop instead and fills the picture with grey, so that it
// can be recorded.
#include <cstdio>
#include <cstring>

#include "rocket/track.h"
#include "ufbx.h"
#include "zarn-fbx.h"
#include "zarn-main.h"
#include "zarn-png.h"
#include "zarn-scene.h"

namespace
{

void Nothing() {}

void Grey()
{
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    zarn::cross_glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "draw") == 0)
        zarn::InitSystem(zarn::Screen4x3, Nothing, Nothing, Grey, 0);
    if (argc != 3)
    {
        printf("usage: outside PICTURE.png SCENE.fbx\n");
        return 2;
    }
    zarn::PNGFile* png = zarn::LoadPNG(argv[1]);
    if (png == nullptr)
        return 1;
    printf("png %d x %d\n", (int)png->GetWidth(), (int)png->GetHeight());
    delete png;

    zarn::FBXFile importer;
    zarn::Scene* scene = importer.LoadFile(argv[2], false);
    if (scene == nullptr)
        return 1;
    int nodes = 0;
    while (scene->GetNodeByIndex((short)nodes) != nullptr)
        ++nodes;
    printf("scene nodes %d\n", nodes);
    delete scene;

    track_key keys[] = {{0, 1.0f, KEY_LINEAR}, {8, 5.0f, KEY_STEP}};
    sync_track track = {"outside", keys, 2};
    printf("track %.2f\n", sync_get_val_ref(track, 2.0));
    return 0;
}
