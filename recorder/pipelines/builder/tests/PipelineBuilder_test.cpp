// The builder's device sets and desktop pipeline over the real layers: a
// preloaded desktop draws frames from the desktop texture once started, the
// driver's capture state can refuse the start, and a desktop that was not
// preloaded gets its device set at its start.
#include "builder/PipelineBuilder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <string>
#include <thread>

#include "../../../devices/tests/OpenCLTestDevice.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "devices/DeviceOpenCL.h"
#include "GlDisplaySuite.h"
#include "core/SystemServices.h"
#include "devices/DeviceDX11.h"
#include "devices/DeviceDX9.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/RegistryAccess.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace {

std::string MachineJson(int familyType) {
    return R"({"driver":{"version":"26.12.1","registryPath":"Driver\\0001"},
  "gpus":[{"name":"Valtor A","vendorId":7861,"bus":3,"asicFamilyType":)" +
           std::to_string(familyType) + R"(,"asicFamilyValid":255}],
  "displays":[{"gpu":0,"primary":true,"current":{"width":320,"height":180,"refreshHz":60}}]})";
}

class PipelineBuilderTest : public gfx::test::GlDisplaySuite<640, 480> {
protected:
    void SetUp() override {
        ASSERT_TRUE(GlDisplayReady()) << "Xvfb did not start";
        UseMachine(1);
        if (!Core::DisplayLibrary::IsBound()) {
            ASSERT_TRUE(Core::DisplayLibrary::Load());
        }
        opencltest::RegisterPlatform();
        setState_ = reinterpret_cast<void (*)(int)>(
            reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(u"vkqoxlxx.dll"), "OXLSim_SetWtvmState")));
        ASSERT_TRUE(setState_);
        setState_(1);
    }
    void TearDown() override {
        if (setState_) setState_(1);
        Core::ServiceLocator::Teardown();
    }
    static Core::DesktopInfo Desktop(int32_t gpu) {
        Core::DesktopInfo d;
        d.gpu = gpu;
        d.adapterIndex = 0;
        d.width = 320;
        d.height = 180;
        d.name = u"\\\\.\\DISPLAY1";
        return d;
    }
    static int32_t FramesWithin(Pipelines::PipelineBuilder& builder, int32_t frames, int ms) {
        auto render = builder.GetDrawPipeline()->GetRenderSource();
        for (int waited = 0; waited < ms && render->GetFrameCount() < frames; waited += 20) Sleep(20);
        return render->GetFrameCount();
    }
    static void UseMachine(int familyType) {
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), MachineJson(familyType)));
        if (Core::DisplayLibrary::IsBound()) {
            Core::DisplayLibrary::SetDirty();
            Core::DisplayLibrary::GetRefreshedContext();
        }
    }
    void (*setState_)(int) = nullptr;
};

TEST_F(PipelineBuilderTest, PreloadedDesktopDrawsOnceStartedUntilStopped) {
    Pipelines::PipelineBuilder builder;
    EXPECT_EQ(builder.PreloadDesktops({Desktop(0x100)}), 0);
    EXPECT_TRUE(builder.HasDeviceSet(0x100));
    EXPECT_FALSE(builder.HasDeviceSet(0x200));
    ASSERT_EQ(builder.StartDesktopPipeline(Desktop(0x100)), 0);
    EXPECT_EQ(builder.GetDrawPipeline()->GetState(), PipelineState::Running);
    EXPECT_GE(FramesWithin(builder, 30, 10000), 30);
    EXPECT_EQ(builder.StopDesktopPipeline(), 0);
    EXPECT_EQ(builder.GetDrawPipeline()->GetState(), PipelineState::Empty);
}

