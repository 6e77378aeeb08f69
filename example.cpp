// The birthday card itself. Each frame reads the compiled-in tracks at the
// row the music clock has reached; they decide where everything is, how big
// it is and whether it shows. An asset that will not load is reported once
// and the part that needs it is left out.
#include "example.h"

#include <GL/gl.h>
#include <cstdio>
#include <string>

#include "rocket/zarn-rocket.h"
#include "rocket_tracks.h"
#include "zarn-clock-sound.h"
#include "zarn-debugfont.h"
#include "zarn-fbx.h"
#include "zarn-font.h"
#include "zarn-image.h"
#include "zarn-main.h"
#include "zarn-scene.h"

using namespace zarn;

// Update writes these values from the tracks and the drawing code only reads them, so a Draw
// before the first Update would use the initial values below.
static float facepX = 0.0f;
static float facepY = 0.0f;
static float faceS = 1.0f;
static float faceZ = 0.0f;
static float px = 1.0f;
static float py = 1.0f;
static float pz = 1.0f;
static float pScale = 1.0f;
static bool pv = false;
static float textX = 0.0f;
static float textY = 0.0f;
static float textSz = 16.0f;
static float grtX = 0.0f;
static float grtY = 0.0f;
static float grtSz = 16.0f;

// The extern declaration in example.h gives this const string external linkage; without it, a
// const at namespace scope would be private to this file.
const std::string scrollText =
    "HAPPY BIRTHDAY MIRJA!!! All the best from Tuomas, Ville, Essi and the rest of the gang! This little card "
    "was coded on two tired laptops at the kitchen table of our summer cottage, with a synth, a pot of coffee "
    "and a \"slightly\" late deadline... Now it is SHOWN ON THE BIG SCREEN at your PARTY!!! Cheers and hugs for "
    "EVERYONE!!!!! ";

const std::string greetsText =
    "greetings, pixel pirates, byte ninjas, team kahvi, sauna coders, loop club, aino, jussi, kaisa, retro "
    "rascals, demo grannies, vikings, noise boys, mikko, sanna, the cat, grandma, neighbours, polygon posse, "
    "tiina, ilkka, and the fuse box (RIP)";

namespace
{

// Only prints: the caller's pointer stays null, and the drawing code tests for that later.
void ReportMissing(const char* what, const char* consequence)
{
    printf("Card: %s did not load; %s\n", what, consequence);
}

// Coordinates travel as shorts: truncate toward zero, then wrap to 16 bits.
short ToShort(float value)
{
    // The detour through long long matters because converting a float straight to a short that
    // cannot hold it is undefined. 70000.7 becomes 70000, then 4464 after wrapping; -1.5 becomes
    // -1.
    return (short)(unsigned short)(long long)value;
}

} // namespace

// Needs a current OpenGL context. A failed load doesn't stop the rest.
void Example::Init()
{
    pelko = LoadImage("assets/pelko.png", Linear);
    if (pelko == nullptr)
        ReportMissing("assets/pelko.png", "the card runs without the face");

    debugFont = LoadDebugFont();
    if (debugFont == nullptr)
        ReportMissing("the debug font", "the card runs without its texts");

    sampleMusic = LoadOgg("assets/BDAY.ogg");
    if (sampleMusic == nullptr)
    {
        ReportMissing("assets/BDAY.ogg", "the card plays in silence, timed by the clock");
        sampleMusic = new ClockSound();
    }

    wiiTexture = LoadImage("assets/texture.png", Nearest);
    if (wiiTexture == nullptr)
        ReportMissing("assets/texture.png", "the present is drawn without its wrapping");

    FBXFile* importer = new FBXFile();
    wiiScene = importer->LoadFile("assets/wrapped_present.fbx", false);
    // The scene is used long after this delete, so it must not depend on the importer.
    delete importer;
    if (wiiScene == nullptr)
        ReportMissing("assets/wrapped_present.fbx", "the card runs without the present");

    if (wiiScene != nullptr && wiiTexture != nullptr)
        wiiScene->SetMaterialTexture("standardSurface1.001", wiiTexture);

    glEnable(GL_BLEND);
    // Blending mixes each new pixel with what is already there, so the order of drawing shows: at
    // alpha 0.25, a quarter is new colour and three quarters old.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    RocketSync::InitRocket(sampleMusic, 140.0f, 4);
    RocketSync::StartSync();
}

