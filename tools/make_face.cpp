// make_face: draws the card's face picture, a cheerful cartoon face in a
// party hat on a transparent background, 128 x 128 RGBA.
// Usage: make_face OUTPUT.png
#include <cmath>
#include <cstdio>
#include <string>

#include "png_writer.h"
#include "raster.h"

using namespace zarn_tools;

namespace
{

const int kSize = 128;
const float kOutline = 2.5f;
const Rgba kInk = Opaque(60, 34, 24);

// Fill inside distance d < 0, with a band of ink along the edge.
void Paint(Rgba& c, float d, const Rgba& fill, float outline = kOutline, const Rgba& ink = kInk)
{
    if (d < -outline)
        c = Over(c, fill);
    else if (d < 0)
        c = Over(c, ink);
}

Rgba Skin(float x, float y)
{
    // Lit from the upper left.
    float t = std::min(1.0f, std::hypot(x - 46.0f, y - 54.0f) / 72.0f);
    return Mix(Opaque(255, 228, 120), Opaque(247, 160, 46), t);
}

Rgba HatStripes(float x, float y)
{
    // Bands across the hat's axis, from the tip (84, 9) to the brim.
    float ax = 68.0f - 84.0f, ay = 41.0f - 9.0f;
    float len = std::hypot(ax, ay);
    float along = ((x - 84.0f) * ax + (y - 9.0f) * ay) / len;
    int band = static_cast<int>(std::floor(along / 7.0f));
    return band % 2 == 0 ? Opaque(92, 150, 255) : Opaque(255, 96, 168);
}

float MouthDistance(float x, float y)
{
    // The lower part of a circle, cut by a straight upper lip.
    return std::max(CircleDistance(x, y, 64, 82, 24), 88.0f - y);
}

Rgba FaceAt(float x, float y)
{
    Rgba c;
    float head = CircleDistance(x, y, 64, 75, 46);
    Paint(c, head, Skin(x, y), 3.0f);
    if (head < -3.0f)
    {
        Rgba blush{1.0f, 0.42f, 0.48f, 0.6f};
        if (EllipseDistance(x, y, 35, 90, 9, 5.5f) < 0)
            c = Over(c, blush);
        if (EllipseDistance(x, y, 93, 90, 9, 5.5f) < 0)
            c = Over(c, blush);
    }
    for (float ex : {47.0f, 81.0f})
    {
        Paint(c, EllipseDistance(x, y, ex, 69, 8, 11), Opaque(255, 255, 255), 2.0f);
        Paint(c, CircleDistance(x, y, ex + 1.5f, 71.5f, 5), Opaque(30, 20, 20), 0);
        Paint(c, CircleDistance(x, y, ex, 69, 1.8f), Opaque(255, 255, 255), 0);
        // Raised eyebrows: a thin arc above each eye.
        float arc = std::fabs(CircleDistance(x, y, ex, 66, 15)) - 1.3f;
        if (arc < 0 && y < 54.5f && std::fabs(x - ex) < 7.5f)
            c = Over(c, kInk);
    }
    Paint(c, EllipseDistance(x, y, 64, 81, 4, 3), Opaque(236, 130, 50), 0);
    float mouth = MouthDistance(x, y);
    Paint(c, mouth, Opaque(150, 28, 44), 2.5f);
    if (mouth < -2.5f)
    {
        if (y < 93.0f)
            c = Over(c, Opaque(255, 255, 255));
        else if (CircleDistance(x, y, 64, 108, 10) < 0)
            c = Over(c, Opaque(246, 104, 118));
    }
    Paint(c, ConvexDistance(x, y, {{84, 9}, {97, 42}, {40, 39}}), HatStripes(x, y), 2.5f);
    Paint(c, CircleDistance(x, y, 84, 9, 6.5f), Opaque(255, 236, 90), 2.0f);
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    std::string path = argc > 1 ? argv[1] : "assets/pelko.png";
    std::vector<uint8_t> pixels = Render(kSize, kSize, 4, 6, FaceAt);
    // Fully transparent pixels take the outline's colour, so linear filtering
    // at the edge blends towards ink rather than black.
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i + 3] == 0)
        {
            pixels[i] = static_cast<uint8_t>(kInk.r * 255.0f + 0.5f);
            pixels[i + 1] = static_cast<uint8_t>(kInk.g * 255.0f + 0.5f);
            pixels[i + 2] = static_cast<uint8_t>(kInk.b * 255.0f + 0.5f);
        }
    if (!WritePng(path, kSize, kSize, 4, pixels))
        return 1;
    std::printf("Wrote %s (%dx%d RGBA)\n", path.c_str(), kSize, kSize);
    return 0;
}