TEST_F(PipelineBuilderTest, CaptureStatesThatRefuseTheDesktopPipeline) {
    Pipelines::PipelineBuilder builder;
    builder.PreloadDesktops({Desktop(0x100)});
    struct Case {
        int state;
        int32_t result;
    } cases[] = {{3, -1}, {4, -1}, {5, -1}, {7, -1}, {13, -1}, {6, 0}, {14, 0}, {2, 0}};
    for (const Case& c : cases) {
        setState_(c.state);
        int32_t state = 0;
        EXPECT_EQ(builder.StartDesktopPipeline(Desktop(0x100), &state), c.result) << c.state;
        EXPECT_EQ(state, c.result == -1 ? c.state : 0) << c.state;
        builder.StopDesktopPipeline();
    }
    // A desktop the library does not know: its error code.
    Core::DesktopInfo unknown = Desktop(0x100);
    unknown.adapterIndex = 1000;
    EXPECT_NE(builder.StartDesktopPipeline(unknown), 0);
    EXPECT_NE(builder.GetDrawPipeline()->GetState(), PipelineState::Running);
}

TEST_F(PipelineBuilderTest, ADesktopNotPreloadedGetsItsDeviceSetAtItsStart) {
    Pipelines::PipelineBuilder builder;
    ASSERT_FALSE(builder.HasDeviceSet(0x300));
    ASSERT_EQ(builder.StartDesktopPipeline(Desktop(0x300)), 0);
    EXPECT_TRUE(builder.HasDeviceSet(0x300));
    EXPECT_GE(FramesWithin(builder, 10, 10000), 10);
    builder.StopDesktopPipeline();
}

// With "OclDJInterval" set, the preloaded devices' queues get a dispatch
// every interval while no desktop pipeline runs, and none while one does.
TEST_F(PipelineBuilderTest, KeepAliveDispatchesRunOnlyWhileTheDesktopPipelineIsStopped) {
    DWORD seconds = 1;
    ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"OclDJInterval", &seconds));
    // The builder outlives the event loop, so no timer event reaches it once
    // it is gone.
    Pipelines::PipelineBuilder builder;
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    std::thread loop([events] { events->Run(nullptr); });
    struct EndLoop {
        Core::EventManager* events;
        std::thread& loop;
        ~EndLoop() {
            for (int i = 0; i < 2500 && !events->GetWindowHandle(); ++i) Sleep(2);
            PostMessageW(events->GetWindowHandle(), Core::DVR_CMD_EXIT, 0, 0);
            loop.join();
        }
    } endLoop{events, loop};
    for (int i = 0; i < 2500 && !events->GetWindowHandle(); ++i) Sleep(2);
    ASSERT_NE(events->GetWindowHandle(), nullptr);
    builder.PreloadDesktops({Desktop(0x100)});
    OverlayParameters set;
    ASSERT_TRUE(builder.GetDeviceSet(0x100, &set));
    ASSERT_NE(set.deviceOpenCL, nullptr);
    auto runs = [&set] { return set.deviceOpenCL->GetKeepAliveCount(); };
    for (int waited = 0; waited < 8000 && runs() < 2; waited += 20) Sleep(20);
    EXPECT_GE(runs(), 2u);

    ASSERT_EQ(builder.StartDesktopPipeline(Desktop(0x100)), 0);
    Sleep(300); // a dispatch that began before the start ends
    const uint64_t atStart = runs();
    Sleep(2500);
    EXPECT_EQ(runs(), atStart) << "no keep-alive while the desktop pipeline runs";
    builder.StopDesktopPipeline();
    for (int waited = 0; waited < 8000 && runs() == atStart; waited += 20) Sleep(20);
    EXPECT_GT(runs(), atStart);
}

