// The recording page as the application composes it: where the in-game
// interface runs, switching recording on or off only writes the switch (the
// host runs for the overlay anyway); elsewhere the page also writes the Run
// value and starts and ends the host itself. The page's live state takes the running game's
// size from the game record the system services were sent.
#include <gtest/gtest.h>
#include <windows.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "DisplayLibrary.h"
#include "DvrComposition.h"
#include "DvrModel.h"
#include "DvrRuntime.h"
#include "EventManagerClient.h"
#include "GameInfo.h"
#include "DvrUI.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "SystemServices.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"

namespace {

constexpr char16_t kDvrKey[] = u"SOFTWARE\\Qvx\\DVR";
constexpr char16_t kRunKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string Machine(const char* driverVersion) {
    return std::string(R"({"driver": {"version": ")") + driverVersion +
           R"("}, "gpus": [{"name": "Valtor", "vendorId": 7861, "bus": 3}],
           "displays": [{"gpu": 0, "current": {"width": 1920, "height": 1080}}]})";
}

TEST(DvrComposition, TheSwitchAloneIsWrittenWhereTheInGameInterfaceRuns) {
    const struct {
        const char* driverVersion;
        bool inGameInterface;
    } cases[] = {
        {"26.12.1", true},
        // A package older than the in-game interface.
        {"17.0.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driverVersion);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(kRunKey), reinterpret_cast<LPCWSTR>(u"QVXDVR"));
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Machine(c.driverVersion)));
        ASSERT_TRUE(Core::DisplayLibrary::Load());
        Core::ServiceLocator::Provide<Core::SystemServices>("Core::SystemServices");
        ASSERT_EQ(Core::ServiceLocator::Get<Core::SystemServices>()->IsInContentUISupported(), c.inGameInterface);
        // The recording runtime's command tool writes its words down here (the
        // provision outlives this test, so the list is shared with it).
        auto sent = std::make_shared<std::vector<std::string>>();
        Core::ServiceLocator::Provide<Runtime::DvrRuntime>("Runtime::DvrRuntime", [sent] {
            Runtime::DvrRuntimeSources sources = Runtime::DefaultDvrRuntimeSources();
            sources.hostRunning = [] { return false; };
            sources.runCommand = [sent](const QString& word) {
                sent->push_back(word.toStdString());
                return true;
            };
            return std::make_unique<Runtime::DvrRuntime>(sources);
        });

        std::unique_ptr<UI_Dvr::DvrUI> page = Core::MakeDvrUI();
        EXPECT_TRUE(page->DvrEnabledChanged(true));
        EXPECT_EQ(*sent, c.inGameInterface ? std::vector<std::string>{} : std::vector<std::string>{"start"});
        DWORD enabled = 0;
        EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kDvrKey, u"DvrEnabled", &enabled, sizeof enabled));
        EXPECT_EQ(enabled, 1u);
        QString run;
        EXPECT_EQ(Utilities::ReadRegistryQString(kRunKey, u"QVXDVR", &run), !c.inGameInterface);
        // Switched off, the host the in-game interface needs keeps running.
        EXPECT_FALSE(page->DvrEnabledChanged(false));
        EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kDvrKey, u"DvrEnabled", &enabled, sizeof enabled));
        EXPECT_EQ(enabled, 0u);
        EXPECT_EQ(*sent, (c.inGameInterface ? std::vector<std::string>{} : std::vector<std::string>{"start", "exit"}));

        page.reset();
        Core::DisplayLibrary::Unload();
        Core::ServiceLocator::Teardown();
    }
}

TEST(DvrComposition, TheLiveStateTakesTheGameSizeFromTheSystemServicesRecord) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), Machine("26.12.1")));
    ASSERT_TRUE(Core::DisplayLibrary::Load());
    Core::ServiceLocator::Provide<Core::SystemServices>("Core::SystemServices");
    std::unique_ptr<UI_Dvr::DvrUI> page = Core::MakeDvrUI();
    ASSERT_EQ(page->ConnectModel(nullptr, 12), 0);
    UI_Dvr::DvrModel* model = page->Model();
    ASSERT_TRUE(model);
    // No game record yet: the size stays unknown.
    model->UpdateRecorderStatus();
    EXPECT_EQ(model->dvrScreenWidth(), 0);
    EXPECT_EQ(model->dvrScreenHeight(), 0);

    Core::GameInfo game;
    game.desktopWidth = 2560;
    game.desktopHeight = 1440;
    game.InGame = 1;
    COPYDATASTRUCT record{0, static_cast<DWORD>(sizeof game), &game};
    const EventArgs sent{0x406, 0, reinterpret_cast<int64_t>(&record)};
    Core::ServiceLocator::Get<Core::SystemServices>()->OnEvent(&sent);
    model->UpdateRecorderStatus();
    EXPECT_EQ(model->dvrScreenWidth(), 2560);
    EXPECT_EQ(model->dvrScreenHeight(), 1440);

    page->UnloadModels(12);
    page.reset();
    Core::DisplayLibrary::Unload();
    Core::ServiceLocator::Teardown();
}

} // namespace
