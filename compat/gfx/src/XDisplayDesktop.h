/*
 * Declares the virtual desktop backed by an X connection, which the object owns from Open until
 * its destructor.
 */
#pragma once
#include <memory>
#include <string>

#include "gfx/VirtualDesktop.h"

// Repeats Xlib's own typedef so that includers do not take in its macros.
typedef struct _XDisplay Display;

namespace gfx {

// The root window of an X display read with XGetImage.
class XDisplayDesktop final : public VirtualDesktop {
public:
    static std::unique_ptr<VirtualDesktop> Open(const std::string& name);
    ~XDisplayDesktop() override;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool IsXDisplay() const override { return true; }
    uint32_t Capture(std::vector<uint8_t>& bgra) override;

private:
    XDisplayDesktop(Display* display, int width, int height) : display_(display), width_(width), height_(height) {}

    Display* display_;
    int width_;
    int height_;
    uint32_t next_ = 0;
    // The newest picture, handed out again when a capture fails.
    std::vector<uint8_t> last_;
};

} // namespace gfx
