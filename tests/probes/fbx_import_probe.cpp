// Imports an FBX file in a process of its own, for tests that reach the
// assertion prompt: fbx_import_probe PATH [debug] [times].
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zarn-fbx.h"
#include "zarn-scene.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: fbx_import_probe PATH [debug] [times]\n");
        return 2;
    }
    bool debug = argc > 2 && strcmp(argv[2], "debug") == 0;
    int times = argc > 3 ? atoi(argv[3]) : 1;
    for (int i = 0; i < times; ++i)
    {
        zarn::FBXFile file;
        zarn::Scene* scene = file.LoadFile(argv[1], debug);
        if (scene == nullptr)
            printf("result: null\n");
        else
            printf("result: scene with root %s\n", scene->GetRootNode()->name.c_str());
        fflush(stdout);
        delete scene;
    }
    return 0;
}