// Each device set keeps what its GPU's encoders report (every preset's
// macroblock rate as read), the settings application finds them in the
// registry, and a codec or GPU without a record is refused.
TEST_F(PipelineBuilderTest, EncoderCapsOfEachDeviceSetAreKeptAndWrittenForTheSettings) {
    nlohmann::json machine = valtor::machine::ReadMachineJson();
    machine["gpus"][0]["encoder"] = {
        {"avc",
         {{"maxWidth", 2560},
          {"maxHeight", 1440},
          {"maxBitrate", 50000000},
          {"maxMBPerSecSpeed", 300000},
          {"maxMBPerSecBalanced", 200000},
          {"maxMBPerSecQuality", 100000}}},
        {"hevc", {{"minWidth", 64}, {"maxWidth", 4096}, {"maxHeight", 2304}, {"maxBitrate", 80000000}}}};
    std::ofstream(valtor::machine::MachineJsonPath()) << machine.dump();

    Pipelines::PipelineBuilder builder;
    builder.PreloadDesktops({Desktop(0x100), Desktop(0x200)});
    EncoderCaps avc, hevc;
    ASSERT_EQ(builder.GetEncoderCaps(Desktop(0x100), 1, &avc), MediaResult::Ok);
    ASSERT_EQ(builder.GetEncoderCaps(Desktop(0x100), 2, &hevc), MediaResult::Ok);
    EXPECT_TRUE(avc.supported);
    EXPECT_EQ(avc.minWidth, 16);
    EXPECT_EQ(avc.maxWidth, 2560);
    EXPECT_EQ(avc.maxHeight, 1440);
    EXPECT_EQ(avc.maxBitrate, 50000000);
    EXPECT_EQ(avc.maxMacroblocksSpeed, 300000);
    EXPECT_EQ(avc.maxMacroblocksBalanced, 200000);
    EXPECT_EQ(avc.maxMacroblocksQuality, 100000);
    EXPECT_TRUE(hevc.supported);
    EXPECT_EQ(hevc.minWidth, 64);
    EXPECT_EQ(hevc.maxWidth, 4096);
    EXPECT_EQ(hevc.maxHeight, 2304);
    EXPECT_EQ(hevc.maxBitrate, 80000000);
    EXPECT_EQ(hevc.maxMacroblocksSpeed, 1036800);
    EXPECT_EQ(hevc.maxMacroblocksBalanced, 0);
    EXPECT_EQ(hevc.maxMacroblocksQuality, 0);

    EncoderCaps untouched;
    untouched.maxWidth = 77;
    EXPECT_EQ(builder.GetEncoderCaps(Desktop(0x100), 3, &untouched), MediaResult::InvalidArgument);
    EXPECT_EQ(untouched.maxWidth, 77);
    EXPECT_EQ(builder.GetEncoderCaps(Desktop(0x300), 1, &untouched), MediaResult::InvalidArgument);
    EXPECT_EQ(builder.GetEncoderCaps(Desktop(0x100), 1, nullptr), MediaResult::NullPointer);

    char16_t text[256] = {};
    ASSERT_TRUE(Utilities::ReadRegistryStringUser(Utilities::kRecorderKey, u"AVCCaps", text, sizeof text));
    EXPECT_EQ(std::u16string(text), u"256,1,2560,1440,50000000,300000;512,1,2560,1440,50000000,300000;");
    ASSERT_TRUE(Utilities::ReadRegistryStringUser(Utilities::kRecorderKey, u"HEVCCaps", text, sizeof text));
    EXPECT_EQ(std::u16string(text), u"256,1,4096,2304,80000000,1036800;512,1,4096,2304,80000000,1036800;");

    // IgnoreMPBS lifts every AVC preset to 1080p at 60 frames a second.
    const DWORD one = 1;
    ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"IgnoreMPBS", &one));
    Core::ServiceLocator::Teardown();
    const EncoderCaps lifted = builder.QueryAvcEncoderCaps(OverlayParameters{});
    EXPECT_EQ(lifted.maxMacroblocksSpeed, 2073600);
    EXPECT_EQ(lifted.maxMacroblocksBalanced, 2073600);
    EXPECT_EQ(lifted.maxMacroblocksQuality, 2073600);
}

