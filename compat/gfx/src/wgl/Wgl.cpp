// Pixel formats and rendering contexts over GLX. A pixel format number is the
// 1-based position of a frame-buffer configuration in the display's list;
// each context draws into a 1 x 1 off-screen buffer of its own, since the
// windows of this layer have no X window behind them.
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "WglInternal.h"

struct ValtorGlContext {
    GLXContext glx = nullptr;
    GLXPbuffer drawable = 0;
    HDC dc = nullptr;
    // The thread the context is current on; 0 when none.
    DWORD currentThread = 0;
};

namespace gfx::wgl {
namespace {

std::mutex g_mutex;
Display* g_display = nullptr;
bool g_opened = false;
std::map<HDC, int> g_formats;
std::map<HGLRC, ValtorGlContext*> g_contexts;
bool g_hideContextCreation = false;
thread_local HGLRC t_current = nullptr;
thread_local HDC t_currentDc = nullptr;

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

GLXFBConfig ConfigOf(Display* display, int format) {
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
    GLXFBConfig config = configs && format >= 1 && format <= count ? configs[format - 1] : nullptr;
    if (configs) XFree(configs);
    return config;
}

int FormatOf(HDC dc) {
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = g_formats.find(dc);
    return it == g_formats.end() ? 0 : it->second;
}

ValtorGlContext* Find(HGLRC context) {
    auto it = g_contexts.find(context);
    return it == g_contexts.end() ? nullptr : it->second;
}

HGLRC Create(HDC dc, HGLRC share, const int* attributes) {
    Display* display = Connection();
    const int format = FormatOf(dc);
    GLXFBConfig config = display && format ? ConfigOf(display, format) : nullptr;
    if (!config) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    GLXContext shared = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        if (share) {
            ValtorGlContext* other = Find(share);
            if (!other) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            shared = other->glx;
        }
    }
    GLXContext glx = nullptr;
    if (attributes) {
        auto createAttribs = reinterpret_cast<GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*)>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
        // The attribute numbers of both bindings agree.
        if (createAttribs) glx = createAttribs(display, config, shared, True, attributes);
    } else {
        glx = glXCreateNewContext(display, config, GLX_RGBA_TYPE, shared, True);
    }
    const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
    GLXPbuffer drawable = glx ? glXCreatePbuffer(display, config, size) : 0;
    XSync(display, False);
    if (!glx || !drawable) {
        if (drawable) glXDestroyPbuffer(display, drawable);
        if (glx) glXDestroyContext(display, glx);
        SetLastError(ERROR_INVALID_OPERATION);
        return nullptr;
    }
    auto* record = new ValtorGlContext{glx, drawable, dc, 0};
    std::lock_guard<std::mutex> guard(g_mutex);
    g_contexts[record] = record;
    return record;
}

HGLRC WINAPI CreateContextAttribs(HDC dc, HGLRC share, const int* attributes) {
    static const int kNone[] = {0};
    return Create(dc, share, attributes ? attributes : kNone);
}

} // namespace

Display* Connection() {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (!g_opened) {
        g_opened = true;
        XInitThreads();
        const char* name = std::getenv("VALTOR_GL_DISPLAY");
        g_display = XOpenDisplay(name && *name ? name : nullptr);
        int errorBase = 0, eventBase = 0;
        if (g_display && !glXQueryExtension(g_display, &errorBase, &eventBase)) {
            XCloseDisplay(g_display);
            g_display = nullptr;
        }
        if (g_display) XSetErrorHandler(IgnoreXError);
    }
    return g_display;
}

HGLRC CurrentContext() { return t_current; }

} // namespace gfx::wgl

namespace gfx {
void SetContextCreationExtensionHidden(bool hidden) {
    std::lock_guard<std::mutex> guard(wgl::g_mutex);
    wgl::g_hideContextCreation = hidden;
}
} // namespace gfx

using namespace gfx::wgl;

