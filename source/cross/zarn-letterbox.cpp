// One centring rule for every surface, kept apart so the recorder module
// can carry it without the rest of zarn.
#include "zarn-letterbox.h"

#include "zarn-opengl.h"

namespace zarn
{

void SetLetterboxViewport(int surfaceWidth, int surfaceHeight, int pictureWidth, int pictureHeight)
{
    float scale = (float)surfaceWidth / (float)pictureWidth;
    float scaleY = (float)surfaceHeight / (float)pictureHeight;
    if (scaleY < scale)
        scale = scaleY;
    float viewWidth = (float)pictureWidth * scale;
    float viewHeight = (float)pictureHeight * scale;
    int x = (float)surfaceWidth > viewWidth ? (int)(((float)surfaceWidth - viewWidth) * 0.5f) : 0;
    int y = (float)surfaceHeight > viewHeight ? (int)(((float)surfaceHeight - viewHeight) * 0.5f) : 0;
    glViewport(x, y, (GLsizei)viewWidth, (GLsizei)viewHeight);
}

} // namespace zarn
