// zarn-controller: WiiController, the input state an application polls.
//
// It keeps three bit masks of buttons (went down this tick, came up this
// tick, down now), the pointer position, a two-axis stick and a roll value,
// after the remote-and-nunchuk pad the library grew up with. On the desktop
// the key and mouse handlers write it; the platform clears the per-tick
// masks after each update.
#pragma once

#include "zarn-types.h"

namespace zarn
{

enum WiiButtons : u32
{
    Button1 = 0x0001,
    Button2 = 0x0002,
    ButtonB = 0x0004,
    ButtonA = 0x0008,
    ButtonMinus = 0x0010,
    ButtonHome = 0x0080,
    ButtonLeft = 0x0100,
    ButtonRight = 0x0200,
    ButtonDown = 0x0400,
    ButtonUp = 0x0800,
    ButtonPlus = 0x1000,
    ButtonZ = 0x10000,
    ButtonC = 0x20000
};

struct ControllerVec2
{
    float xAxis;
    float yAxis;
};

class WiiController
{
public:
    u32 pressedButtons;
    u32 releasedButtons;
    u32 heldButtons;
    float nunchukJoystickDirectionX;
    float nunchukJoystickDirectionY;
    float nunchukJoystickDeadzone;
    float cursorX;
    float cursorY;
    float roll;
    int channel;

    WiiController();

    void SetChannelNumber(int number);
    int GetChannel();

    // Forgets this frame's presses and releases; held buttons stay.
    void StartFrame();
    void ZeroAllInputs();

    bool ButtonPress(int mask);
    bool ButtonRelease(int mask);
    bool ButtonHeld(int mask);

    ControllerVec2 GetCursorPosition();
    // The desktop stick is digital, so the dead zone is only remembered.
    ControllerVec2 GetNunchukJoystickDirection(float deadzone);
    float GetRoll();

    void SetButtonDown(int mask);
    void SetButtonUp(int mask);
};

} // namespace zarn
