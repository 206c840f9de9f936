#pragma once
// The maker's desktop-texture functions of the GL binding, found by name
// through wglGetProcAddress. A thread picks a display with
// wglDesktopTargetQvx(0xFF00 + n) for "\\.\DISPLAYn"; wglGetDesktopTextureQvx
// then gives a texture of the current context that shows that desktop. Its
// frame clock raises the display library's frame event for the desktop's
// adapter index, and the texture takes the newest frame whenever its
// context is made current.
#include <GL/gl.h>

#include <cstdint>

#include "gfx/wgl.h"

extern "C" {
typedef BOOL(WINAPI* PFNWGLDESKTOPTARGETQVXPROC)(UINT target);
typedef GLuint(WINAPI* PFNWGLGETDESKTOPTEXTUREQVXPROC)(void);
typedef BOOL(WINAPI* PFNWGLENABLEPOSTPROCESSQVXPROC)(BOOL enable);
typedef BOOL(WINAPI* PFNWGLPRESENTTEXTURETOVIDEOQVXPROC)(GLuint texture, const int* attributes);
typedef BOOL(WINAPI* PFNWGLGENPRESENTTEXTUREQVXPROC)(GLsizei count, GLuint* textures);
}

namespace gfx {

constexpr UINT kDesktopTargetBase = 0xFF00;
// wglPresentTextureToVideoQvx: the attribute and its value for a desktop
// whose recording is disabled.
constexpr int kPresentModeAttribute = 0x931D;
constexpr int kPresentRecordingDisabled = 0x931E;

// For tests, about a texture of the context current on this thread: the
// number of the desktop frame it shows (-1 for none or another texture), the
// present mode last given (-1 for none), and whether post-processing is on.
int64_t DesktopTextureFrame(GLuint texture);
int DesktopTexturePresentMode(GLuint texture);
bool DesktopPostProcessEnabled();

} // namespace gfx
