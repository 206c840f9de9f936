// The UI thread's start writes nothing into the process environment. Other
// threads read it while the UI thread starts (a log line's time stamp, the
// news feed's first download): a variable added then moves the C library's
// list under a reader walking it, which faults. What Qt reads is made on the
// main thread by the lifecycle's start, before any such thread exists.
#include <gtest/gtest.h>
#include <windows.h>

#include <QQmlContext>
#include <QQmlEngine>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "EventIds.h"
#include "EventManager.h"
#include "IUIShellLifecycleParticipant.h"
#include "Lifecycle.h"
#include "QtPlatform.h"
#include "ServiceLocator.h"
#include "machine/MachineRoot.h"

extern char** environ;

namespace {

// The list itself and each of its entries: a variable added, removed or
// given a new value changes one of them.
struct EnvironmentList {
    char** list = nullptr;
    std::vector<char*> entries;
    bool operator==(const EnvironmentList& other) const { return list == other.list && entries == other.entries; }
};

EnvironmentList Snapshot() {
    EnvironmentList now{environ, {}};
    for (char** entry = environ; entry && *entry; ++entry) now.entries.push_back(*entry);
    return now;
}

bool Has(const char* name, const char* value) {
    const char* found = std::getenv(name);
    return found && std::string(found) == value;
}

// A launcher that builds an empty window and says it is preloaded when
// shown, as a real shell's first frame does.
struct WindowShell : Foundations::IUIShellLifecycleParticipant {
    WindowShell(Core::Lifecycle& lifecycle, QString url) : lifecycle(lifecycle), url(std::move(url)) {}
    void RegisterQmlTypes() override {}
    void UnregisterEvents() override {}
    void RegisterEvents() override {}
    void GetPrerequisiteRuntimes(std::vector<int>* ids) override { ids->clear(); }
    int ConnectModel(QQmlEngine* engine, QQmlContext** made) override {
        context = new QQmlContext(engine->rootContext(), engine);
        *made = context;
        return 0;
    }
    QQmlContext* GetContext() override { return context; }
    void OnShow() override { lifecycle.NotifyUIPreloaded(GetShellId()); }
    void OnHide() override {}
    QString GetQmlUrl() override { return url; }
    void NavigateToDefault() override {}
    void NavigateToApplication(int) override {}
    int GetShellId() override { return 12; }
    void UnloadModels() override {}
    Core::Lifecycle& lifecycle;
    QString url;
    QQmlContext* context = nullptr;
};

TEST(UIThreadEnvironment, TheLifecycleStartMakesWhatQtReadsAndAUIThreadWritesNothing) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    const std::filesystem::path document = valtor::machine::Root() / "EmptyWindow.qml";
    std::ofstream(document) << "import QtQuick.Window 2.2\nWindow { width: 40; height: 30 }\n";

    {
        Core::Lifecycle lifecycle;
        WindowShell launcher(lifecycle, QUrl::fromLocalFile(QString::fromStdString(document.string())).toString());
        lifecycle.AddShellUI(&launcher);
        lifecycle.BeginLifecycle();
        EXPECT_TRUE(Has("QT_DEVICE_PIXEL_RATIO", "1"));
        EXPECT_TRUE(Has("QT_SCALE_FACTOR", "1"));
        EXPECT_TRUE(Has("QSG_INFO", "1"));
        EXPECT_TRUE(Has("QT_LOGGING_RULES", "qt.qpa.gl=true"));

        const EnvironmentList before = Snapshot();
        EventArgs show{Core::WMQK_SHOW, 12, 0};
        lifecycle.OnEvent(&show);
        EXPECT_EQ(lifecycle.GetShellState(12), Core::UI_Shown) << "the UI thread did not show the launcher";
        EXPECT_TRUE(Snapshot() == before) << "the UI thread's start wrote into the environment";
        // Ends the UI thread and waits for it (bounded).
        lifecycle.UnloadAllUIs(true);
        EXPECT_FALSE(lifecycle.IsUIThreadRunning());
        EXPECT_TRUE(Snapshot() == before) << "the UI thread's end wrote into the environment";
    }
    Core::ServiceLocator::Teardown();
}

// Without a display the platform list ends with the display-less one, which
// Qt is handed as an argument: the variable is neither set nor taken back.
TEST(UIThreadEnvironment, APlatformProbeWithoutADisplayLeavesTheEnvironmentAsItWas) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) unsetenv(name);
    const EnvironmentList before = Snapshot();
    bool made = true;
    std::thread ui([&] {
        char name[] = "ValtorSettings";
        char* argv[] = {name, nullptr};
        made = Core::CreateApplicationOnDisplay(1, argv) != nullptr;
    });
    ui.join();
    EXPECT_FALSE(made) << "an application was made without a display";
    EXPECT_TRUE(Snapshot() == before) << "the probe wrote into the environment";
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);
}

} // namespace
