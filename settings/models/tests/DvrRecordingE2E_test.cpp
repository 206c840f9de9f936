// The settings side of recording, as a user drives it: the recording page
// with its real runtime and models in this process, the real command tool
// and recording host beside it. Switching recording on starts the host once,
// the 30 fps choice reaches the host through the recorder key, a recording
// made through the page's commands is followed through the host's state
// messages and plays at 30 fps, and switching recording off ends the host.
// Where the in-game interface runs, the host runs anyway and the switch only
// decides whether it records.
#include <gtest/gtest.h>

#include <windows.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "DvrIntSettingModel.h"
#include "DvrRecordingSettingsModel.h"
#include "DvrRuntime.h"
#include "DvrUI.h"
#include "EventIds.h"
#include "EventManager.h"
#include "GlDisplaySuite.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "TestApp.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include <nlohmann/json.hpp>
#include "testsupport/LeftoverProcesses.h"
#include "testsupport/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kDvrKey = u"SOFTWARE\\Qvx\\DVR";

// Runs this thread's window messages and Qt's events, as the application's
// threads would, until `done` or `ms` have passed.
bool PumpUntil(int ms, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        QCoreApplication::processEvents();
        if (done && done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Hosts of this test's machine root (tests beside it run hosts of their own).
int HostProcesses() {
    return static_cast<int>(valtor::test::ProcessesInRoot(valtor::machine::Root().string(), "qvxdvr").size());
}

bool HostWindow() { return FindWindowW(u"DVREventWindowClass", nullptr) != nullptr; }

class DvrRecordingE2E : public gfx::test::GlDisplaySuite<1280, 720> {
protected:
    void SetUp() override {
        ASSERT_TRUE(GlDisplayReady()) << "Xvfb did not start";
        TestApp();
        nlohmann::json machine = valtor::machine::ReadMachineJson();
        machine["displays"][0]["current"] = {{"width", 1280}, {"height", 720}, {"refreshHz", 60}};
        machine["displays"][1]["position"]["x"] = 1280;
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump()));
        folder_ = valtor::test::EmptyFolderInRoot("recordings");
        ASSERT_TRUE(
            Utilities::WriteRegistryQString(kDvrKey, u"CaptureFileOutput", QString::fromStdString(folder_.string())));
        // The desktop is 1280 x 720; the first recording records it whole.
        ASSERT_TRUE(Utilities::WriteRegistryQString(kDvrKey, u"UserProfileFile", QStringLiteral("High")));
        ASSERT_TRUE(Utilities::WriteRegistryQString(kDvrKey, u"FileHighResolution", QStringLiteral("720")));
        ASSERT_TRUE(Utilities::WriteRegistryDword(kDvrKey, u"FileHighFrameRate", 60));
    }
    void TearDown() override {
        if (loop_.joinable()) {
            if (events_->EventWindow()) PostMessageW(events_->EventWindow(), Core::WMQK_EXIT, 0, 0);
            loop_.join();
        }
        Core::ServiceLocator::Teardown();
    }

    // The event window on a thread of its own, as the application's main
    // thread runs it beside the UI thread.
    void StartEventLoop() {
        events_ = Core::ServiceLocator::GetEventManager();
        loop_ = std::thread([events = events_] { events->Run(nullptr); });
        ASSERT_TRUE(PumpUntil(10000, [this] { return events_->EventWindow() != nullptr; }));
    }

    // The page over the real runtime; the command tool and the host sit
    // beside this program, as beside the application.
    static UI_Dvr::DvrUIParts PageParts(Runtime::DvrRuntime* runtime) {
        UI_Dvr::DvrUIParts parts;
        parts.runtime = runtime;
        parts.events = Core::ServiceLocator::GetEventManager();
        parts.services.loadHotkey = [](int) { return false; };
        parts.services.omnipakVersion = [] { return 201900; };
        parts.services.is64BitOs = [] { return true; };
        auto block = std::make_shared<std::shared_ptr<void>>();
        parts.modelFacts.stateBlock = [block] {
            if (!*block || !block->get()) *block = Core::ServiceLocator::GetRegistryConfig()->MapInContentFrameBuffer();
            return static_cast<UI_Common::DVRSharedMemoryLayout*>(block->get());
        };
        parts.applicationDir = [] { return QString::fromStdString(valtor::test::BinDir().string()); };
        parts.physicalMemory = [] { return 8ull << 30; };
        return parts;
    }

    // Switches recording on through the page: DvrEnabled is 1, and the Run
    // value is written unless the in-game interface runs the host.
    static void SwitchOn(UI_Dvr::DvrModel* model, bool runValue) {
        model->changedDvrEnabled(true);
        EXPECT_TRUE(model->dvrEnabled());
        DWORD enabled = 0;
        EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kDvrKey, u"DvrEnabled", &enabled, sizeof enabled));
        EXPECT_EQ(enabled, 1u);
        QString run;
        EXPECT_EQ(Utilities::ReadRegistryQString(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", u"QVXDVR", &run),
                  runValue);
    }

    // Shows the page in the launcher, with recording off and the host
    // installed.
    static void ShowPage(UI_Dvr::DvrUI& page, UI_Dvr::DvrModel** model) {
        page.RegisterEvents();
        ASSERT_EQ(page.ConnectModel(nullptr, 12), 0);
        page.OnShow(12);
        *model = page.Model();
        ASSERT_TRUE(*model);
        ASSERT_TRUE((*model)->dvrInstalled());
        ASSERT_FALSE((*model)->dvrEnabled());
    }

    fs::path Recording() const {
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().extension() == ".mp4") return entry.path();
        return {};
    }

    fs::path folder_;
    Core::EventManager* events_ = nullptr;
    std::thread loop_;
};

