// The desktop-texture device on a real GL context (GLX on a virtual X server
// of the test's own) over the generated desktop picture: the context it
// makes, the texture of the named display with each frame's number, and the
// display library's capture switch and workstation texture feature.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/ServiceLocator.h"
#include "core/base/DisplayLibrary.h"
#include "OpenCLTestDevice.h"
#include "devices/DeviceOpenCL.h"
#include "devices/DeviceOpenGL.h"
#include "gfx/d3d11.h"
#include "gfx/TestPicture.h"
#include "machine/MachineRoot.h"
#include "testsupport/WaitFor.h"
#include "GlDisplaySuite.h"

namespace {

// Exercises the device against a simulated display library, and later against OpenCL. Each fixture
// test calls Use, which writes a machine description, resets the library's process-wide state and
// initialises a device; only then can the test ask for a desktop texture. The generated desktop
// draws its frame number into the picture, so a test can compare the number the device reports
// with the one in the pixels. DisableKzrd ends a texture session, after which InitDesktopTexture
// may start another on the same device. The last test needs no fixture, since it only parses
// display names.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// One GPU with one primary display. The 320 by 180 written here has to stay equal to kWidth and
// kHeight, because PictureNumber uses those as the size of the captured picture.
std::string MachineJson(int familyType) {
    return R"({"driver":{"version":"26.12.1","registryPath":"x"},
  "gpus":[{"name":"Valtor A","vendorId":7861,"bus":3,"asicFamilyType":)" +
           std::to_string(familyType) + R"(,"asicFamilyValid":255}],
  "displays":[{"gpu":0,"primary":true,"current":{"width":320,"height":180,"refreshHz":60}}]})";
}

// Looks an export up by name. The casts keep the compiler from checking anything, so F has to
// match the export's real signature.
template <typename F> F Simulation(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(u"vkqoxlxx.dll"), name)));
}

// Starts from -1, so a call that writes nothing cannot pass for the 0 or 10 the tests expect.
int TextureState() {
    int state = -1;
    Simulation<int (*)(void*, int, int, int*)>("OXL2_Desktop_TextureState_Get")(Core::DisplayLibrary::GetContext(), 0,
                                                                                0, &state);
    return state;
}

// The frame number the texture's picture spells (grey from the mean of the
// three colours).
int64_t PictureNumber(const std::vector<uint8_t>& bgra) {
    std::vector<uint8_t> luma(bgra.size() / 4);
    // The sum is taken in int, so three bytes of 255 do not overflow: 765 / 3 = 255. Alpha is
    // skipped, and the mean is the same whichever end blue is at, so RGBA pixels work here too.
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = uint8_t((bgra[i * 4] + bgra[i * 4 + 1] + bgra[i * 4 + 2]) / 3);
    return gfx::ReadTestPictureNumber(luma.data(), kWidth, kWidth, kHeight, {0, 0, kWidth, kHeight});
}

// The device is made by Use and not in a SetUp, so that a test can choose the GPU family, or
// change what GL offers, before Init runs.
class DeviceOpenGLTest : public gfx::test::GlDisplaySuite<640, 480> {
protected:
    void Use(int familyType) {
        ASSERT_TRUE(GlDisplayReady()) << "Xvfb did not start";
        // The description is written before the library is loaded or refreshed, so that the
        // context fetched below is built from this machine.
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), MachineJson(familyType)));
        ASSERT_TRUE(Core::DisplayLibrary::IsBound() || Core::DisplayLibrary::Load());
        // The library keeps its state for the process: a test that runs after
        // another starts from the new machine and the feature off.
        Core::DisplayLibrary::SetDirty();
        Core::DisplayLibrary::GetRefreshedContext();
        // A last argument of 0 switches the feature off, 1 switches it on.
        Simulation<int (*)(void*, int, int, int)>("OXL2_Desktop_Texture_Enable")(Core::DisplayLibrary::GetContext(), 0,
                                                                                 0, 0);
        // Made last, so that whatever Init reads belongs to this test's machine and not to the one
        // before.
        device_ = std::make_unique<DeviceOpenGL>();
        device_->SetAdapterIndex(0);
        ASSERT_EQ(device_->Init(0, 0, 0), 0);
    }
    void TearDown() override {
        // The device goes before the services are torn down, so its destructor still runs with
        // them in place.
        device_.reset();
        Core::ServiceLocator::Teardown();
    }

    std::unique_ptr<DeviceOpenGL> device_;
};

