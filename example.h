// The birthday card: loads its assets, plays the song, and each frame draws
// the face, the present and the two scrolling texts from the compiled-in
// sync tracks.
#pragma once

#include <string>

namespace zarn
{
class Image;
class Font;
class Sound;
class Scene;
} // namespace zarn

class Example
{
public:
    zarn::Image* pelko = nullptr;
    zarn::Font* debugFont = nullptr;
    zarn::Sound* sampleMusic = nullptr;
    zarn::Scene* wiiScene = nullptr;
    zarn::Image* wiiTexture = nullptr;
    float elapsedSeconds = 0.0f;

    void Init();
    void Update();
    void Draw();
    void DrawImage();
    void DrawWii();
};

void DrawTextDouble(const char* text, short x, short y, float textHeight, zarn::Font* font, unsigned int color);

// The two scrolling texts.
extern const std::string scrollText;
extern const std::string greetsText;
