#pragma once
// A test suite whose GL contexts draw on a virtual X server of its own while
// the captured desktop stays the generated picture: for the whole suite the
// server is named in VALTOR_GL_DISPLAY (which the GL layer reads before
// DISPLAY) and DISPLAY is removed.
//
//     class DrawPipelineTest : public gfx::test::GlDisplaySuite<640, 480> {
//         void SetUp() override { ASSERT_TRUE(GlDisplayReady()) << "Xvfb did not start"; }
//     };
#include <gtest/gtest.h>
#include <stdlib.h>

#include "XvfbServer.h"

namespace gfx::test {

template <int Width, int Height> class GlDisplaySuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new XvfbServer(Width, Height);
        setenv("VALTOR_GL_DISPLAY", server_->Name().c_str(), 1);
        unsetenv("DISPLAY");
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static bool GlDisplayReady() { return server_ && !server_->Name().empty(); }
    static XvfbServer& GlServer() { return *server_; }

private:
    static inline XvfbServer* server_ = nullptr;
};

} // namespace gfx::test