void Example::Update()
{
    // Has to come before the GetFloat calls, which take no row themselves, so that the whole frame
    // is read at the new row.
    RocketSync::UpdateRow();
    // While a sync editor is linked, key 2 writes what it made (the title
    // says so); otherwise the key means nothing.
    if (RocketSync::IsEditorLinked() && GetController(0).ButtonPress(Button2))
        RocketSync::WriteAllTracks(".");
    facepX = RocketSync::GetFloat(faceX);
    facepY = RocketSync::GetFloat(faceY);
    faceS = RocketSync::GetFloat(faceScale);
    faceZ = RocketSync::GetFloat(faceZeta);
    px = RocketSync::GetFloat(presentX);
    py = RocketSync::GetFloat(presentY);
    pz = RocketSync::GetFloat(presentZ);
    // Only exactly zero hides the present; 0.5 or -1 shows it.
    pv = RocketSync::GetFloat(presentVisible) != 0.0f;
    pScale = RocketSync::GetFloat(presentScale);
    textX = RocketSync::GetFloat(scrollX);
    textY = RocketSync::GetFloat(scrollY);
    textSz = RocketSync::GetFloat(scrollSize);
    grtX = RocketSync::GetFloat(greetX);
    grtY = RocketSync::GetFloat(greetY);
    grtSz = RocketSync::GetFloat(greetSize);
    elapsedSeconds = GetElapsedSeconds();
}

void Example::Draw()
{
    InitOrthoProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    DrawImage();
    if (pv)
        DrawWii();

    // DrawWii leaves its perspective projection and camera behind, so the flat view is set up
    // again for the texts.
    InitOrthoProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    DrawTextDouble(scrollText.c_str(), ToShort(textX), ToShort(textY), textSz, debugFont, LightGreen);
    DrawTextDouble(greetsText.c_str(), ToShort(grtX), ToShort(grtY), grtSz, debugFont, LightRed);
}

void Example::DrawImage()
{
    if (pelko == nullptr)
        return;
    glPushMatrix();
    // faceZ shifts the face along y, added to facepY. It stays a float in the matrix, while facepY
    // is cut to a whole number below.
    glTranslatef(0.0f, faceZ, 0.0f);
    // Track value 0 means the middle of the screen. At width 640, -20.5 gives 299.5, cut to 299.
    short x = (short)(facepX + (float)(GetScreenWidth() / 2));
    short y = (short)(facepY + (float)(GetScreenHeight() / 2));
    pelko->Draw2DAligned(x, y, faceS, Centered, Centered);
    glPopMatrix();
}

void Example::DrawWii()
{
    if (wiiScene == nullptr)
        return;
    InitPerspectiveProjection(75.0f, 0.1f, 100.0f);
    // The camera sits at the origin looking down negative z, so the present is in view only with a
    // negative pz, between the near and far distances.
    InitCamera(vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, -1.0f), vec3(0.0f, 1.0f, 0.0f));

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glShadeModel(GL_FLAT);
    glColor3f(1.0f, 1.0f, 1.0f);

    glPushMatrix();
    // OpenGL applies the last call first: the model is scaled, spun about its own origin, then
    // moved, so pScale doesn't stretch the offset.
    glTranslatef(px, py, pz);
    float t = elapsedSeconds;
    // The angle grows 10 degrees per second, 20 at t = 2. OpenGL normalises the axis, so for
    // positive t it keeps the direction (15, -4, 0).
    glRotatef(10.0f * t, 15.0f * t, -4.0f * t, 0.0f);
    glScalef(pScale, pScale, pScale);
    wiiScene->Draw();
    glPopMatrix();
    // Switched off so that the texts drawn next aren't hidden by the present's depth values.
    glDisable(GL_DEPTH_TEST);
}

void DrawTextDouble(const char* text, short x, short y, float textHeight, Font* font, unsigned int color)
{
    if (font == nullptr)
        return;
    // The black copy goes first to lie under the coloured one as a shadow: for (100, 50), black is
    // at (100, 50) and colour at (99, 49).
    font->Print(Black, x, y, textHeight, LJustify, LJustify, text);
    font->Print(color, x - 1, y - 1, textHeight, LJustify, LJustify, text);
}