TEST_F(DeviceOpenGLTest, InitMakesACoreContextWithTheBlitProgramOnAHiddenWindow) {
    Use(1);
    EXPECT_NE(device_->GetWindow(), nullptr);
    EXPECT_FALSE(IsWindowVisible(device_->GetWindow()));
    EXPECT_NE(device_->GetDeviceContext(), nullptr);
    EXPECT_NE(device_->GetShaderProgram(), 0u);
    EXPECT_FALSE(device_->IsWorkstationGpu());
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << "Init leaves no context current";
    ASSERT_NE(device_->MakeCurrent(), 0);
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Version 4.2 becomes 42 and 4.6 becomes 46, while 3.3 gives 33 and fails.
    EXPECT_GE(major * 10 + minor, 42);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    // The context is the device's own until DoneCurrent.
    bool otherThreadGotIt = true;
    // A GL context can be current in only one thread at a time, so this attempt must fail while
    // the test's thread holds it. The flag starts as true, so only the thread's own result can
    // clear it, and the join makes it readable afterwards.
    std::thread([&] {
        otherThreadGotIt = wglMakeCurrent(device_->GetDeviceContext(), device_->GetGLContext());
    }).join();
    EXPECT_FALSE(otherThreadGotIt);
    device_->DoneCurrent();
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

TEST_F(DeviceOpenGLTest, WithoutTheContextCreationExtensionTheFirstContextStays) {
    // Hidden only around Use, since Init is where the context is made, and restored at once so
    // that later tests see the extension again.
    gfx::SetContextCreationExtensionHidden(true);
    Use(1);
    gfx::SetContextCreationExtensionHidden(false);
    ASSERT_NE(device_->MakeCurrent(), 0);
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_FALSE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    device_->DoneCurrent();
}

TEST_F(DeviceOpenGLTest, TheDesktopTextureShowsTheDesktopFrameByFrame) {
    Use(1);
    ASSERT_TRUE(device_->InitDesktopTexture(0, u"\\\\.\\DISPLAY1", 0, false));
    EXPECT_EQ(device_->GetTextureWidth(), kWidth);
    EXPECT_EQ(device_->GetTextureHeight(), kHeight);
    EXPECT_EQ(device_->GetTextureFormat(), GL_RGBA8);
    std::vector<uint8_t> pixels;
    int64_t first = -1;
    // A negative result means no frame has arrived yet, so the wait goes on until a number of 0 or
    // more comes back.
    ASSERT_TRUE(valtor::test::WaitFor(5000, [&] { return (first = device_->ReadDesktopTexture(pixels)) >= 0; }))
        << "the desktop's first frame";
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    // The returned number and the one drawn in the pixels must agree, which shows that both come
    // from the same frame.
    EXPECT_EQ(PictureNumber(pixels), first);
    int64_t later = first;
    // With a first frame of 7 this waits for 10 or later, so a texture that stands still runs into
    // the timeout.
    ASSERT_TRUE(valtor::test::WaitFor(5000, [&] { return (later = device_->ReadDesktopTexture(pixels)) > first + 2; }));
    EXPECT_EQ(PictureNumber(pixels), later);
    device_->DisableKzrd();
    EXPECT_FALSE(device_->HasDesktopTexture());
    EXPECT_EQ(device_->ReadDesktopTexture(pixels), -1);
}

// A display the machine lacks gives no texture after ten tries, 100 ms
// apart; so does a device whose context cannot be made current.
TEST_F(DeviceOpenGLTest, NoTextureForADisplayTheMachineLacksOrWithoutAContext) {
    Use(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device_->InitDesktopTexture(0, u"\\\\.\\DISPLAY2", 0, false));
    // Ten tries have nine pauses between them, 9 x 100 ms = 900 ms, hence the lower bound.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_FALSE(device_->HasDesktopTexture());
    // The failing path must release the context too, or it would stay bound to this thread.
    EXPECT_EQ(wglGetCurrentContext(), nullptr);

    DeviceOpenGL notInitialised;
    EXPECT_EQ(notInitialised.MakeCurrent(), 0);
    EXPECT_FALSE(notInitialised.InitDesktopTexture(0, u"\\\\.\\DISPLAY1", 0, false));
}

TEST_F(DeviceOpenGLTest, CaptureIsSwitchedOnWithTheRecordingFlagAndThePresentMode) {
    Use(1);
    auto kzrd = Simulation<int (*)(int)>("OXLSim_KzrdState");
    struct Case {
        bool recordingDisabled;
        int kzrdFlag;
        int presentMode;
    } cases[] = {{false, 0, 0}, {true, 1, gfx::kPresentRecordingDisabled}};
    for (const Case& c : cases) {
        // Each round sets the texture up anew, because DisableKzrd at the end of the round before
        // took it away.
        ASSERT_TRUE(device_->InitDesktopTexture(0, u"\\\\.\\DISPLAY1", 0, c.recordingDisabled));
        device_->EnableKzrd(c.recordingDisabled);
        EXPECT_EQ(kzrd(0), c.kzrdFlag);
        EXPECT_TRUE(gfx::DesktopPostProcessEnabled());
        // The present mode is asked of a GL texture, so the device's context is made current
        // around the query.
        ASSERT_NE(device_->MakeCurrent(), 0);
        EXPECT_EQ(gfx::DesktopTexturePresentMode(device_->GetDesktopTexture()), c.presentMode);
        device_->DoneCurrent();
        device_->DisableKzrd();
        EXPECT_FALSE(gfx::DesktopPostProcessEnabled());
    }
}

TEST_F(DeviceOpenGLTest, WorkstationTextureFeatureIsEnabledHereAndDisabledAgain) {
    Use(4); // a workstation family
    EXPECT_TRUE(device_->IsWorkstationGpu());
    EXPECT_EQ(TextureState(), 0);
    ASSERT_TRUE(device_->InitDesktopTexture(0, u"\\\\.\\DISPLAY1", 0, false));
    EXPECT_EQ(TextureState(), 10);
    device_->DisableKzrd();
    EXPECT_EQ(TextureState(), 0);
    ASSERT_TRUE(device_->InitDesktopTexture(0, u"\\\\.\\DISPLAY1", 0, false));
    EXPECT_EQ(TextureState(), 10) << "enabled anew after a disable";
    device_->DisableKzrd();
    EXPECT_EQ(TextureState(), 0);

    // Already on: this device neither enables nor disables it.
    Simulation<int (*)(void*, int, int, int)>("OXL2_Desktop_Texture_Enable")(Core::DisplayLibrary::GetContext(), 0, 0,
                                                                             1);
    ASSERT_TRUE(device_->InitDesktopTexture(0, u"\\\\.\\DISPLAY1", 0, false));
    device_->DisableKzrd();
    EXPECT_EQ(TextureState(), 10);
}

TEST_F(DeviceOpenGLTest, ConsumerGpusLeaveTheTextureFeatureAlone) {
    Use(1);
    ASSERT_TRUE(device_->InitDesktopTexture(0, u"\\\\.\\DISPLAY1", 0, false));
    device_->DisableKzrd();
    EXPECT_EQ(TextureState(), 0);
}

// The OpenCL context shares with the Direct3D 11 and the GL device, in the
// property order the drivers expect, and the desktop image is the GL
// texture's picture, the newest at every call.
TEST_F(DeviceOpenGLTest, OpenCLSharesTheDesktopTextureAsItsDesktopImage) {
    Use(1);
    ASSERT_TRUE(device_->InitDesktopTexture(0, u"\\\\.\\DISPLAY1", 0, false));
    opencltest::RegisterPlatform();
    IDXGIFactory* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter* adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
    ID3D11Device* d3d11 = nullptr;
    // Direct3D 11 requires the driver type UNKNOWN when an adapter is passed; any other type is
    // refused as an invalid argument.
    ASSERT_EQ(D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &d3d11,
                                nullptr, nullptr),
              S_OK);
    DeviceOpenCL openCL(valtor::test::EmptyFolderInRoot("opencl-cache"));
    ASSERT_EQ(openCL.Init(nullptr, d3d11, device_.get()), 0);
    const auto& p = openCL.GetContextProperties();
    // Five pairs of name and value plus the closing 0 make 11 entries, with names at even
    // positions and values at odd ones.
    ASSERT_EQ(p.size(), 11u);
    EXPECT_EQ(p[0], 0x401D);
    EXPECT_EQ(p[1], reinterpret_cast<cl_context_properties>(d3d11));
    EXPECT_EQ(p[2], 0x2008);
    EXPECT_EQ(p[3], reinterpret_cast<cl_context_properties>(device_->GetGLContext()));
    EXPECT_EQ(p[4], 0x200B);
    EXPECT_EQ(p[5], reinterpret_cast<cl_context_properties>(device_->GetDeviceContext()));
    EXPECT_EQ(p[6], 0x1085);
    EXPECT_EQ(p[8], CL_CONTEXT_PLATFORM);
    EXPECT_EQ(p[10], 0);

    auto pictureOf = [&](cl_mem image) {
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {size_t(kWidth), size_t(kHeight), 1};
        // The read blocks, so the vector is filled on return, and a row pitch of 0 means tightly
        // packed rows, as PictureNumber expects.
        EXPECT_EQ(clEnqueueReadImage(openCL.GetQueue(), image, CL_TRUE, origin, region, 0, 0, rgba.data(), 0, nullptr,
                                     nullptr),
                  CL_SUCCESS);
        return PictureNumber(rgba);
    };
    int64_t first = -1;
    ASSERT_TRUE(valtor::test::WaitFor(5000, [&] {
        cl_mem image = openCL.GetDesktopImage();
        if (!image) return false;
        first = pictureOf(image);
        // Each successful GetDesktopImage hands the caller a reference, which is given back on
        // each pass, whether or not the wait goes on.
        clReleaseMemObject(image);
        return first >= 0;
    }));
    cl_mem again = nullptr;
    int64_t later = first;
    ASSERT_TRUE(valtor::test::WaitFor(5000, [&] {
        cl_mem image = openCL.GetDesktopImage();
        if (!image) return false;
        // The first handle is kept for comparison only and is not passed to OpenCL again.
        if (!again) again = image;
        EXPECT_EQ(image, again) << "one image until the texture changes";
        later = pictureOf(image);
        clReleaseMemObject(image);
        return later > first;
    }));
    // The OpenCL context was built over the Direct3D device, so it ends before that device is
    // released. The GL device lives on until TearDown.
    openCL.Terminate();
    d3d11->Release();
    adapter->Release();
    factory->Release();
}

// The prefix \\.\DISPLAY is 11 characters long, so the digits start at index 11. The tail "12"
// gives 12, while an empty tail or a letter gives -1.
TEST(DeviceOpenGLName, DisplayNumberFromTheTwelfthCharacter) {
    struct Case {
        std::u16string name;
        int32_t number;
    } cases[] = {{u"\\\\.\\DISPLAY1", 1}, {u"\\\\.\\DISPLAY12", 12}, {u"\\\\.\\DISPLAY", -1}, {u"\\\\.\\DISPLAYx", -1}};
    for (const Case& c : cases) EXPECT_EQ(DeviceOpenGL::DisplayNumber(c.name), c.number);
}

} // namespace
