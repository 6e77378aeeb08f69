// zarn-input: the keyboard and mouse of a GLUT window (freeglut on the
// desktop, Emscripten's in the browser) mapped onto the controller record
// the program reads. Both back ends register these handlers and hand the
// record to the platform core through GlutInput. Depends on
// zarn-controller and zarn-platform-core.
#pragma once

#include "zarn-controller.h"
#include "zarn-platform-core.h"

namespace zarn
{

extern WiiController glutController;

void keyboardDown(unsigned char key, int x, int y);
void keyboardUp(unsigned char key, int x, int y);
void specialKeyDown(int key, int x, int y);
void specialKeyUp(int key, int x, int y);
void mouseKey(int button, int state, int x, int y);
void mouseMove(int x, int y);

// glutController with its operations, as the platform core and the
// recorder module's host record take them.
void ClearGlutInputs();
void StartGlutInputFrame();
PlatformInput GlutInput();

} // namespace zarn
