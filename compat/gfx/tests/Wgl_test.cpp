// The GL binding over GLX on a virtual X server of the test's own: pixel
// formats, contexts current on one thread at a time, extension lookup, and
// the maker's desktop-texture functions over the generated picture.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>
#include <vector>

#include "GlDisplaySuite.h"
#include "gfx/DesktopTextureQvx.h"
#include "gfx/TestPicture.h"
#include "gfx/wgl.h"
#include "machine/MachineRoot.h"

namespace {

// The only display is 160 x 90, unlike the suite's 320 x 240 X screen, so a desktop texture of 160
// x 90 shows that its size comes from this description.
constexpr char kMachine[] = R"({"driver":{"version":"26.12.1","registryPath":"x"},
  "gpus":[{"name":"Valtor A","vendorId":7861,"bus":3}],
  "displays":[{"gpu":0,"primary":true,"current":{"width":160,"height":90,"refreshHz":60}}]})";

// A descriptor that is accepted as it stands. The refusal cases each start from a fresh copy and
// spoil one thing, so a refusal can have only that cause.
PIXELFORMATDESCRIPTOR Descriptor() {
    PIXELFORMATDESCRIPTOR d{};
    d.nSize = sizeof d;
    d.nVersion = 1;
    d.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    d.iPixelType = PFD_TYPE_RGBA;
    d.cColorBits = 24;
    d.cDepthBits = 16;
    return d;
}

// A name that is not found gives a null pointer of the wanted type, so callers test the result
// before calling it.
template <typename F> F Function(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

class Wgl : public gfx::test::GlDisplaySuite<320, 240> {
protected:
    // The machine description is written before the device context is taken, and the pixel format
    // is set before any test creates a context, which WGL requires.
    void SetUp() override {
        ASSERT_TRUE(GlDisplayReady()) << "Xvfb did not start";
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kMachine));
        dc_ = GetDC(nullptr);
        const PIXELFORMATDESCRIPTOR d = Descriptor();
        format_ = ChoosePixelFormat(dc_, &d);
        ASSERT_GT(format_, 0);
        ASSERT_TRUE(SetPixelFormat(dc_, format_, &d));
    }
    HDC dc_ = nullptr;
    int format_ = 0;
};

TEST_F(Wgl, PixelFormatsAreCheckedAndKeptPerDeviceContext) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers. The size of 39
        // is one byte short of the real structure.
        void (*change)(PIXELFORMATDESCRIPTOR&);
    } refused[] = {
        {"size", [](PIXELFORMATDESCRIPTOR& d) { d.nSize = 39; }},
        {"version", [](PIXELFORMATDESCRIPTOR& d) { d.nVersion = 2; }},
        {"no OpenGL", [](PIXELFORMATDESCRIPTOR& d) { d.dwFlags = PFD_DRAW_TO_WINDOW; }},
        {"colour index", [](PIXELFORMATDESCRIPTOR& d) { d.iPixelType = 1; }},
    };
    for (const Case& c : refused) {
        PIXELFORMATDESCRIPTOR d = Descriptor();
        c.change(d);
        EXPECT_EQ(ChoosePixelFormat(dc_, &d), 0) << c.name;
    }
    EXPECT_EQ(GetPixelFormat(dc_), format_);
    // Setting a format is allowed once per device context; repeating the same one is harmless, and
    // here no descriptor is needed.
    EXPECT_TRUE(SetPixelFormat(dc_, format_, nullptr)) << "the same format again";
    EXPECT_FALSE(SetPixelFormat(dc_, format_ + 1, nullptr)) << "a device context keeps its format";
    EXPECT_FALSE(SetPixelFormat(dc_, 0, nullptr));
}

