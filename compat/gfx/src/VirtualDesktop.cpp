/*
 * Chooses where desktop pictures come from: a real X display or generated test pictures. Open
 * tries the display named by DISPLAY and falls back on the test picture when the variable is unset
 * or empty or the display is refused; width and height count only for the fallback.
 */
#include "gfx/VirtualDesktop.h"

#include <cstdlib>

#include "XDisplayDesktop.h"
#include "gfx/TestPicture.h"

namespace gfx {
namespace {

class TestPictureDesktop final : public VirtualDesktop {
public:
    TestPictureDesktop(int width, int height) : width_(width), height_(height) {}
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool IsXDisplay() const override { return false; }
    uint32_t Capture(std::vector<uint8_t>& bgra) override {
        DrawTestPicture(next_, width_, height_, bgra);
        // The number returned is the one just drawn, starting at 0.
        return next_++;
    }

private:
    int width_;
    int height_;
    uint32_t next_ = 0;
};

} // namespace

std::unique_ptr<VirtualDesktop> VirtualDesktop::Open(int width, int height) {
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        if (auto x = OpenXDisplay(display)) return x;
    }
    return OpenTestPicture(width, height);
}

std::unique_ptr<VirtualDesktop> VirtualDesktop::OpenTestPicture(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    return std::make_unique<TestPictureDesktop>(width, height);
}

std::unique_ptr<VirtualDesktop> VirtualDesktop::OpenXDisplay(const std::string& name) {
    return XDisplayDesktop::Open(name);
}

} // namespace gfx
