// The freeglut keyboard and mouse callbacks and the record they write.
#pragma once

#include "zarn-controller.h"

namespace zarn
{

extern WiiController glutController;

void keyboardDown(unsigned char key, int x, int y);
void keyboardUp(unsigned char key, int x, int y);
void specialKeyDown(int key, int x, int y);
void specialKeyUp(int key, int x, int y);
void mouseKey(int button, int state, int x, int y);
void mouseMove(int x, int y);

} // namespace zarn