TEST_F(Wgl, AContextIsCurrentOnOneThreadAtATime) {
    HGLRC legacy = wglCreateContext(dc_);
    ASSERT_NE(legacy, nullptr);
    auto createAttribs = Function<PFNWGLCREATECONTEXTATTRIBSARBPROC>("wglCreateContextAttribsARB");
    ASSERT_NE(createAttribs, nullptr);
    // Name and value pairs closed by a single 0: version 4.2, core profile.
    const int attributes[] = {
        WGL_CONTEXT_MAJOR_VERSION_ARB,    4, WGL_CONTEXT_MINOR_VERSION_ARB, 2, WGL_CONTEXT_PROFILE_MASK_ARB,
        WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
    HGLRC core = createAttribs(dc_, legacy, attributes);
    ASSERT_NE(core, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc_, core));
    EXPECT_EQ(wglGetCurrentContext(), core);
    EXPECT_EQ(wglGetCurrentDC(), dc_);
    // Both start as true, so the false results below must have come from the calls on the other
    // thread.
    bool other = true, deleted = true;
    std::thread([&] {
        other = wglMakeCurrent(dc_, core);
        deleted = wglDeleteContext(core);
    }).join();
    EXPECT_FALSE(other);
    EXPECT_FALSE(deleted) << "current on another thread";
    // The owning thread has to let go of the context before another can take it.
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    std::thread([&] {
        other = wglMakeCurrent(dc_, core);
        // The second thread also lets go before it ends; otherwise the context would still be
        // current there when it is deleted below.
        wglMakeCurrent(nullptr, nullptr);
    }).join();
    EXPECT_TRUE(other) << "free again";
    EXPECT_EQ(wglGetProcAddress("wglNoSuchFunctionQvx"), nullptr);
    EXPECT_NE(wglGetProcAddress("glGenTextures"), nullptr);
    EXPECT_TRUE(wglDeleteContext(core));
    EXPECT_TRUE(wglDeleteContext(legacy));
    EXPECT_FALSE(wglDeleteContext(legacy));
    EXPECT_FALSE(wglMakeCurrent(dc_, legacy)) << "a deleted context";
}

// The desktop texture shows the display's frames, the newest whenever its
// context is made current; only displays of the machine are targets.
TEST_F(Wgl, DesktopTexturesShowTheirDisplaysFrames) {
    auto target = Function<PFNWGLDESKTOPTARGETQVXPROC>("wglDesktopTargetQvx");
    auto texture = Function<PFNWGLGETDESKTOPTEXTUREQVXPROC>("wglGetDesktopTextureQvx");
    auto present = Function<PFNWGLPRESENTTEXTURETOVIDEOQVXPROC>("wglPresentTextureToVideoQvx");
    ASSERT_TRUE(target && texture && present);
    // The machine has one display, whose target is the base plus 1. The base itself, the next
    // number up and values far away match no display.
    for (UINT refused : {gfx::kDesktopTargetBase, gfx::kDesktopTargetBase + 2, gfx::kDesktopTargetBase + 100, 1u})
        EXPECT_FALSE(target(refused)) << refused;
    ASSERT_TRUE(target(gfx::kDesktopTargetBase + 1));
    EXPECT_EQ(texture(), 0u) << "no current context";

    HGLRC context = wglCreateContext(dc_);
    ASSERT_TRUE(wglMakeCurrent(dc_, context));
    const GLuint name = texture();
    ASSERT_NE(name, 0u);
    GLint width = 0, height = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 90);
    // An attribute list is pairs ending in 0, and a name the function does not know makes the
    // whole call fail.
    const int bad[] = {0x1234, 1, 0};
    EXPECT_FALSE(present(name, bad));
    const int disabled[] = {gfx::kPresentModeAttribute, gfx::kPresentRecordingDisabled, 0};
    EXPECT_TRUE(present(name, disabled));
    EXPECT_EQ(gfx::DesktopTexturePresentMode(name), gfx::kPresentRecordingDisabled);

    // Made current again after a while, the texture holds a later frame,
    // and its pixels spell that frame's number.
    const int64_t first = gfx::DesktopTextureFrame(name);
    int64_t later = first;
    std::vector<uint8_t> bgra(160 * 90 * 4);
    // The frame moves on only when the context is made current, so each try releases it, waits 20
    // ms and takes it back. A hundred tries allow at least 2 seconds before the test gives up.
    for (int tries = 0; tries < 100 && later <= first; ++tries) {
        wglMakeCurrent(nullptr, nullptr);
        Sleep(20);
        ASSERT_TRUE(wglMakeCurrent(dc_, context));
        later = gfx::DesktopTextureFrame(name);
    }
    ASSERT_GT(later, first);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows of 160 * 4 = 640 bytes already meet GL's default 4-byte packing, so the image arrives
    // without padding and fits the buffer exactly.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    std::vector<uint8_t> luma(160 * 90);
    // The picture is grey, so the mean of the three colour channels serves as luma.
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = uint8_t((bgra[i * 4] + bgra[i * 4 + 1] + bgra[i * 4 + 2]) / 3);
    EXPECT_EQ(gfx::ReadTestPictureNumber(luma.data(), 160, 160, 90, {0, 0, 160, 90}), later);
    // A texture the caller deleted is forgotten.
    glDeleteTextures(1, &name);
    // The context is released and made current once more before asking, as that is when desktop
    // textures are brought up to date.
    wglMakeCurrent(nullptr, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc_, context));
    EXPECT_EQ(gfx::DesktopTextureFrame(name), -1);
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_TRUE(wglDeleteContext(context));
}

} // namespace
