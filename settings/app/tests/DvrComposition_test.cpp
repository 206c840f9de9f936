// The recording page as the application composes it: where the in-game
// interface runs, switching recording on only writes the switch (the host
// runs for the overlay anyway); elsewhere the page also writes the Run value
// and starts the host itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <QString>

#include <string>

#include "DisplayLibrary.h"
#include "DvrComposition.h"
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

        std::unique_ptr<UI_Dvr::DvrUI> page = Core::MakeDvrUI();
        // Without a recording runtime the page cannot start the host: only
        // the in-game interface's way reports the switch as on.
        EXPECT_EQ(page->DvrEnabledChanged(true), c.inGameInterface);
        DWORD enabled = 0;
        EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kDvrKey, u"DvrEnabled", &enabled, sizeof enabled));
        EXPECT_EQ(enabled, 1u);
        QString run;
        EXPECT_EQ(Utilities::ReadRegistryQString(kRunKey, u"QVXDVR", &run), !c.inGameInterface);

        page.reset();
        Core::DisplayLibrary::Unload();
        Core::ServiceLocator::Teardown();
    }
}

} // namespace
