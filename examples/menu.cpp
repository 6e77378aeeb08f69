// Menu example: buttons and toggles from MenuCreator. Point and click with
// the mouse (left button), or choose a row with the stick keys (w up, s down)
// and press it with d. The boxes on the right show what the menu set.
// Escape ends the program.
#include <GL/gl.h>
#include <cstdio>

#include "zarn-debugfont.h"
#include "zarn-gui.h"
#include "zarn-main.h"

using namespace zarn;

static Font* font = nullptr;
static MenuCreator menu;
static bool redBox = true;
static bool blueBox = false;
static int count = 0;

// Rows the stick can choose, measured while drawing; -1: the mouse points.
static const int kRows = 4;
static float rowCentreY[kRows];
static int selected = -1;
static bool stickWasMovedY = false;
static bool stickWasPressed = false;
static float lastMouseX = -1.0f;
static float lastMouseY = -1.0f;
static bool click = false;

static void Init()
{
    font = LoadDebugFont();
    menu = MenuCreator(font, 2.0f, 1.5f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0.1f, 0.1f, 0.15f, 1.0f);
}

static void ChooseWithStick(WiiController& pad)
{
    ControllerVec2 stick = pad.GetNunchukJoystickDirection(0.2f);
    bool movedY = stick.yAxis != 0.0f;
    if (movedY && !stickWasMovedY)
    {
        int step = stick.yAxis > 0.0f ? 1 : -1;  // s (down on the screen) is +1
        selected = selected < 0 ? 0 : selected + step;
        selected = selected < 0 ? 0 : (selected >= kRows ? kRows - 1 : selected);
    }
    stickWasMovedY = movedY;
    bool pressed = stick.xAxis > 0.0f;
    if (pressed && !stickWasPressed && selected >= 0)
        click = true;
    stickWasPressed = pressed;
}

static void Update()
{
    WiiController& pad = GetController(0);
    if (pad.ButtonPress(ButtonHome))
        DoProgramExit();
    ControllerVec2 mouse = pad.GetCursorPosition();
    if (mouse.xAxis != lastMouseX || mouse.yAxis != lastMouseY)
        selected = -1;  // the mouse moved: it points again
    lastMouseX = mouse.xAxis;
    lastMouseY = mouse.yAxis;
    if (pad.ButtonPress(ButtonA))
        click = true;
    ChooseWithStick(pad);
}

static void DrawMenu()
{
    // The pointer is in window pixels with y down; the menu's y grows upwards.
    float px = lastMouseX;
    float py = (float)GetScreenHeight() - lastMouseY;
    if (selected >= 0)
    {
        px = 120.0f;
        py = rowCentreY[selected];
    }
    menu.StartMenu(40, 440, 260, px, py, click);
    menu.SetColors(0x303048FFu, White, White, 0x5050A0FFu);
    menu.Text("zarn menu");
    // Each row's top edge, so the stick can point at the row's centre.
    float top[kRows + 1];
    top[0] = menu.y;
    if (menu.Button("Add one"))
        count = count < 10 ? count + 1 : 10;
    top[1] = menu.y;
    if (menu.Button("Reset"))
        count = 0;
    top[2] = menu.y;
    menu.Toggle("Red box", redBox);
    top[3] = menu.y;
    menu.Toggle("Blue box", blueBox);
    top[4] = menu.y;
    for (int i = 0; i < kRows; ++i)
        rowCentreY[i] = (top[i] + top[i + 1]) / 2.0f;
}

static void PrintLayoutOnce()
{
    static bool printed = false;
    if (printed)
        return;
    printed = true;
    const char* names[kRows] = {"Add one", "Reset", "Red box", "Blue box"};
    for (int i = 0; i < kRows; ++i)
        printf("row %d %s: x 120 y %d\n", i, names[i], (int)(GetScreenHeight() - rowCentreY[i]));
    fflush(stdout);
}

static void Draw()
{
    cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    InitOrthoProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    DrawMenu();
    click = false;
    PrintLayoutOnce();

    if (redBox)
        DrawBoxF(400, 300, 600, 440, Red);
    if (blueBox)
        DrawBoxF(400, 150, 600, 290, Blue);
    for (int i = 0; i < count; ++i)
        DrawBoxF((short)(400 + 20 * i), 40, (short)(414 + 20 * i), 120, Green);
    DrawBox(398, 38, 602, 122, White);
    if (selected >= 0)
        font->Printf(Yellow, 40, 60, 16.0f, "stick: row %d", selected);
}

int main()
{
    InitSystem(Screen4x3, Init, Update, Draw, 0);
    return 0;
}
