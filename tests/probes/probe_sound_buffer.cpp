// Loads a sound effect from memory, which the desktop does not support and
// reports through the assertion prompt; prints what the loader returned.
#include <cstdio>

#include "zarn-main.h"

int main()
{
    const u8 bytes[4] = {'R', 'I', 'F', 'F'};
    zarn::Sound* sound = zarn::LoadSound(bytes, sizeof(bytes));
    printf("loader returned %s\n", sound ? "a sound" : "null");
    delete sound;
    return 0;
}
