// zarn-main: the header an application includes.
//
// Free functions that start the main loop and forward to the platform, the
// clear call, and a loader for each kind of asset. A loader returns a heap
// object the caller now owns; when it cannot, it prints the reason, cleans
// up after itself and returns null.
#pragma once

#include <string>

#include <GL/gl.h>

#include "zarn-assert.h"
#include "zarn-controller.h"
#include "zarn-opengl.h"
#include "zarn-platform.h"
#include "zarn-sound.h"
#include "zarn-types.h"

namespace zarn
{

class Image;
class PNGFile;
class Font;

void InitSystem(ScreenAspect aspect, PlatformCallback initCallback, PlatformCallback updateCallback,
                PlatformCallback drawCallback, u32 flags);
WiiController& GetController(int channel);
void DoProgramExit();
u16 GetScreenWidth();
u16 GetScreenHeight();
float GetAspectRatio();
float GetElapsedSeconds();
float GetDeltaTime();

void cross_glClear(GLbitfield buffers);

Image* LoadImage(const std::string& path, TextureFilterModes filter);
Image* LoadImage(PNGFile* png, TextureFilterModes filter);
Image* LoadImage(const u8* data, size_t length, TextureFilterModes filter);
PNGFile* LoadPNG(const std::string& path);
Font* LoadFont(const std::string& path, short characterWidth, short characterHeight, char firstCharacter);
Font* LoadFontCustom(const std::string& path, short characterWidth, short characterHeight, char firstCharacter,
                     short charactersPerRow);
Font* LoadFontCustom(const std::string& path, short characterWidth, short characterHeight, short charactersPerRow,
                     const std::string& characters);
Font* LoadFont(const u8* data, size_t length, short characterWidth, short characterHeight, char firstCharacter);
Sound* LoadSound(const std::string& path);
Sound* LoadSound(const u8* data, size_t length);
Sound* LoadOgg(const std::string& path);

} // namespace zarn