TEST_F(DvrRecordingE2E, ThePageStartsTheHostRecordsAt30FpsAndEndsTheHost) {
    ASSERT_NO_FATAL_FAILURE(StartEventLoop());
    Runtime::DvrRuntime runtime;
    ASSERT_EQ(runtime.Initialize(), 0);
    UI_Dvr::DvrUI page(PageParts(&runtime));
    UI_Dvr::DvrModel* model = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowPage(page, &model));

    ASSERT_NO_FATAL_FAILURE(SwitchOn(model, true));
    ASSERT_TRUE(PumpUntil(20000, HostWindow)) << "the host did not start";
    // Switched on again while it runs: still one host.
    model->changedDvrEnabled(true);
    PumpUntil(1000, nullptr);
    EXPECT_EQ(HostProcesses(), 1);

    auto* recording = qobject_cast<UI_Dvr::DvrRecordingSettingsModel*>(model->dvrRecordingSettingsModel());
    ASSERT_TRUE(recording);
    auto* fps = qobject_cast<UI_Dvr::DvrIntSettingModel*>(recording->recordingFPS());
    ASSERT_TRUE(fps);
    const int thirty = fps->IndexOfValue(30);
    ASSERT_GE(thirty, 0);
    model->changedDvrRecordingSettingsModel(6, thirty, 30, QStringLiteral("30"));
    DWORD rate = 0;
    EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kDvrKey, u"FileCustomFrameRate", &rate, sizeof rate));
    EXPECT_EQ(rate, 30u);
    EXPECT_EQ(fps->CurrentValue(), 30);
    // The host takes the change from its watch of the key.
    PumpUntil(2000, nullptr);

    bool sawRecording = false;
    model->dvrCommand(QStringLiteral("capture_to_file_start"));
    ASSERT_TRUE(PumpUntil(20000, [&] { return model->dvrIsRecording(); })) << "no recording state came";
    sawRecording = true;
    PumpUntil(5000, nullptr);
    model->dvrCommand(QStringLiteral("capture_to_file_stop"));
    EXPECT_TRUE(PumpUntil(20000, [&] { return !model->dvrIsRecording(); }));
    EXPECT_TRUE(sawRecording);

    model->changedDvrEnabled(false);
    EXPECT_FALSE(model->dvrEnabled());
    EXPECT_TRUE(PumpUntil(20000, [] { return !HostWindow() && HostProcesses() == 0; })) << "the host did not end";
    page.UnloadModels(12);
    runtime.Destroy();

    const fs::path file = Recording();
    ASSERT_FALSE(file.empty());
    const std::string probe =
        valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams '" + file.string() + "'");
    EXPECT_NE(probe.find("streams.stream.0.r_frame_rate=\"30/1\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("streams.stream.0.width=1280"), std::string::npos) << probe;
    EXPECT_GT(valtor::test::FlatField(probe, "streams.stream.0.duration"), 3.0) << probe;
}

// Where the in-game interface runs, the host runs for it whatever the switch
// says (the core restarts it at start): switching recording on or off only
// writes DvrEnabled, and the running host records only while it is on.
TEST_F(DvrRecordingE2E, InTheInGameInterfaceModeTheSwitchOnlyLetsTheRunningHostRecord) {
    ASSERT_NO_FATAL_FAILURE(StartEventLoop());
    ASSERT_TRUE(Utilities::WriteRegistryDword(kDvrKey, u"DvrEnabled", 0));
    // The High profile whole: the host records nothing without its bit rate.
    ASSERT_TRUE(Utilities::WriteRegistryDword(kDvrKey, u"FileHighBitrate", 8000));
    Runtime::DvrRuntime runtime;
    ASSERT_EQ(runtime.Initialize(), 0);
    ASSERT_TRUE(runtime.SendDvrCommand(QStringLiteral("restart")));
    ASSERT_TRUE(PumpUntil(20000, HostWindow)) << "the host did not start";
    UI_Dvr::DvrUIParts parts = PageParts(&runtime);
    parts.inContentUISupported = [] { return true; };
    UI_Dvr::DvrUI page(std::move(parts));
    UI_Dvr::DvrModel* model = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowPage(page, &model));
    // Asks for a recording until one runs, at most `ms`: the host takes the
    // switch from its watch of the key a moment after the write.
    const auto recordWithin = [&](int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            model->dvrCommand(QStringLiteral("capture_to_file_start"));
            if (PumpUntil(2000, [&] { return model->dvrIsRecording(); })) return true;
        }
        return false;
    };

    // Off: the host is there for the overlay but does not record.
    EXPECT_FALSE(recordWithin(4000)) << "the host recorded while recording was switched off";
    EXPECT_TRUE(Recording().empty());

    ASSERT_NO_FATAL_FAILURE(SwitchOn(model, false));
    ASSERT_TRUE(recordWithin(20000)) << "no recording state came";
    PumpUntil(2000, nullptr);
    model->dvrCommand(QStringLiteral("capture_to_file_stop"));
    EXPECT_TRUE(PumpUntil(20000, [&] { return !model->dvrIsRecording(); }));
    EXPECT_EQ(HostProcesses(), 1);

    // Off again: the host stays for the in-game interface.
    model->changedDvrEnabled(false);
    EXPECT_FALSE(model->dvrEnabled());
    DWORD enabled = 1;
    EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kDvrKey, u"DvrEnabled", &enabled, sizeof enabled));
    EXPECT_EQ(enabled, 0u);
    PumpUntil(1000, nullptr);
    EXPECT_EQ(HostProcesses(), 1) << "switching off ended the host the in-game interface needs";
    page.UnloadModels(12);
    EXPECT_TRUE(runtime.ExitRecordingHost());
    EXPECT_TRUE(PumpUntil(20000, [] { return !HostWindow() && HostProcesses() == 0; })) << "the host did not end";
    runtime.Destroy();
    EXPECT_FALSE(Recording().empty());
}

} // namespace
