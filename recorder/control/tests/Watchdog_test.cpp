#include "control/Watchdog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ControlTestSupport.h"
#include "testsupport/TestSupport.h"

namespace {

using Core::Watchdog;

using controltest::Events;

// A command tool that writes the words it was given beside itself.
std::filesystem::path FakeTool(const std::filesystem::path& folder) {
    const std::filesystem::path tool = folder / "kinrecctl";
    std::ofstream(tool) << "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/words.txt\"\n";
    chmod(tool.c_str(), 0700);
    return folder / "words.txt";
}

std::string ReadWhenThere(const std::filesystem::path& file) {
    for (int waited = 0; waited < 10000 && !std::filesystem::exists(file); waited += 10) Sleep(10);
    std::ifstream in(file);
    std::string words;
    std::getline(in, words);
    return words;
}

struct Outcome {
    bool filesClosed = false;
    int exitCode = -1;
};

Watchdog::Wiring WiringFor(const Events& events, const std::filesystem::path& folder, Outcome* outcome) {
    Watchdog::Wiring w;
    w.exitEvent = events.exit;
    w.restartEvent = events.restart;
    w.toolFolder = folder.u16string();
    w.closeFiles = [outcome] { outcome->filesClosed = true; };
    w.endProcess = [outcome](UINT code) { outcome->exitCode = static_cast<int>(code); };
    return w;
}

TEST(Watchdog, ExitWinsOverARestartAskedAtTheSameTime) {
    Events events;
    Outcome outcome;
    const auto folder = valtor::test::EmptyFolderInRoot("watchdog-exit");
    SetEvent(events.restart);
    SetEvent(events.exit);
    Watchdog(WiringFor(events, folder, &outcome)).Run();
    EXPECT_FALSE(outcome.filesClosed);
    EXPECT_EQ(outcome.exitCode, -1);
}

TEST(Watchdog, RestartClosesTheFilesStartsTheToolAndEndsWithZero) {
    controltest::LogCapture log;
    Events events;
    Outcome outcome;
    const auto folder = valtor::test::EmptyFolderInRoot("watchdog-restart");
    const auto words = FakeTool(folder);
    std::thread dog([&] { Watchdog(WiringFor(events, folder, &outcome)).Run(); });
    Sleep(20);
    SetEvent(events.restart);
    dog.join();
    EXPECT_TRUE(outcome.filesClosed);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(ReadWhenThere(words), "restart");
    EXPECT_EQ(log.Count("Attempt to restart DVR process"), 1u);
}

TEST(Watchdog, MissingToolIsLoggedAndTheProcessEndsAnyway) {
    controltest::LogCapture log;
    Events events;
    Outcome outcome;
    const auto folder = valtor::test::EmptyFolderInRoot("watchdog-missing");
    SetEvent(events.restart);
    Watchdog(WiringFor(events, folder, &outcome)).Run();
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(log.Count("Failed to start kinrecctl.exe restart. error "), 1u);
}

TEST(Watchdog, SlowFileClosingIsNotWaitedForBeyondItsLimit) {
    controltest::LogCapture log;
    Events events;
    Outcome outcome;
    const auto folder = valtor::test::EmptyFolderInRoot("watchdog-slow");
    FakeTool(folder);
    auto release = std::make_shared<std::atomic<bool>>(false);
    Watchdog::Wiring w = WiringFor(events, folder, &outcome);
    w.saveWaitMs = 50;
    w.closeFiles = [release] {
        while (!*release) Sleep(5);
    };
    SetEvent(events.restart);
    Watchdog(w).Run();
    *release = true;
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(log.Count("Saving file time out 102."), 1u);
}

} // namespace
