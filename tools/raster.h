// raster: anti-aliased drawing of pictures described as a colour at every
// point, for the programs that make the card's pictures. Each pixel averages
// a grid of samples with premultiplied alpha, so edges come out smooth and
// transparent surroundings carry no colour fringe.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace zarn_tools
{

struct Rgba
{
    float r = 0, g = 0, b = 0, a = 0; // straight (not premultiplied), 0..1
};

inline Rgba Opaque(int r, int g, int b) { return Rgba{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

inline Rgba Mix(const Rgba& a, const Rgba& b, float t)
{
    return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Paints `top` over `base` (straight alpha both).
inline Rgba Over(const Rgba& base, const Rgba& top)
{
    float a = top.a + base.a * (1 - top.a);
    if (a <= 0)
        return Rgba{};
    auto channel = [&](float t, float b) { return (t * top.a + b * base.a * (1 - top.a)) / a; };
    return Rgba{channel(top.r, base.r), channel(top.g, base.g), channel(top.b, base.b), a};
}

// Signed distances: negative inside.
inline float CircleDistance(float x, float y, float cx, float cy, float radius)
{
    return std::hypot(x - cx, y - cy) - radius;
}

// Not exact away from the axes, but smooth and with the right sign, which is
// all the fills and outlines need.
inline float EllipseDistance(float x, float y, float cx, float cy, float rx, float ry)
{
    float k = std::hypot((x - cx) / rx, (y - cy) / ry);
    return (k - 1.0f) * std::min(rx, ry);
}

// Convex polygon with corners in either winding.
inline float ConvexDistance(float x, float y, const std::vector<std::pair<float, float>>& corners)
{
    float area = 0;
    for (size_t i = 0; i < corners.size(); ++i)
    {
        const auto& p = corners[i];
        const auto& q = corners[(i + 1) % corners.size()];
        area += p.first * q.second - q.first * p.second;
    }
    float sign = area > 0 ? 1.0f : -1.0f;
    float d = -1e9f;
    for (size_t i = 0; i < corners.size(); ++i)
    {
        const auto& p = corners[i];
        const auto& q = corners[(i + 1) % corners.size()];
        float ex = q.first - p.first, ey = q.second - p.second;
        float len = std::hypot(ex, ey);
        // Outward normal of the edge for this winding.
        float nx = sign * ey / len, ny = -sign * ex / len;
        d = std::max(d, (x - p.first) * nx + (y - p.second) * ny);
    }
    return d;
}

// Even-odd test for any simple polygon (used for stars).
inline bool InsidePolygon(float x, float y, const std::vector<std::pair<float, float>>& corners)
{
    bool inside = false;
    for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++)
    {
        float xi = corners[i].first, yi = corners[i].second;
        float xj = corners[j].first, yj = corners[j].second;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// Renders width x height pixels (rows top first) with samples x samples
// points per pixel; coordinates are in pixels, y growing downwards.
inline std::vector<uint8_t> Render(int width, int height, int channels, int samples,
                                   const std::function<Rgba(float, float)>& colourAt)
{
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * channels);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
        {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx)
                {
                    Rgba c = colourAt(px + (sx + 0.5f) / samples, py + (sy + 0.5f) / samples);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            float n = static_cast<float>(samples * samples);
            a /= n;
            auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            uint8_t* o = &out[(static_cast<size_t>(py) * width + px) * channels];
            float un = a > 0 ? 1.0f / (a * n) : 0.0f;
            o[0] = byte(r * un);
            o[1] = byte(g * un);
            o[2] = byte(b * un);
            if (channels == 4)
                o[3] = byte(a);
        }
    return out;
}

} // namespace zarn_tools
