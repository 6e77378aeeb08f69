// png_writer: PNG output through libpng's simplified write interface.
#include "png_writer.h"

#include <cstdio>
#include <png.h>

namespace zarn_tools
{

bool WritePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels)
{
    // libpng gets only a pointer, so the length must match exactly or it could read past the end:
    // 256 x 256 RGB needs 196608 bytes.
    if ((channels != 3 && channels != 4) || width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * height * channels)
    {
        std::printf("Bad picture for %s\n", path.c_str());
        return false;
    }
    // Zeroed because libpng expects the fields not set below to be zero.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The zeros mean no 16-bit conversion and tightly packed rows; the null means no colour map.
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
    {
        std::printf("Cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

} // namespace zarn_tools
