// The picture and font loaders: one call from a path or bytes to a ready
// object the caller owns, or null with the reason already printed and
// nothing left behind. Depends on zarn-png, zarn-image and zarn-font.
#include "zarn-main.h"

#include <string>

#include "zarn-font.h"
#include "zarn-image.h"
#include "zarn-png.h"

namespace zarn
{

namespace
{

// Hands the object over when the load worked, releases it otherwise.
template <typename T> T* KeepIf(T* object, bool loaded)
{
    if (loaded)
        return object;
    delete object;
    return nullptr;
}

} // namespace

Image* LoadImage(const std::string& path, TextureFilterModes filter)
{
    Image* image = new Image();
    return KeepIf(image, image->LoadFile(path.c_str(), filter));
}

Image* LoadImage(PNGFile* png, TextureFilterModes filter)
{
    Image* image = new Image();
    return KeepIf(image, image->LoadPNG(png, filter));
}

Image* LoadImage(const u8* data, size_t length, TextureFilterModes filter)
{
    Image* image = new Image();
    return KeepIf(image, image->LoadBuffer(data, length, filter));
}

PNGFile* LoadPNG(const std::string& path)
{
    PNGFile* png = new PNGFile();
    return KeepIf(png, png->ReadFile(path.c_str()));
}

Font* LoadFont(const std::string& path, short characterWidth, short characterHeight, char firstCharacter)
{
    Font* font = new Font();
    return KeepIf(font, font->LoadFromImage(path.c_str(), characterWidth, characterHeight, firstCharacter));
}

Font* LoadFontCustom(const std::string& path, short characterWidth, short characterHeight, char firstCharacter,
                     short charactersPerRow)
{
    Font* font = new Font();
    return KeepIf(font, font->LoadFromImage(path.c_str(), characterWidth, characterHeight, firstCharacter,
                                            charactersPerRow));
}

Font* LoadFontCustom(const std::string& path, short characterWidth, short characterHeight, short charactersPerRow,
                     const std::string& characters)
{
    Font* font = new Font();
    std::string list = characters;
    return KeepIf(font, font->LoadFromImage(path.c_str(), characterWidth, characterHeight, charactersPerRow,
                                            list.c_str()));
}

Font* LoadFont(const u8* data, size_t length, short characterWidth, short characterHeight, char firstCharacter)
{
    Font* font = new Font();
    return KeepIf(font, font->LoadFromBuffer(data, length, characterWidth, characterHeight, firstCharacter));
}

} // namespace zarn
