// The birthday card: loads its assets and draws the face, the present and
// the two scrolling texts from the compiled-in sync tracks.
#pragma once

class Example
{
public:
    void Init();
    void Update();
    void Draw();
};
