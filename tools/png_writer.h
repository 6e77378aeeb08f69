// png_writer: saves 8-bit RGB or RGBA pictures as PNG files through libpng,
// for the programs that make the card's pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn_tools
{

// pixels holds rows top first, channels (3 or 4) bytes per pixel.
// Prints the reason and returns false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels);

} // namespace zarn_tools
