#pragma once
// A virtual X server of the test's own, stopped when the object goes.
#include <sys/types.h>

#include <string>

namespace gfx::test {

class XvfbServer {
public:
    // Starts Xvfb with one screen of the given size and 24-bit depth, kept
    // as painted when its last client leaves (no server reset); Name()
    // is empty when it could not start within a few seconds.
    XvfbServer(int width, int height);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& Name() const { return name_; }
    // Fills a rectangle of the root window with a 0xRRGGBB colour through a
    // client of its own; answers whether the server took it.
    bool Fill(int x, int y, int width, int height, unsigned long rgb) const;

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace gfx::test
