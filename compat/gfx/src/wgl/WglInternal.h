#pragma once
// What the window binding and the maker's desktop-texture functions share:
// the X connection their GLX calls go through, and the context records.
#include <GL/glx.h>

#include <string_view>

#include "gfx/wgl.h"

namespace gfx::wgl {

// The process's connection to the GL display; null when none is reachable.
Display* Connection();

// The context current on the calling thread (null when none).
HGLRC CurrentContext();

// Called with the context just made current on this thread: brings its
// desktop textures up to the newest desktop frame.
void RefreshDesktopTextures(HGLRC context);
// A function handed out by name, as the binding's lookup answers.
template <typename F> PROC AsProc(F* function) { return reinterpret_cast<PROC>(reinterpret_cast<void*>(function)); }

// Called with the context about to stop being current on this thread:
// textures the caller deleted leave (their frame clocks stop when unused).
void SweepDesktopTextures(HGLRC context);
// The maker's desktop-texture function of that name; null for another.
PROC DesktopTextureFunction(std::string_view name);
// Called before a context is destroyed.
void ForgetDesktopTextures(HGLRC context);

} // namespace gfx::wgl
