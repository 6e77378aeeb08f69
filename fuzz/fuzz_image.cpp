// Feeds arbitrary bytes to LoadImage from memory: it must fail cleanly or
// give a texture within the size limit, never crash or leak.
#include <GL/gl.h>
#include <cstddef>
#include <cstdint>

#include "fuzz_context.h"
#include "zarn-image.h"
#include "zarn-main.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zarn_fuzz::QuietStdout();
    zarn_fuzz::MakeGLContext();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zarn::TextureFilterModes filter = (size % 2) != 0 ? zarn::Nearest : zarn::Linear;
    zarn::Image* image = zarn::LoadImage(data, size, filter);
    if (image == nullptr)
        return 0;
    if (image->GetWidth() < 1 || image->GetHeight() < 1 || image->GetWidth() > 1024 || image->GetHeight() > 1024 ||
        image->GetTextureId() == 0)
        __builtin_trap();
    image->Draw2DAligned(320, 240, 1.0f, zarn::Centered, zarn::Centered);
    // Images never delete their textures; the fuzzer makes millions.
    GLuint texture = image->GetTextureId();
    glDeleteTextures(1, &texture);
    delete image;
    return 0;
}
