#pragma once
// The desktop the recording host captures. With an X display reachable (a
// virtual X server in tests) its root window is the desktop; otherwise the
// desktop is the generated test picture of TestPicture.h, whose frames carry
// their own numbers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx {

class VirtualDesktop {
public:
    virtual ~VirtualDesktop() = default;

    // The X display named by DISPLAY when it opens, else the test picture of
    // width x height.
    static std::unique_ptr<VirtualDesktop> Open(int width, int height);
    static std::unique_ptr<VirtualDesktop> OpenTestPicture(int width, int height);
    // None when the display cannot be opened or its pixels are not 24 or 32
    // bits of true colour.
    static std::unique_ptr<VirtualDesktop> OpenXDisplay(const std::string& name);

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool IsXDisplay() const = 0;
    // Fills the next frame as packed BGRA rows and answers its number,
    // counted from 0. A display that cannot be read keeps the last frame.
    virtual uint32_t Capture(std::vector<uint8_t>& bgra) = 0;
};

} // namespace gfx
