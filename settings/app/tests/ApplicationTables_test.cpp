// The composition's tables: the fixed registration order, ids that match what
// each participant reports, and prerequisites that come first.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "AppMain.h"
#include "ApplicationTables.h"
#include "ComponentId.h"
#include "Launcher.h"
#include "Popup.h"
#include "ServiceLocator.h"
#include "StandIns.h"

namespace {

// Works for the three row types alike, since it needs no more than an id field. Order and
// duplicates are kept, so comparing the result also catches a row that is moved, repeated or left
// out; an empty table gives an empty vector.
template <typename Row> std::vector<int> Ids(const std::vector<Row>& table) {
    std::vector<int> ids;
    for (const Row& row : table) ids.push_back(row.id);
    return ids;
}

TEST(ApplicationTables, RuntimesAndUIsInTheFixedOrder) {
    using namespace Core;
    EXPECT_EQ(Ids(RuntimeTable()),
              (std::vector<int>{system_services_component,       dnd_runtime_component,
                                game_manager_runtime_component,  gpu_cv_runtime_component,
                                valtor3d_runtime_component,      displayscaling_runtime_component,
                                framerate_runtime_component,     virtualmemory_runtime_component,
                                adaptrix_runtime_component,      virtualresolution_runtime_component,
                                displayspec_runtime_component,   color_mapping_runtime_component,
                                hdcp_runtime_component,          infocenter_runtime_component,
                                notifications_runtime_component, hdmi_underscan_runtime_component,
                                video_runtime_component,         driverupdate_runtime_component,
                                news_feed_runtime_component,     customresolution_runtime_component,
                                displayprops_runtime_component,  dvr_runtime_component,
                                juxtral_runtime_component,       analytics_component,
                                social_runtime_component,        displaycolor_runtime_component,
                                mobile_runtime_component,        prefmonitor_runtime_component}));
    // Three ids in this exact order: swapping popup and metrics would fail although the set of ids
    // stays the same.
    EXPECT_EQ(Ids(ShellUITable()), (std::vector<int>{launcher_ui_component, popup_ui_component, metrics_ui_component}));
    EXPECT_EQ(
        Ids(ApplicationUITable()),
        (std::vector<int>{game_manager_ui_component, video_ui_component, infocenter_ui_component,
                          simple_panorilla_ui_component, display_ui_component, dvr_ui_component, social_ui_component,
                          snelv_ui_popup_component, pcyl_ui_popup_component, perf_ui_popup_component,
                          metrics_ui_monitor_component, displaycolor_ui_popup_component, adaptrix_ui_popup_component}));
}

TEST(ApplicationTables, EachRowMakesTheParticipantOfItsIdAndNeedsOnlyEarlierRuntimes) {
    Core::ProvideApplicationSingletons();
    Core::ApplicationContext context;
    std::set<int> registered;
    // Takes the set by reference, so each call sees the runtimes added so far. EXPECT_TRUE does
    // not stop the test, so one run names each unmet prerequisite.
    auto needsOnlyRegistered = [&](const auto& row) {
        for (int id : row.prerequisites) EXPECT_TRUE(registered.count(id)) << row.id << " needs " << id;
    };
    // Runtimes go first because the UI loops check against the filled set; run earlier, they would
    // find it empty and reject any prerequisite.
    for (const Core::RuntimeRow& row : Core::RuntimeTable()) {
        needsOnlyRegistered(row);
        EXPECT_EQ(row.make(context)->GetId(), row.id);
        // Added after the row's own check, so a runtime that lists itself fails: with id 5 and
        // prerequisites {5}, the count of 5 is still 0.
        registered.insert(row.id);
    }
    for (const Core::ShellUIRow& row : Core::ShellUITable()) {
        // Shell UIs are not added to the set, so a UI row that names another UI as a prerequisite
        // fails here.
        needsOnlyRegistered(row);
        EXPECT_EQ(row.make(context)->GetShellId(), row.id);
    }
    for (const Core::ApplicationUIRow& row : Core::ApplicationUITable()) {
        needsOnlyRegistered(row);
        EXPECT_EQ(row.make(context)->GetApplicationId(), row.id);
    }
    // The application object owns the UIs the locator does not hold.
    EXPECT_NE(context.launcher, nullptr);
    // The same context went to each make call above and nowhere else in this test, so these checks
    // look at what the factories left in it.
    EXPECT_NE(context.gameManager, nullptr);
    // Comes after the last use of the participants; context itself is destroyed later, when the
    // test body ends.
    Core::ServiceLocator::Teardown();
}

} // namespace
