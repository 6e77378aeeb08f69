// make_texture: draws the card's gift-wrapping, 256 x 256 RGB. The top 192
// rows are the paper, which tiles seamlessly on its own: red with darker
// diagonal stripes, gold stars and white dots. The bottom 64 rows are a band
// of satin ribbon seen across its width (it does not change along a row), so
// the present's ribbon and bow take their colour from the same texture as
// the paper.
// Usage: make_texture OUTPUT.png
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "png_writer.h"
#include "raster.h"

using namespace zarn_tools;

namespace
{

const int kSize = 256;
const int kPaperRows = 192; // three cells: the paper tiles within its rows
const float kCell = 64.0f; // divides kSize, so the pattern tiles
const float kPi = 3.14159265358979f;

std::vector<std::pair<float, float>> Star(float cx, float cy, float outer, float inner, float turn)
{
    std::vector<std::pair<float, float>> corners;
    for (int i = 0; i < 10; ++i)
    {
        float radius = i % 2 == 0 ? outer : inner;
        float angle = turn + i * kPi / 5.0f - kPi / 2.0f;
        corners.emplace_back(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    return corners;
}

Rgba PaperAt(float x, float y)
{
    // Stripes run along x + y with a period dividing kSize on both axes.
    float stripe = std::fmod(x + y, 32.0f);
    Rgba c = stripe < 10.0f ? Opaque(172, 18, 40) : Opaque(204, 30, 52);
    // Position within the cell, so stars and dots repeat across the edges.
    float u = std::fmod(x, kCell), v = std::fmod(y, kCell);
    int column = static_cast<int>(x / kCell), row = static_cast<int>(y / kCell);
    // Neighbouring stars are turned a little against each other; each star
    // is a gold core with a darker rim.
    static const float kInset = 3.0f;
    static const std::vector<std::pair<float, float>> kStars[2][2] = {
        {Star(kCell / 2, kCell / 2, 18.0f, 7.5f, 0.0f),
         Star(kCell / 2, kCell / 2, 18.0f - kInset, 7.5f - kInset * 0.45f, 0.0f)},
        {Star(kCell / 2, kCell / 2, 18.0f, 7.5f, 0.3f),
         Star(kCell / 2, kCell / 2, 18.0f - kInset, 7.5f - kInset * 0.45f, 0.3f)}};
    const auto& star = kStars[(column + row) % 2];
    if (InsidePolygon(u, v, star[0]))
        c = InsidePolygon(u, v, star[1]) ? Opaque(255, 214, 64) : Opaque(226, 160, 30);
    // Dots on the cell corners, shared by four cells.
    for (float dx : {0.0f, kCell})
        for (float dy : {0.0f, kCell})
            if (CircleDistance(u, v, dx, dy, 7.0f) < 0)
                c = Opaque(255, 248, 236);
    return c;
}

// Across the band from its top row (0) to its bottom one (64): dark gold
// edges, a pale line inside each edge, and a brighter sheen down the middle.
Rgba RibbonAt(float across)
{
    float fromEdge = std::min(across, 64.0f - across);
    if (fromEdge < 4.0f)
        return Opaque(168, 110, 16);
    if (fromEdge < 6.0f)
        return Opaque(255, 238, 176);
    if (fromEdge > 26.0f)
        return Opaque(246, 202, 86);
    return Opaque(232, 176, 40);
}

Rgba WrappingAt(float x, float y) { return y < kPaperRows ? PaperAt(x, y) : RibbonAt(y - kPaperRows); }

} // namespace

int main(int argc, char** argv)
{
    std::string path = argc > 1 ? argv[1] : "assets/texture.png";
    std::vector<uint8_t> pixels = Render(kSize, kSize, 3, 4, WrappingAt);
    if (!WritePng(path, kSize, kSize, 3, pixels))
        return 1;
    std::printf("Wrote %s (%dx%d RGB)\n", path.c_str(), kSize, kSize);
    return 0;
}
