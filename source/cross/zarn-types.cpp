// zarn-types: the small helpers every area uses.
//
// Colour packing, random draws, clamping and angle conversion, plus the
// desktop forms of the console's memory and stream calls: a plain malloc, a
// cache flush with nothing to flush and a temporary file for reading bytes
// as a stream. Depends on the C standard library and port-system.
#include "zarn-types.h"

#include <cstdlib>

#include "port/port-system.h"
#include "random15.h"

namespace zarn
{

namespace
{
// pi rounded to float (bits 0x40490FDB).
const float kPi = 3.1415927f;

// One draw of the process-wide generator, in the 0..32767 the formulas
// below are written for.
int NextRandom15()
{
    return ScaleDrawTo15Bits(std::rand(), RAND_MAX);
}
} // namespace

int ScaleDrawTo15Bits(long long draw, long long randMax)
{
    return (int)(draw * 32768 / (randMax + 1));
}

RGBA8Components ColorToComponents(u32 color)
{
    RGBA8Components c;
    c.red = (u8)(color >> 24);
    c.green = (u8)(color >> 16);
    c.blue = (u8)(color >> 8);
    c.alpha = (u8)color;
    return c;
}

u32 ComponentsToColor(RGBA8Components c)
{
    return ((u32)c.red << 24) | ((u32)c.green << 16) | ((u32)c.blue << 8) | (u32)c.alpha;
}

ColorFloats ColorToFloats(u32 color)
{
    RGBA8Components c = ColorToComponents(color);
    return ColorFloats{c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
}

float GetRandomFloat(float min, float max)
{
    float r = (float)NextRandom15();
    return r / 32767.0f * (max - min) + min;
}

int GetRandomInt(int min, int max)
{
    return min + (NextRandom15() % (max - min));
}

u32 clampU32(u32 value, u32 min, u32 max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

float clampF(float value, float min, float max)
{
    if (min > value)
        return min;
    if (max < value)
        return max;
    return value;
}

float minF(float a, float b) { return a < b ? a : b; }
float maxF(float a, float b) { return a > b ? a : b; }
u32 minU32(u32 a, u32 b) { return a < b ? a : b; }
u32 maxU32(u32 a, u32 b) { return a > b ? a : b; }

float Deg2Rad(float degrees) { return degrees * kPi / 180.0f; }
float Rad2Deg(float radians) { return radians * 180.0f / kPi; }

void* AllocateAlignedMemory(size_t bytes)
{
    return std::malloc(bytes);
}

void CacheFlushRange(void* pointer, size_t bytes)
{
    (void)pointer;
    (void)bytes;
}

FILE* BufferOpen(u8* data, size_t size, const char* mode)
{
    (void)mode;
    FILE* file = port::OpenTemporaryStream();
    if (file == nullptr)
    {
        perror("Could not open temp file for buffer reading");
        return nullptr;
    }
    if (size > 0 && fwrite(data, 1, size, file) != size)
    {
        perror("Could not open temp file for buffer reading");
        fclose(file);
        return nullptr;
    }
    rewind(file);
    return file;
}

} // namespace zarn
