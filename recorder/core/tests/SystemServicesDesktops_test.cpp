#include <gtest/gtest.h>

#include <string>

#include "SystemServicesFixture.h"

using namespace Core;
using namespace recordertest;

namespace {

// One maker GPU on bus 3 (package 18.50) with the given displays, desktops
// and surround groups.
std::string Machine3(const std::string& displays, const std::string& rest = "") {
    return R"({"driver":{"version":"18.50.0"},"gpus":[{"name":"Valtor A","vendorId":7861,"bus":3}],"displays":[)" +
           displays + "]" + rest + "}";
}

const char kThree[] =
    R"({"gpu":0,"current":{"width":1920,"height":1080}},{"gpu":0,"current":{"width":1920,"height":1080}},{"gpu":0,"current":{"width":1920,"height":1080}})";

int OpenDesktopDevices() {
    HMODULE library = LoadLibraryW(u"vkqoxlxx.dll");
    auto count =
        reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(library, "OXLSim_OpenDesktopDevices")));
    int n = count ? count() : -1;
    FreeLibrary(library);
    return n;
}

TEST_F(SystemServicesTest, DesktopTypesSizesAndNames) {
    struct Expect {
        int type, width, height, rotation, scaling;
        size_t displays;
        const char16_t* name;
        int vidPn;
    };
    struct Case {
        const char* name;
        std::string json;
        std::vector<Expect> desktops;
    } cases[] = {
        {"two displays, two desktops",
         Machine3(
             R"({"gpu":0,"current":{"width":2560,"height":1440},"primary":true},{"gpu":0,"current":{"width":1920,"height":1080},"scaling":2})"),
         {{0, 2560, 1440, 0, 0, 1, u"\\\\.\\DISPLAY1", 0}, {0, 1920, 1080, 0, 2, 1, u"\\\\.\\DISPLAY2", 1}}},
        {"two displays cloned",
         Machine3(R"({"gpu":0,"current":{"width":1920,"height":1080},"scaling":1},{"gpu":0})",
                  R"(,"desktops":[{"displays":[0,1]}])"),
         {{1, 1920, 1080, 0, 1, 2, u"\\\\.\\DISPLAY1", 0}}},
        {"turned display",
         Machine3(R"({"gpu":0,"current":{"width":1920,"height":1080},"orientation":90})"),
         {{0, 1080, 1920, 90, 0, 1, u"\\\\.\\DISPLAY1", 0}}},
        {"surround at one of its modes, turned",
         Machine3(kThree,
                  R"(,"desktops":[{"displays":[0,1,2],"width":5760,"height":1080,"orientation":90}],
                   "surrounds":[{"displays":[0,1,2],"nativeModes":[{"width":3840,"height":1080}],"bezelModes":[{"width":5760,"height":1080}]}])"),
         {{2, 1080, 5760, 90, 0, 3, u"\\\\.\\DISPLAY1", 0}}},
        {"grouped, but at none of the group's modes",
         Machine3(kThree, R"(,"desktops":[{"displays":[0,1,2],"width":5760,"height":1080}],
                   "surrounds":[{"displays":[0,1,2],"nativeModes":[{"width":5760,"height":1200}]}])"),
         {{1, 5760, 1080, 0, 0, 3, u"\\\\.\\DISPLAY1", 0}}},
        {"surround group of other displays",
         Machine3(std::string(kThree) + R"(,{"gpu":0},{"gpu":0})",
                  R"(,"desktops":[{"displays":[0,1]},{"displays":[2,3,4],"width":5760,"height":1080}],
                   "surrounds":[{"displays":[2,3],"nativeModes":[{"width":1920,"height":1080}]}])"),
         {{1, 1920, 1080, 0, 0, 2, u"\\\\.\\DISPLAY1", 0}, {1, 5760, 1080, 0, 0, 3, u"\\\\.\\DISPLAY2", 1}}},
    };
    for (const Case& c : cases) {
        SystemServices* s = Machine(c.json);
        std::vector<DesktopInfo> desktops = s->GetDesktops();
        ASSERT_EQ(desktops.size(), c.desktops.size()) << c.name;
        for (size_t i = 0; i < desktops.size(); ++i) {
            const DesktopInfo& d = desktops[i];
            const Expect& e = c.desktops[i];
            EXPECT_EQ(d.type, e.type) << c.name << " " << i;
            EXPECT_EQ(d.width, e.width) << c.name << " " << i;
            EXPECT_EQ(d.height, e.height) << c.name << " " << i;
            EXPECT_EQ(d.rotation, e.rotation) << c.name << " " << i;
            EXPECT_EQ(d.scaling, e.scaling) << c.name << " " << i;
            EXPECT_EQ(d.displays.size(), e.displays) << c.name << " " << i;
            EXPECT_EQ(d.name, e.name) << c.name << " " << i;
            EXPECT_EQ(d.vidPnSource, e.vidPn) << c.name << " " << i;
            EXPECT_EQ(d.gpu, 3 << 8) << c.name;
            EXPECT_EQ(d.adapterIndex, static_cast<int>(i)) << c.name;
            EXPECT_NE(d.DeviceHandle(), 0u) << c.name;
        }
        EXPECT_EQ(desktops[0].primary, true) << c.name;
    }
}

