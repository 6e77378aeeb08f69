// Polls a SyncEditor linked to the address on the command line once a
// millisecond, as a program's frame loop would, for a given number of
// frames (or until the link comes up, with "until-linked"). Prints a line
// when the link comes up, and at the end how many frames ran and how long
// the slowest single Update took.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "rocket/sync-editor.h"

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf(stderr, "usage: probe_editor_link host:port frames [until-linked]\n");
        return 2;
    }
    int frames = atoi(argv[2]);
    bool untilLinked = argc > 3 && strcmp(argv[3], "until-linked") == 0;
    zarn::SyncEditor editor("probe");
    editor.Connect(argv[1]);
    double longest = 0.0;
    bool linked = false;
    int done = 0;
    while (done < frames && !(linked && untilLinked))
    {
        auto start = std::chrono::steady_clock::now();
        editor.Update();
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        longest = std::max(longest, took.count());
        ++done;
        if (editor.IsLinked() && !linked)
        {
            printf("linked after %d frames\n", done);
            fflush(stdout);
        }
        linked = editor.IsLinked();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    printf("%d frames, the longest Update %.3f ms\n", done, longest);
    return 0;
}
