// WiiController: button queries over the per-tick and held masks.
#include "zarn-controller.h"

namespace zarn
{

// Tracks buttons as bit masks, where pressed and released bits collect until StartFrame clears
// them and held bits last until SetButtonUp, so StartFrame must run before a tick's button changes
// are fed in.
WiiController::WiiController()
    : pressedButtons(0), releasedButtons(0), heldButtons(0), nunchukJoystickDirectionX(0.0f),
      nunchukJoystickDirectionY(0.0f), nunchukJoystickDeadzone(0.0f), cursorX(0.0f), cursorY(0.0f), roll(0.0f),
      channel(0)
{
}

void WiiController::SetChannelNumber(int number) { channel = number; }
int WiiController::GetChannel() { return channel; }

void WiiController::StartFrame()
{
    pressedButtons = 0;
    releasedButtons = 0;
}

void WiiController::ZeroAllInputs()
{
    // The assignment below resets every member, channel included, so the channel number is carried
    // across it.
    int keep = channel;
    *this = WiiController();
    channel = keep;
}

// A mask of several buttons matches when at least one of them is set, not only when all are.
bool WiiController::ButtonPress(int mask) { return (pressedButtons & (u32)mask) != 0; }
bool WiiController::ButtonRelease(int mask) { return (releasedButtons & (u32)mask) != 0; }
bool WiiController::ButtonHeld(int mask) { return (heldButtons & (u32)mask) != 0; }

ControllerVec2 WiiController::GetCursorPosition() { return ControllerVec2{cursorX, cursorY}; }

ControllerVec2 WiiController::GetNunchukJoystickDirection(float deadzone)
{
    nunchukJoystickDeadzone = deadzone;
    return ControllerVec2{nunchukJoystickDirectionX, nunchukJoystickDirectionY};
}

float WiiController::GetRoll() { return roll; }

void WiiController::SetButtonDown(int mask)
{
    pressedButtons |= (u32)mask;
    heldButtons |= (u32)mask;
}

void WiiController::SetButtonUp(int mask)
{
    // A press and release within one tick leaves both per-tick bits set while the held bit is
    // already clear.
    releasedButtons |= (u32)mask;
    heldButtons &= ~(u32)mask;
}

} // namespace zarn
