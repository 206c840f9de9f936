// The controller over the real pipelines: how often it asks the display
// library for the desktop's protection state. A settings change asks once
// for itself and instant replay's start once more; the desktop pipeline's
// start applies that answer without asking again (the pipeline builder's own
// refusal check is one more query). Counted on
// the controller's thread, so the render source's queries on its own
// threads stay out of the figure.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "../../devices/tests/OpenCLTestDevice.h"
#include "ControlTestSupport.h"
#include "GlDisplaySuite.h"
#include "control/DVRManager.h"
#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/EventIds.h"
#include "core/base/RegistryAccess.h"
#include "core/base/tests/TestRegistry.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "testsupport/TestSupport.h"

namespace {

const char kMachine[] = R"({"driver":{"version":"26.12.1","registryPath":"Driver\\0001"},
  "gpus":[{"name":"Valtor A","vendorId":7861,"bus":3}],
  "displays":[{"gpu":0,"primary":true,"current":{"width":320,"height":180,"refreshHz":60}}]})";

class DVRManagerProtection : public gfx::test::GlDisplaySuite<640, 480> {
protected:
    void SetUp() override {
        ASSERT_TRUE(GlDisplayReady()) << "Xvfb did not start";
        recordertest::ClearRecorderKeys();
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kMachine));
        if (Core::DisplayLibrary::IsBound()) {
            Core::DisplayLibrary::SetDirty();
            Core::DisplayLibrary::GetRefreshedContext();
        } else {
            ASSERT_TRUE(Core::DisplayLibrary::Load());
        }
        opencltest::RegisterPlatform();
        HMODULE library = LoadLibraryW(u"vkqoxlxx.dll");
        setState_ =
            reinterpret_cast<void (*)(int)>(reinterpret_cast<void*>(GetProcAddress(library, "OXLSim_SetWtvmState")));
        queries_ = reinterpret_cast<long long (*)(int)>(
            reinterpret_cast<void*>(GetProcAddress(library, "OXLSim_WtvmStateQueries")));
        ASSERT_TRUE(setState_ && queries_);
        setState_(1);
        const std::u16string folder = valtor::test::EmptyFolderInRoot("recordings").u16string();
        Text(u"CaptureFileOutput", folder);
        Text(u"UserProfileFile", u"Custom");
        Text(u"FileCustomResolution", u"InGame");
        Setting(u"FileCustomFrameRate", 30);
        Setting(u"FileCustomBitrate", 2000);
        Setting(u"DvrEnabled", 1);
    }
    void TearDown() override {
        if (setState_) setState_(1);
        Core::ServiceLocator::Teardown();
        recordertest::ClearRecorderKeys();
    }
    static void Setting(const char16_t* name, DWORD value) {
        ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(name, &value));
        Core::ServiceLocator::GetConfigurations()->OnEvent(nullptr);
    }
    static void Text(const char16_t* name, const std::u16string& value) {
        recordertest::SetText(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", name, value);
    }
    static void Send(Core::DVRManager& m, uint32_t id) {
        const Core::EventArgs args{id, 0, 0};
        m.OnEvent(&args);
    }
    long long Queries() const { return queries_(1); }

    void (*setState_)(int) = nullptr;
    long long (*queries_)(int) = nullptr;
};

TEST_F(DVRManagerProtection, InstantReplayAsksForTheProtectionStateOnce) {
    controltest::LogCapture log;
    Core::DVRManager m;
    ASSERT_EQ(m.Initialize(), 0);

    // A capturable desktop: the pipelines are preloaded and the desktop
    // pipeline starts for instant replay. Nothing was preloaded before, so
    // the settings change had no desktop to ask about.
    Setting(u"InstantReplayEnabled", 1);
    long long before = Queries();
    Send(m, Core::DVR_CONFIGCHANGED);
    ASSERT_TRUE(m.IsInstantReplayRunning()) << log.Text();
    EXPECT_FALSE(m.IsInstantReplayStarting());
    EXPECT_EQ(Queries() - before, 2) << "instant replay's start, the builder's start check";

    Setting(u"InstantReplayEnabled", 0);
    before = Queries();
    Send(m, Core::DVR_CONFIGCHANGED);
    EXPECT_FALSE(m.IsInstantReplayRunning());
    EXPECT_EQ(Queries() - before, 1) << "the settings change alone";

    // Protected content: instant replay waits, and the one answer kept it
    // from starting the desktop pipeline.
    setState_(3);
    Setting(u"InstantReplayEnabled", 1);
    before = Queries();
    Send(m, Core::DVR_CONFIGCHANGED);
    EXPECT_TRUE(m.IsInstantReplayStarting());
    EXPECT_EQ(Queries() - before, 2) << "the settings change and instant replay's start";

    // The content goes: the next change starts it.
    setState_(1);
    before = Queries();
    Send(m, Core::DVR_CONFIGCHANGED);
    EXPECT_TRUE(m.IsInstantReplayRunning());
    EXPECT_FALSE(m.IsInstantReplayStarting());
    EXPECT_EQ(Queries() - before, 3) << "the settings change, instant replay's start, the builder's start check";

    Setting(u"InstantReplayEnabled", 0);
    Send(m, Core::DVR_CONFIGCHANGED);
    EXPECT_FALSE(m.IsInstantReplayRunning());
    m.ReleasePipelines();
}

// A recording's start asks once, in its protected-content check; the
// desktop pipeline's start applies that answer.
TEST_F(DVRManagerProtection, ARecordingStartAsksForTheProtectionStateOnce) {
    controltest::LogCapture log;
    Core::DVRManager m;
    ASSERT_EQ(m.Initialize(), 0);
    const long long before = Queries();
    Send(m, Core::DVR_CMD_REC_START);
    ASSERT_TRUE(m.IsCaptureInProgress()) << log.Text();
    EXPECT_EQ(Queries() - before, 2) << "the protected-content check, the builder's start check";
    Send(m, Core::DVR_CMD_REC_STOP);
    EXPECT_FALSE(m.IsCaptureInProgress());
    m.ReleasePipelines();
}

} // namespace
