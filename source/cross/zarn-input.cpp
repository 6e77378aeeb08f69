// Maps GLUT's keyboard and mouse events onto the controller record.
// Only lower-case letters react, so Caps Lock silences the letter keys.
#include "zarn-input.h"

// Toolkits other than freeglut (the browser's) ship only the classic header.
#if __has_include(<GL/freeglut.h>)
#include <GL/freeglut.h>
#else
#include <GL/glut.h>
#endif

namespace zarn
{

// The one record that all the callbacks below write to. GlutInput hands out its address, which
// stays valid because the object is global.
WiiController glutController;

namespace
{

const unsigned char kEscape = 27;

// Gives 0 for a key without a button; keyboardDown and keyboardUp then offer that key to
// MoveStick.
int CharacterButton(unsigned char key)
{
    switch (key)
    {
    case kEscape: return ButtonHome;
    case '1': return Button1;
    case '2': return Button2;
    case 'e': return ButtonPlus;
    case 'q': return ButtonMinus;
    default: return 0;
    }
}

int SpecialButton(int key)
{
    switch (key)
    {
    case GLUT_KEY_UP: return ButtonUp;
    case GLUT_KEY_DOWN: return ButtonDown;
    case GLUT_KEY_LEFT: return ButtonLeft;
    case GLUT_KEY_RIGHT: return ButtonRight;
    // F5 shares ButtonPlus with the 'e' key, so releasing either one sends the button up.
    case GLUT_KEY_F5: return ButtonPlus;
    default: return 0;
    }
}

// The stick keys: the last key event wins, a release centres the axis.
void MoveStick(unsigned char key, bool down)
{
    // Up is -1 and down is +1. With 'a' held, pressing 'd' moves X from -1 to 1, and releasing 'a'
    // then sets it to 0 although 'd' is still down.
    switch (key)
    {
    case 'a': glutController.nunchukJoystickDirectionX = down ? -1.0f : 0.0f; break;
    case 'd': glutController.nunchukJoystickDirectionX = down ? 1.0f : 0.0f; break;
    case 'w': glutController.nunchukJoystickDirectionY = down ? -1.0f : 0.0f; break;
    case 's': glutController.nunchukJoystickDirectionY = down ? 1.0f : 0.0f; break;
    default: break;
    }
}

} // namespace

void keyboardDown(unsigned char key, int, int)
{
    if (int button = CharacterButton(key))
        glutController.SetButtonDown(button);
    else
        MoveStick(key, true);
}

void keyboardUp(unsigned char key, int, int)
{
    if (int button = CharacterButton(key))
        glutController.SetButtonUp(button);
    else
        MoveStick(key, false);
}

void specialKeyDown(int key, int, int)
{
    if (int button = SpecialButton(key))
        glutController.SetButtonDown(button);
}

void specialKeyUp(int key, int, int)
{
    if (int button = SpecialButton(key))
        glutController.SetButtonUp(button);
}

void mouseKey(int button, int state, int, int)
{
    int mask = 0;
    if (button == GLUT_LEFT_BUTTON)
        mask = ButtonA;
    else if (button == GLUT_RIGHT_BUTTON)
        mask = ButtonB;
    // Other mouse buttons, such as the middle one, have no mapping and change nothing.
    if (mask == 0)
        return;
    if (state == GLUT_DOWN)
        glutController.SetButtonDown(mask);
    else
        glutController.SetButtonUp(mask);
}

void mouseMove(int x, int y)
{
    // GLUT reports window pixels with y growing downward from the top; they are stored without
    // flipping.
    glutController.cursorX = (float)x;
    glutController.cursorY = (float)y;
}

void ClearGlutInputs() { glutController.ZeroAllInputs(); }

void StartGlutInputFrame() { glutController.StartFrame(); }

// Bundles the record with plain functions, since a member function of glutController cannot be
// passed as an ordinary function pointer.
PlatformInput GlutInput() { return PlatformInput{&glutController, ClearGlutInputs, StartGlutInputFrame}; }

} // namespace zarn
