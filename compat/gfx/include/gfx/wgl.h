#pragma once
// The platform's OpenGL window binding as the recording host calls it: pixel
// formats of a device context, rendering contexts made current on a thread,
// and extension lookup. Behind it is GLX on the X display named by
// VALTOR_GL_DISPLAY (else DISPLAY), each device context drawing into an
// off-screen buffer of its own, as the host's GL windows are never shown.
// The maker's desktop-texture functions are found through wglGetProcAddress
// like any extension (gfx/DesktopTextureQvx.h).
#include <windows.h>

#include <cstdint>

extern "C" {

typedef struct ValtorGlContext* HGLRC;
typedef INT_PTR(WINAPI* PROC)();

struct PIXELFORMATDESCRIPTOR {
    uint16_t nSize;
    uint16_t nVersion;
    uint32_t dwFlags;
    uint8_t iPixelType;
    uint8_t cColorBits;
    uint8_t cRedBits;
    uint8_t cRedShift;
    uint8_t cGreenBits;
    uint8_t cGreenShift;
    uint8_t cBlueBits;
    uint8_t cBlueShift;
    uint8_t cAlphaBits;
    uint8_t cAlphaShift;
    uint8_t cAccumBits;
    uint8_t cAccumRedBits;
    uint8_t cAccumGreenBits;
    uint8_t cAccumBlueBits;
    uint8_t cAccumAlphaBits;
    uint8_t cDepthBits;
    uint8_t cStencilBits;
    uint8_t cAuxBuffers;
    uint8_t iLayerType;
    uint8_t bReserved;
    uint32_t dwLayerMask;
    uint32_t dwVisibleMask;
    uint32_t dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "descriptor layout");

#ifndef ERROR_INVALID_PIXEL_FORMAT
#define ERROR_INVALID_PIXEL_FORMAT 2000L
#endif
#ifndef ERROR_INVALID_OPERATION
#define ERROR_INVALID_OPERATION 4317L
#endif

// The class style of windows that keep their own device context, as GL
// windows do.
#ifndef CS_OWNDC
#define CS_OWNDC 0x0020
#endif

#define PFD_DOUBLEBUFFER 0x00000001u
#define PFD_DRAW_TO_WINDOW 0x00000004u
#define PFD_SUPPORT_OPENGL 0x00000020u
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0

// wglCreateContextAttribsARB attributes.
#define WGL_CONTEXT_MAJOR_VERSION_ARB 0x2091
#define WGL_CONTEXT_MINOR_VERSION_ARB 0x2092
#define WGL_CONTEXT_PROFILE_MASK_ARB 0x9126
#define WGL_CONTEXT_CORE_PROFILE_BIT_ARB 0x00000001
typedef HGLRC(WINAPI* PFNWGLCREATECONTEXTATTRIBSARBPROC)(HDC dc, HGLRC share, const int* attributes);

// The 1-based format closest to the descriptor; 0 (last error set) when the
// descriptor is malformed, asks for no OpenGL, or no X display is reachable.
int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
// A device context takes one format for good: setting another fails.
BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
int WINAPI GetPixelFormat(HDC dc);

HGLRC WINAPI wglCreateContext(HDC dc);
BOOL WINAPI wglDeleteContext(HGLRC context);
// A null context makes none current on this thread. A context is current
// on at most one thread.
BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context);
HGLRC WINAPI wglGetCurrentContext(void);
HDC WINAPI wglGetCurrentDC(void);
// Extensions and GL entry points; null for an unknown name.
PROC WINAPI wglGetProcAddress(LPCSTR name);
}

namespace gfx {
// Hides wglCreateContextAttribsARB from wglGetProcAddress, as a driver
// without the context-creation extension would (for tests).
void SetContextCreationExtensionHidden(bool hidden);
} // namespace gfx
