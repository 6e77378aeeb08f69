// Window-less OpenGL through Mesa's surfaceless EGL platform.
#include "pc-record-surface.h"

#include <EGL/eglext.h>
#include <GL/glext.h>

namespace zarn
{

namespace
{

// Framebuffer objects are not in the OpenGL 1.x headers; they are asked
// for by name once the context exists.
struct FramebufferCalls
{
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;

    // Fills the table one entry at a time and reports success only if every entry was found. One
    // missing function makes Open fail before it calls through any of them.
    bool Load()
    {
        genFramebuffers = (PFNGLGENFRAMEBUFFERSPROC)eglGetProcAddress("glGenFramebuffers");
        bindFramebuffer = (PFNGLBINDFRAMEBUFFERPROC)eglGetProcAddress("glBindFramebuffer");
        deleteFramebuffers = (PFNGLDELETEFRAMEBUFFERSPROC)eglGetProcAddress("glDeleteFramebuffers");
        genRenderbuffers = (PFNGLGENRENDERBUFFERSPROC)eglGetProcAddress("glGenRenderbuffers");
        bindRenderbuffer = (PFNGLBINDRENDERBUFFERPROC)eglGetProcAddress("glBindRenderbuffer");
        deleteRenderbuffers = (PFNGLDELETERENDERBUFFERSPROC)eglGetProcAddress("glDeleteRenderbuffers");
        renderbufferStorage = (PFNGLRENDERBUFFERSTORAGEPROC)eglGetProcAddress("glRenderbufferStorage");
        framebufferRenderbuffer =
            (PFNGLFRAMEBUFFERRENDERBUFFERPROC)eglGetProcAddress("glFramebufferRenderbuffer");
        checkFramebufferStatus = (PFNGLCHECKFRAMEBUFFERSTATUSPROC)eglGetProcAddress("glCheckFramebufferStatus");
        return genFramebuffers && bindFramebuffer && deleteFramebuffers && genRenderbuffers && bindRenderbuffer &&
               deleteRenderbuffers && renderbufferStorage && framebufferRenderbuffer && checkFramebufferStatus;
    }
};

// One table for the whole program: Open fills it, and Close calls through it to delete what Open
// made.
FramebufferCalls gl;

} // namespace

// Goes from display to API, context, function table and framebuffer, each step needing the one
// before. Call it on a closed surface, because the handles are overwritten. Once the display is
// initialised, every failure goes through Close, which undoes just the steps that were reached.
bool RecordSurfacePC::Open(int w, int h, std::string& error)
{
    width = w;
    height = h;
    // An extension function, so it is looked up by name. If it is absent, display keeps
    // EGL_NO_DISPLAY and the next test reports the failure.
    auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (getPlatformDisplay != nullptr)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    {
        error = "EGL offers no surfaceless display (Mesa's EGL_MESA_platform_surfaceless) to draw without a window";
        // Forgets a display that did not initialise, so a later Close has nothing to terminate.
        display = EGL_NO_DISPLAY;
        return false;
    }
    // Must come before eglCreateContext, which makes a context for the bound API; EGL starts out
    // with OpenGL ES bound.
    if (!eglBindAPI(EGL_OPENGL_API))
    {
        error = "EGL offers no desktop OpenGL";
        Close();
        return false;
    }
    // The surfaceless platform has no configurations; a context without one
    // draws only into framebuffer objects, which is all a recording needs.
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    {
        error = "EGL could not make an OpenGL context without a window";
        Close();
        return false;
    }
    // On failure here framebuffer and renderbuffers are still 0, so Close makes no call through a
    // null pointer.
    if (!gl.Load())
    {
        error = "the OpenGL context has no framebuffer objects";
        Close();
        return false;
    }
    gl.genFramebuffers(1, &framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The first holds colour, the second depth and stencil packed together.
    gl.genRenderbuffers(2, renderbuffers);
    gl.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    gl.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    if (gl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        error = "OpenGL could not make a " + std::to_string(width) + "x" + std::to_string(height) + " framebuffer";
        Close();
        return false;
    }
    // A context first made current without a surface starts with an empty viewport, so the size
    // has to be set here.
    glViewport(0, 0, width, height);
    // Reading in the framebuffer's own byte order is a plain copy; any
    // other order is converted pixel by pixel.
    GLint format = 0, type = 0;
    // The answer describes the framebuffer bound for reading, so ask after it is bound and
    // complete.
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    bgra = format == GL_BGRA && type == GL_UNSIGNED_BYTE;
    return true;
}

void RecordSurfacePC::ReadPixels(std::vector<unsigned char>& rgba)
{
    // Four bytes a pixel: 1920x1080 takes 8,294,400 bytes. A vector reused at the same size is not
    // allocated again.
    rgba.resize((size_t)width * (size_t)height * 4);
    // Rows are packed without gaps, whatever pack settings the drawing code left behind.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width, height, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

// Works after a complete or partial Open, and does nothing when called again.
void RecordSurfacePC::Close()
{
    if (context != EGL_NO_CONTEXT)
    {
        // Names are deleted while their context is still current. A nonzero name also means Load
        // succeeded.
        if (framebuffer != 0)
            gl.deleteFramebuffers(1, &framebuffer);
        if (renderbuffers[0] != 0)
            gl.deleteRenderbuffers(2, renderbuffers);
        // Released first, since EGL puts off destroying a context that is still current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
    }
    if (display != EGL_NO_DISPLAY)
        eglTerminate(display);
    framebuffer = 0;
    renderbuffers[0] = renderbuffers[1] = 0;
    context = EGL_NO_CONTEXT;
    display = EGL_NO_DISPLAY;
}

} // namespace zarn
