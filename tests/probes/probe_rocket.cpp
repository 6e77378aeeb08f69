// Drives the sync driver into its assertion sites; the test chooses the
// answer to the prompt. Usage: probe_rocket no-instance | no-music
#include <cstdio>
#include <cstring>

#include "rocket/zarn-rocket.h"

using namespace zarn;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    if (strcmp(argv[1], "no-instance") == 0)
    {
        RocketSync::StartSync();
        printf("continued, state %d\n", RocketIsPlaying());
        return 0;
    }
    if (strcmp(argv[1], "no-music") == 0)
    {
        RocketSync::GetSingleton();
        RocketSync::StartSync();
        RocketSync::StartSync();   // an ignored site stays silent
        printf("continued, state %d\n", RocketIsPlaying());
        return 0;
    }
    return 2;
}
