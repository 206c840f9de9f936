/*
 * Opens the X display, puts one block of pixels into a window and closes the connection again, all
 * within one call. Xlib's error handler is shared by the process, so g_xLock covers the whole
 * exchange, and NoteXError reports failures through g_xFailed.
 */
#include "XWindowOutput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>
#include <string>

namespace kmt {

namespace {

// Xlib's default handler ends the process on any error, and a window may go
// away between the link and the present: errors are caught per request.
std::mutex g_xLock;
bool g_xFailed = false;

int NoteXError(Display*, XErrorEvent*) {
    g_xFailed = true;
    return 0;
}

} // namespace

bool DrawIntoXWindow(uint32_t display, uint64_t window, int32_t x, int32_t y, uint32_t width, uint32_t height,
                     const uint32_t* pixels) {
    if (window == 0 || width == 0 || height == 0 || pixels == nullptr) {
        return false;
    }
    const std::string name = ":" + std::to_string(display);
    std::lock_guard guard(g_xLock);
    Display* dpy = XOpenDisplay(name.c_str());
    if (dpy == nullptr) {
        return false;
    }
    auto* previous = XSetErrorHandler(NoteXError);
    // Clears what an earlier call may have left behind.
    g_xFailed = false;
    bool drawn = false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(dpy, static_cast<Window>(window), &attributes) != 0 && !g_xFailed) {
        Visual* visual = attributes.visual;
        if (visual != nullptr && visual->c_class == TrueColor && attributes.depth >= 24 &&
            visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF) {
            // XDestroyImage would free the data, which stays the caller's.
            XImage* image = XCreateImage(dpy, visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
                                         reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), width, height, 32,
                                         static_cast<int>(width * 4));
            if (image != nullptr) {
                // Pixels lie low byte first in memory, so 0x00RRGGBB is stored as BB GG RR 00.
                image->byte_order = LSBFirst;
                GC gc = XCreateGC(dpy, static_cast<Window>(window), 0, nullptr);
                XPutImage(dpy, static_cast<Window>(window), gc, image, 0, 0, x, y, width, height);
                XFreeGC(dpy, gc);
                // Xlib buffers requests and errors arrive later; waiting for the server here lets
                // NoteXError run before g_xFailed is read.
                XSync(dpy, False);
                image->data = nullptr;
                XDestroyImage(image);
                drawn = !g_xFailed;
            }
        }
    }
    // Restored on success and failure alike, since other Xlib users in the process rely on their
    // own handler.
    XSetErrorHandler(previous);
    XCloseDisplay(dpy);
    return drawn;
}

} // namespace kmt