// A GPU whose encoder cannot be made keeps the defaults, unsupported.
TEST_F(PipelineBuilderTest, AnEncoderThatCannotBeInitialisedIsReportedUnsupported) {
    nlohmann::json machine = valtor::machine::ReadMachineJson();
    machine["gpus"][0]["encoder"] = {{"avc", {{"minWidth", 2048}}}};
    std::ofstream(valtor::machine::MachineJsonPath()) << machine.dump();
    Pipelines::PipelineBuilder builder;
    const EncoderCaps caps = builder.QueryAvcEncoderCaps(OverlayParameters{});
    EXPECT_FALSE(caps.supported);
    EXPECT_EQ(caps.maxWidth, 1920);
    EXPECT_EQ(caps.maxHeight, 1088);
    EXPECT_EQ(caps.maxMacroblocksSpeed, 244800);
    EXPECT_EQ(caps.maxBitrate, 100000000);
}

// A workstation GPU whose desktop texture is off gets the driver option
// "KMD_EnableDesktopTexture" (0) when its device set is made; a consumer GPU
// or a texture already on leaves the driver's key alone.
TEST_F(PipelineBuilderTest, WorkstationGpusGetTheDesktopTextureDriverOption) {
    auto option = [] {
        DWORD value = 99, size = sizeof value;
        const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, u"Driver\\0001", u"KMD_EnableDesktopTexture",
                                            RRF_RT_REG_DWORD, nullptr, &value, &size);
        return status == ERROR_SUCCESS ? int(value) : -1;
    };
    auto textureEnable = reinterpret_cast<int (*)(void*, int, int, int)>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(u"vkqoxlxx.dll"), "OXL2_Desktop_Texture_Enable")));
    struct Case {
        const char* name;
        int familyType;
        bool textureOn;
        int expected;
    } cases[] = {{"consumer", 1, false, -1}, {"workstation, texture on", 4, true, -1}, {"workstation", 4, false, 0}};
    for (const Case& c : cases) {
        UseMachine(c.familyType);
        Core::ServiceLocator::Teardown();
        textureEnable(Core::DisplayLibrary::GetContext(), 0, 0, c.textureOn ? 1 : 0);
        const auto desktops = Core::ServiceLocator::GetSystemServices()->GetDVRCapableDesktops();
        ASSERT_EQ(desktops.size(), 1u) << c.name;
        Pipelines::PipelineBuilder builder;
        builder.PreloadDesktops(desktops);
        EXPECT_TRUE(builder.HasDeviceSet(desktops[0].gpu)) << c.name;
        EXPECT_EQ(option(), c.expected) << c.name;
    }
}

// Direct3D 11 joins the device set only when ForceDX9 is present and not 1;
// otherwise the set's Direct3D 11 object has no device and 9Ex serves.
TEST_F(PipelineBuilderTest, Direct3D11JoinsTheDeviceSetOnlyWhenForceDX9IsOff) {
    struct Case {
        const char* name;
        int forceDX9; // -1: no value
        bool dx11;
    } cases[] = {{"no value", -1, false}, {"1", 1, false}, {"0", 0, true}};
    for (const Case& c : cases) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"ForceDX9");
        if (c.forceDX9 >= 0) {
            const DWORD value = DWORD(c.forceDX9);
            ASSERT_EQ(
                RegSetKeyValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"ForceDX9", REG_DWORD, &value, sizeof value),
                ERROR_SUCCESS);
        }
        Core::ServiceLocator::Teardown();
        const auto desktops = Core::ServiceLocator::GetSystemServices()->GetDVRCapableDesktops();
        ASSERT_EQ(desktops.size(), 1u) << c.name;
        Pipelines::PipelineBuilder builder;
        builder.PreloadDesktops(desktops);
        OverlayParameters set;
        ASSERT_TRUE(builder.GetDeviceSet(desktops[0].gpu, &set)) << c.name;
        ASSERT_NE(set.deviceDX9, nullptr) << c.name;
        IDirect3DDevice9* dx9 = set.deviceDX9->GetDevice();
        EXPECT_NE(dx9, nullptr) << c.name;
        if (dx9) dx9->Release();
        ASSERT_NE(set.deviceDX11, nullptr) << c.name;
        ID3D11Device* dx11 = set.deviceDX11->GetDevice();
        EXPECT_EQ(dx11 != nullptr, c.dx11) << c.name;
        if (dx11) dx11->Release();
    }
}

} // namespace