TEST_F(SystemServicesTest, RecordableDesktopsFollowEnableOnYkd) {
    const std::string json = Machine3(std::string(kThree) + R"(,{"gpu":0})",
                                      R"(,"desktops":[{"displays":[0,1,2],"width":5760,"height":1080},{"displays":[3]}],
                                       "surrounds":[{"displays":[0,1,2],"nativeModes":[{"width":5760,"height":1080}]}])");
    struct Case {
        int enableOnYkd; // -1 absent
        size_t recordable;
    } cases[] = {{-1, 2}, {0, 1}, {1, 2}};
    for (const Case& c : cases) {
        ClearRecorderKeys();
        if (c.enableOnYkd >= 0) SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"EnableOnYKD", c.enableOnYkd);
        SystemServices* s = Machine(json);
        ASSERT_EQ(s->GetDesktops()[0].type, DesktopInfo::kSurround);
        std::vector<DesktopInfo> kept = s->GetDVRCapableDesktops();
        ASSERT_EQ(kept.size(), c.recordable) << c.enableOnYkd;
        EXPECT_EQ(kept.back().adapterIndex, 1);
    }
    // A GPU whose driver refuses recording offers no desktop.
    SystemServices* s = Machine(R"({"driver":{"version":"18.50.0"},"gpus":[{"vendorId":7861,"bus":3,"dvrSupport":0}],
                                  "displays":[{"gpu":0}]})");
    EXPECT_TRUE(s->GetDVRCapableDesktops().empty());
}

TEST_F(SystemServicesTest, WirelessDisplays) {
    struct Case {
        const char* name;
        std::string json;
        bool wireless;
        size_t desktops;
    } cases[] = {
        {"Miracast target, and the bus 100 GPU is enumerated",
         R"({"driver":{"version":"18.50.0"},"gpus":[{"vendorId":7861,"bus":3},{"vendorId":7861,"bus":100}],
           "displays":[{"gpu":0,"connector":"Miracast"},{"gpu":1}]})",
         true, 2},
        {"active GPU on bus 100 without a Miracast target",
         R"({"driver":{"version":"18.50.0"},"gpus":[{"vendorId":7861,"bus":3},{"vendorId":7861,"bus":100}],
           "displays":[{"gpu":0,"connector":"HDMI"},{"gpu":1}]})",
         true, 1},
        {"inactive GPU on bus 100",
         R"({"driver":{"version":"18.50.0"},"gpus":[{"vendorId":7861,"bus":3},{"vendorId":7861,"bus":100,"active":0}],
           "displays":[{"gpu":0},{"gpu":1}]})",
         false, 1},
        {"no wireless display", Machine3(R"({"gpu":0,"connector":"DisplayPort"})"), false, 1},
    };
    for (const Case& c : cases) {
        SystemServices* s = Machine(c.json);
        EXPECT_EQ(s->IsWirelessDisplayEnabled(), c.wireless) << c.name;
        EXPECT_EQ(s->GetDesktops().size(), c.desktops) << c.name;
    }
}

TEST_F(SystemServicesTest, DesktopLookupAndCrossAdapterClone) {
    SystemServices* s = Machine(Machine3(R"({"gpu":0},{"gpu":0,"logicalDisplay":-1},{"gpu":0})",
                                         R"(,"desktops":[{"displays":[0,1]},{"displays":[2]}])"));
    DesktopInfo none = s->GetDesktop(7);
    EXPECT_EQ(none.gpu, -1);
    EXPECT_EQ(none.adapterIndex, -1);
    EXPECT_EQ(s->GetDesktop(1).displays.size(), 1u);
    EXPECT_FALSE(s->IsCrossAdapterCloneMode(nullptr));
    DesktopInfo clone = s->GetDesktop(0);
    EXPECT_TRUE(s->IsCrossAdapterCloneMode(&clone)); // a display the driver has not numbered
    DesktopInfo single = s->GetDesktop(1);
    EXPECT_FALSE(s->IsCrossAdapterCloneMode(&single));
    // Method 2: a numbered display whose number another desktop's unnumbered
    // display carries as its physical index.
    single.displays[0].logicalDisplay = 1;
    EXPECT_TRUE(s->IsCrossAdapterCloneMode(&single));
}

