// zarn-types: the small shared vocabulary of the library.
//
// Integer aliases, vectors, the packed 0xRRGGBBAA colour and its helpers,
// the library's enumerations, random draws, clamping, angles, and desktop
// versions of the console's memory and stream calls. Depends on the C and
// C++ standard libraries only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;

namespace zarn
{

typedef u32 Color;

struct vec2
{
    float x;
    float y;
    vec2() : x(0.0f), y(0.0f) {}
    vec2(float x, float y) : x(x), y(y) {}
};

struct vec3
{
    float x;
    float y;
    float z;
    vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    vec3(float x, float y, float z) : x(x), y(y), z(z) {}
};

struct RGBA8Components
{
    u8 red;
    u8 green;
    u8 blue;
    u8 alpha;
};

struct ColorFloats
{
    float red;
    float green;
    float blue;
    float alpha;
};

enum Colors : u32
{
    Black = 0x000000FFu,
    White = 0xFFFFFFFFu,
    Red = 0xFF0000FFu,
    Green = 0x00FF00FFu,
    Blue = 0x0000FFFFu,
    Yellow = 0xFFFF00FFu,
    Cyan = 0x00FFFFFFu,
    Magenta = 0xFF00FFFFu,
    LightRed = 0xFF7F7FFFu,
    LightGreen = 0x7FFF7FFFu,
    LightBlue = 0x7F7FFFFFu
};

// Far above any screen coordinate, so an alignment can travel in a
// coordinate argument.
enum AlignmentModes : u32
{
    Centered = 0x7FF0,
    PCentered = 0x7FF1,
    Pivot = 0x7FF2,
    CPivot = 0x7FF3,
    RJustify = 0x7FF4,
    LJustify = 0x7FF5
};

enum TextureFilterModes : u32
{
    Nearest = 0,
    Linear = 1,
    NR_MM_NR = 2,
    LN_MM_NR = 3,
    NR_MM_LN = 4,
    LN_MM_LN = 5
};

enum ColorFormats : u32
{
    Gray = 0,
    GrayAlpha = 1,
    RGB = 2,
    RGBA = 3
};

enum DOSAscii : int16_t
{
    FaceInvert = 128,
    Face = 129,
    Heart = 130,
    Diamond = 131,
    Cross = 132,
    Spade = 133,
    Dot = 134,
    DotInvert = 135,
    Circle = 136,
    CircleInvert = 137,
    Star = 138,
    TriangleUp = 139,
    TriangleDown = 140,
    TriangleLeft = 141,
    TriangleRight = 142,
    TriangleVertical = 143,
    TriangleHorizontal = 144,
    TriangleScroll = 145,
    ArrowUp = 146,
    ArrowDown = 147,
    ArrowLeft = 148,
    ArrowRight = 149,
    Negate = 150,
    Raster25 = 151,
    Raster50 = 152,
    Raster75 = 153,
    Raster100 = 154,
    BlockDown = 155,
    BlockLeft = 156,
    BlockRight = 157,
    BlockUp = 158,
    BlockUnder = 159
};

enum ScreenAspect : u32
{
    ScreenAuto = 0,
    Screen16x9 = 1,
    Screen4x3 = 2
};

enum PlatformInitFlag : u32
{
    FlagPauseUntilA = 1,
    FlagFullScreen = 2
};

RGBA8Components ColorToComponents(u32 color);
u32 ComponentsToColor(RGBA8Components components);
ColorFloats ColorToFloats(u32 color);

// Both draw from the process-wide generator, which the library never seeds.
float GetRandomFloat(float min, float max);
int GetRandomInt(int min, int max);

u32 clampU32(u32 value, u32 min, u32 max);
float clampF(float value, float min, float max);
float minF(float a, float b);
float maxF(float a, float b);
u32 minU32(u32 a, u32 b);
u32 maxU32(u32 a, u32 b);

float Deg2Rad(float degrees);
float Rad2Deg(float radians);

// Ordinary heap block; release it with free().
void* AllocateAlignedMemory(size_t bytes);
// The console needed this after filling graphics buffers; here it does nothing.
void CacheFlushRange(void* pointer, size_t bytes);
// A readable, rewound stream holding a copy of the bytes; null on failure.
FILE* BufferOpen(u8* data, size_t size, const char* mode);

} // namespace zarn
