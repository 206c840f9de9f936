// The HDMI underscan runtime: always ready, three log lines over a whole
// lifecycle, no subscription left, a GPU change only noted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "EventIds.h"
#include "EventManager.h"
#include "HdmiUnderscanRuntime.h"
#include "Logger.h"
#include "ServiceLocator.h"

namespace {

// Keeps just the lines that mention the runtime or a refusal, so lines other components write to
// the same log don't disturb the count. A log that can't be opened gives an empty list.
std::vector<std::string> LogLines() {
    std::ifstream in(Core::Logger::CurrentFilePath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.find("hdmi") != std::string::npos || line.find("NOT SUPPORTED") != std::string::npos)
            lines.push_back(line);
    return lines;
}

TEST(HdmiUnderscanRuntime, AWholeLifecycleLogsThreeLinesAndLeavesNoSubscription) {
    // The logger is put back to its initial state and the variable set before Initialize, so
    // logging starts in a known state whatever ran earlier in this process.
    Core::Logger::ResetForTesting();
    setenv("log_enabled", "1", 1);
    ASSERT_TRUE(Core::Logger::Initialize());
    {
        Runtime::HdmiUnderscanRuntime runtime;
        EXPECT_EQ(runtime.GetId(), 9);
        EXPECT_EQ(runtime.Initialize(), 0);
        EXPECT_TRUE(runtime.Preload());
        runtime.Pause();
        runtime.Unpause();
        runtime.Unload();
        // Subscribed by someone else, the notice is kept; Destroy takes the
        // subscription away.
        Core::EventManager* events = Core::ServiceLocator::GetEventManager();
        // Registers under 9, the id the runtime reports for itself, standing in for that outside
        // subscriber.
        events->RegisterForEvent(9, Core::QK_EVENT_GPUS_DIRTY, &runtime);
        const EventArgs dirty{Core::QK_EVENT_GPUS_DIRTY, 0, 0};
        // Checked before and after the event, so the true below is shown to come from OnEvent and
        // not from the registration.
        EXPECT_FALSE(runtime.GpusChanged());
        EXPECT_EQ(runtime.OnEvent(&dirty), 0);
        EXPECT_TRUE(runtime.GpusChanged());
        runtime.Destroy();
        // Read from the table itself while the runtime is still alive, so it is Destroy and not
        // the destructor that emptied the entry.
        EXPECT_TRUE(events->RegistrationTable()[Core::QK_EVENT_GPUS_DIRTY].empty());
        // Starting at -1 lets the 0 below prove that the call wrote the value.
        int flags = -1, asyncId = -1;
        runtime.QueryRestoreToFactory(&flags, &asyncId);
        EXPECT_EQ(flags, 0);
    }
    const std::vector<std::string> lines = LogLines();
    // Exactly three also means that Initialize, Preload, the event and Destroy added no matching
    // line. The assertion stops the test before the loop could index past the end.
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(lines[i].find("\tDEBUG\thdmi_underscan_runtime_component\t"), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(i == 0 ? "\tPause" : i == 1 ? "\tUnpause" : "\tUnload"), std::string::npos) << lines[i];
    }
    // Comes after the inner scope, so the runtime's destructor has run before the services go
    // away.
    Core::ServiceLocator::Teardown();
    Core::Logger::ResetForTesting();
}

} // namespace
