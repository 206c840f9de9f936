/*
 * Reads the root window of an X display as BGRA frames. Open connects and accepts only a 24 or 32
 * bit TrueColor visual with eight bits a channel and blue lowest, and Capture relies on that when
 * it takes pixels apart. The size is fixed at Open, and last_ carries the newest picture from one
 * Capture to the next.
 */
#include "XDisplayDesktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace gfx {
namespace {

// A display without a server behind it must not end the process: Xlib's
// default handler exits on errors.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

} // namespace

std::unique_ptr<VirtualDesktop> XDisplayDesktop::Open(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return nullptr;
    // The handler holds for the whole process, not just for this display.
    XSetErrorHandler(IgnoreXError);
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    if (visual->c_class != TrueColor || (depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
        // No object owns the connection yet, so it is closed here.
        XCloseDisplay(display);
        return nullptr;
    }
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    return std::unique_ptr<VirtualDesktop>(new XDisplayDesktop(display, width, height));
}

XDisplayDesktop::~XDisplayDesktop() { XCloseDisplay(display_); }

uint32_t XDisplayDesktop::Capture(std::vector<uint8_t>& bgra) {
    const size_t rowBytes = size_t(width_) * 4;
    // Zeros stand in until a first capture succeeds.
    if (last_.size() != rowBytes * size_t(height_)) last_.assign(rowBytes * size_t(height_), 0);
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), 0, 0, unsigned(width_), unsigned(height_), AllPlanes, ZPixmap);
    // When XGetImage fails, last_ stays as it was and goes out again under a new number.
    if (image) {
        // Only the layout Open accepted is copied by rows; any other goes pixel by pixel.
        const bool packed = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->width == width_ &&
                            image->height == height_ && image->bytes_per_line >= int(rowBytes);
        for (int y = 0; y < height_; ++y) {
            uint8_t* row = last_.data() + size_t(y) * rowBytes;
            if (packed) {
                std::memcpy(row, image->data + size_t(y) * size_t(image->bytes_per_line), rowBytes);
                // The fourth byte need not hold an alpha, so it is made opaque.
                for (int x = 0; x < width_; ++x) row[x * 4 + 3] = 255;
            } else {
                for (int x = 0; x < width_; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    // Pixel 0x112233 becomes the bytes 0x33, 0x22, 0x11, 0xFF.
                    row[x * 4 + 0] = uint8_t(pixel & 0xFF);
                    row[x * 4 + 1] = uint8_t((pixel >> 8) & 0xFF);
                    row[x * 4 + 2] = uint8_t((pixel >> 16) & 0xFF);
                    row[x * 4 + 3] = 255;
                }
            }
        }
        XDestroyImage(image);
    }
    bgra = last_;
    return next_++;
}

} // namespace gfx
