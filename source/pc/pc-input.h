// Keyboard and mouse handlers that fill the desktop's one controller record.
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