TEST_F(SystemServicesTest, DisplayChangeRebuildsAndForgetsPipStates) {
    SystemServices* s = Machine(Machine3(R"({"gpu":0},{"gpu":0})"));
    ASSERT_EQ(s->GetDesktops().size(), 2u);
    s->SetDisplayPipState(u"\\\\.\\DISPLAY2", 3);
    s->SetDisplayPipState(u"\\\\.\\DISPLAY9", 3);
    EXPECT_EQ(s->GetDisplayPipState(u"\\\\.\\DISPLAY2"), 3);
    EXPECT_EQ(s->GetDisplayPipState(u"\\\\.\\DISPLAY1"), 0);
    DesktopInfo kept = s->GetDesktop(1);
    EXPECT_EQ(kept.pipState, 0); // copies do not carry the state
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                                     Machine3(R"({"gpu":0},{"gpu":0},{"gpu":0})")));
    EXPECT_EQ(s->GetDesktops().size(), 2u); // cached until the display change
    EventArgs change{WM_DISPLAYCHANGE, 32, 0};
    s->OnEvent(&change);
    EXPECT_EQ(s->GetDesktops().size(), 3u);
    EXPECT_EQ(s->GetDisplayPipState(u"\\\\.\\DISPLAY2"), 0);
    // The copy taken before the rebuild keeps its device; the rest of the old
    // records' devices are gone.
    EXPECT_EQ(OpenDesktopDevices(), 4);
    kept = DesktopInfo();
    EXPECT_EQ(OpenDesktopDevices(), 3);
    ServiceLocator::Teardown();
    EXPECT_EQ(OpenDesktopDevices(), 0);
}

// The picture-in-picture check over the host's probes: the display's GPU
// must offer the plane; DvrPipSupportDisabled refuses every display; with
// the probe a swap chain on the display decides, without it the state the
// overlay recorded for the display (0 usable).
TEST_F(SystemServicesTest, PipCheckFollowsThePlaneTheSettingAndTheRecordedState) {
    auto machine = [](const std::string& gpuFields) {
        return R"({"driver":{"version":"18.50.0"},"gpus":[{"name":"Valtor A","vendorId":7861,"bus":3)" + gpuFields +
               R"(}],"displays":[{"gpu":0,"current":{"width":1920,"height":1080}},{"gpu":0}]})";
    };
    struct Case {
        const char* name;
        std::string gpuFields;
        bool disabled;
        bool supported;
    } cases[] = {
        {"plane", "", false, true},
        {"no plane", R"(,"pipPlane":0)", false, false},
        {"plane, but the check is switched off", "", true, false},
    };
    for (const Case& c : cases) {
        const DWORD disabled = c.disabled ? 1 : 0;
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"DvrPipSupportDisabled", REG_DWORD,
                                  &disabled, sizeof disabled),
                  ERROR_SUCCESS);
        SystemServices* s = Machine(machine(c.gpuFields));
        ASSERT_EQ(s->GetDesktops().size(), 2u) << c.name;
        EXPECT_EQ(IsPipSupported(u"\\\\.\\DISPLAY1"), c.supported) << c.name;
        EXPECT_EQ(s->IsPipSupportedOnDisplay(u"\\\\.\\DISPLAY1", true), c.supported) << c.name;
        EXPECT_EQ(s->IsPipSupportedOnDisplay(u"\\\\.\\DISPLAY1", false), c.supported) << c.name;
        EXPECT_FALSE(s->IsPipSupportedOnDisplay(u"\\\\.\\DISPLAY9", false)) << c.name << ": no such display";
        s->SetDisplayPipState(u"\\\\.\\DISPLAY1", 3);
        EXPECT_FALSE(s->IsPipSupportedOnDisplay(u"\\\\.\\DISPLAY1", false)) << c.name << ": recorded unusable";
        EXPECT_EQ(s->IsPipSupportedOnDisplay(u"\\\\.\\DISPLAY2", false), c.supported) << c.name;
    }
}

} // namespace