extern "C" {

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor) {
    if (!dc || !descriptor || descriptor->nSize != sizeof(PIXELFORMATDESCRIPTOR) || descriptor->nVersion != 1 ||
        !(descriptor->dwFlags & PFD_SUPPORT_OPENGL) || descriptor->iPixelType != PFD_TYPE_RGBA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Display* display = Connection();
    if (!display) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    const int channel = descriptor->cColorBits >= 24 ? 8 : descriptor->cColorBits >= 15 ? 5 : 1;
    const int wanted[] = {GLX_DRAWABLE_TYPE,
                          GLX_PBUFFER_BIT,
                          GLX_RENDER_TYPE,
                          GLX_RGBA_BIT,
                          GLX_RED_SIZE,
                          channel,
                          GLX_GREEN_SIZE,
                          channel,
                          GLX_BLUE_SIZE,
                          channel,
                          GLX_ALPHA_SIZE,
                          descriptor->cAlphaBits,
                          GLX_DEPTH_SIZE,
                          descriptor->cDepthBits,
                          GLX_STENCIL_SIZE,
                          descriptor->cStencilBits,
                          GLX_DOUBLEBUFFER,
                          (descriptor->dwFlags & PFD_DOUBLEBUFFER) ? True : static_cast<int>(GLX_DONT_CARE),
                          None};
    int matching = 0;
    GLXFBConfig* chosen = glXChooseFBConfig(display, DefaultScreen(display), wanted, &matching);
    if (!chosen || matching == 0) {
        if (chosen) XFree(chosen);
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return 0;
    }
    int count = 0;
    GLXFBConfig* all = glXGetFBConfigs(display, DefaultScreen(display), &count);
    int format = 0;
    for (int i = 0; all && i < count && !format; ++i)
        if (all[i] == chosen[0]) format = i + 1;
    if (all) XFree(all);
    XFree(chosen);
    if (!format) SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return format;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
    Display* display = Connection();
    if (!dc || !display || !ConfigOf(display, format)) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(g_mutex);
    auto [it, added] = g_formats.emplace(dc, format);
    if (!added && it->second != format) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    return TRUE;
}

int WINAPI GetPixelFormat(HDC dc) { return FormatOf(dc); }

HGLRC WINAPI wglCreateContext(HDC dc) { return Create(dc, nullptr, nullptr); }

BOOL WINAPI wglDeleteContext(HGLRC context) {
    ValtorGlContext* record = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        record = Find(context);
        if (!record || (record->currentThread && record->currentThread != GetCurrentThreadId())) {
            SetLastError(record ? ERROR_BUSY : ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    Display* display = Connection();
    ForgetDesktopTextures(context);
    if (t_current == context) {
        glXMakeContextCurrent(display, None, None, nullptr);
        t_current = nullptr;
        t_currentDc = nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_contexts.erase(context);
    }
    glXDestroyPbuffer(display, record->drawable);
    glXDestroyContext(display, record->glx);
    XSync(display, False);
    delete record;
    return TRUE;
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context) {
    Display* display = Connection();
    const DWORD self = GetCurrentThreadId();
    ValtorGlContext* record = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        if (context) {
            record = Find(context);
            if (!record) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            if (record->currentThread && record->currentThread != self) {
                SetLastError(ERROR_BUSY);
                return FALSE;
            }
            auto format = g_formats.find(dc);
            auto own = g_formats.find(record->dc);
            if (!dc || format == g_formats.end() || own == g_formats.end() || format->second != own->second) {
                SetLastError(ERROR_INVALID_PIXEL_FORMAT);
                return FALSE;
            }
        }
        if (ValtorGlContext* previous = Find(t_current)) previous->currentThread = 0;
        if (record) record->currentThread = self;
    }
    if (t_current && display) SweepDesktopTextures(t_current);
    if (!display) {
        t_current = nullptr;
        t_currentDc = nullptr;
        if (!context) return TRUE;
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const Bool made = record ? glXMakeContextCurrent(display, record->drawable, record->drawable, record->glx)
                             : glXMakeContextCurrent(display, None, None, nullptr);
    if (!made) {
        std::lock_guard<std::mutex> guard(g_mutex);
        if (record) record->currentThread = 0;
        t_current = nullptr;
        t_currentDc = nullptr;
        SetLastError(ERROR_INVALID_OPERATION);
        return FALSE;
    }
    t_current = context;
    t_currentDc = context ? dc : nullptr;
    if (context) RefreshDesktopTextures(context);
    return TRUE;
}

HGLRC WINAPI wglGetCurrentContext(void) { return t_current; }

HDC WINAPI wglGetCurrentDC(void) { return t_currentDc; }

PROC WINAPI wglGetProcAddress(LPCSTR name) {
    if (!name) return nullptr;
    const std::string_view wanted(name);
    if (wanted == "wglCreateContextAttribsARB") {
        std::lock_guard<std::mutex> guard(g_mutex);
        return g_hideContextCreation ? nullptr : AsProc(&CreateContextAttribs);
    }
    if (PROC vendor = DesktopTextureFunction(wanted)) return vendor;
    if (wanted.substr(0, 2) != "gl" || !Connection()) return nullptr;
    return reinterpret_cast<PROC>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

} // extern "C"
