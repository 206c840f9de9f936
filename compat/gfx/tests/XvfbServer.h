#pragma once
// A virtual X server of the test's own, stopped when the object goes.
#include <sys/types.h>

#include <string>

namespace gfx::test {

class XvfbServer {
public:
    // Starts Xvfb with one screen of the given size and 24-bit depth; Name()
    // is empty when it could not start within a few seconds.
    XvfbServer(int width, int height);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace gfx::test
