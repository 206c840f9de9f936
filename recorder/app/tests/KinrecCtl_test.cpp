// The recording host's command tool as the settings application starts it:
// "exit" ends a running host (and is done when none runs), "restart" ends it
// and starts qvxdvr from the tool's own folder, the toolbar words reach the
// host, anything else is refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HostProcess.h"
#include "testsupport/TestSupport.h"

namespace fs = std::filesystem;

namespace {

int RunTool(const fs::path& tool, const std::vector<std::string>& words) {
    return recordertest::HostProcess::RunCommandTool(words, tool);
}

fs::path Tool() { return valtor::test::BinDir() / "kinrecctl"; }

TEST(KinrecCtl, WordsWithoutAHost) {
    struct Case {
        std::vector<std::string> words;
        int exitCode;
    };
    const Case cases[] = {
        {{"exit"}, 0},        {{"hide_toolbar"}, 1},          {{"show_toolbar"}, 1},
        {{"still_cap"}, 1},   {{"capture_to_file_start"}, 1}, {{"toggle_vy_perf_rec"}, 1},
        {{"stop"}, 2},        {{"capture_to_file"}, 2},       {{}, 2},
        {{"exit", "now"}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunTool(Tool(), c.words), c.exitCode) << (c.words.empty() ? "(none)" : c.words[0]);
}

// Each word reaches the running host as its one command.
TEST(KinrecCtl, EachWordPostsItsCommand) {
    recordertest::HostProcess host;
    ASSERT_TRUE(host.Start());
    ASSERT_EQ(host.WaitLine("ready"), "ready");
    struct Case {
        const char* word;
        const char* line;
    } cases[] = {
        {"capture_to_file_stop", "hotkey 0x80d2"},
        {"still_cap", "hotkey 0x80cf"},
        {"toggle_ir", "hotkey 0x80c8"},
        {"save_ir", "hotkey 0x80c9"},
        {"toggle_stream", "hotkey 0x80cb"},
        {"start_streaming", "hotkey 0x80cb"},
        {"stop_streaming", "hotkey 0x80d6"},
        {"hide_toolbar", "hotkey 0x80d5"},
        {"region_capture_to_file", "hotkey 0x80f3"},
        {"region_capture_streaming", "hotkey 0x80f4"},
        {"toggle_in_content_vy_perf", "hotkey 0x80da"},
        {"toggle_vy_perf_rec", "hotkey 0x80db"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunTool(Tool(), {c.word}), 0) << c.word;
        EXPECT_EQ(host.WaitLine(c.line), c.line) << c.word;
    }
    EXPECT_EQ(RunTool(Tool(), {"exit"}), 0);
    EXPECT_EQ(host.Wait(), 0);
}

TEST(KinrecCtl, ExitEndsTheRunningHost) {
    recordertest::HostProcess host;
    ASSERT_TRUE(host.Start());
    ASSERT_EQ(host.WaitLine("ready"), "ready");
    ASSERT_NE(host.EventWindow(), nullptr);
    EXPECT_EQ(RunTool(Tool(), {"exit"}), 0);
    EXPECT_EQ(host.WaitLine("exit"), "exit");
    EXPECT_EQ(host.Wait(), 0);
}

TEST(KinrecCtl, RestartStartsTheHostBesideTheToolOnceTheOldOneEnded) {
    // The tool in a folder of its own, with a stand-in qvxdvr that notes it ran.
    const fs::path dir = valtor::test::EmptyFolderInRoot("kinrecctl-restart");
    const fs::path tool = dir / "kinrecctl";
    fs::copy_file(Tool(), tool);
    const fs::path marker = dir / "started";
    {
        std::ofstream script(dir / "qvxdvr");
        script << "#!/bin/sh\necho started > '" << marker.string() << "'\n";
    }
    fs::permissions(dir / "qvxdvr", fs::perms::owner_all);

    recordertest::HostProcess host;
    ASSERT_TRUE(host.Start());
    ASSERT_EQ(host.WaitLine("ready"), "ready");
    ASSERT_NE(host.EventWindow(), nullptr);
    EXPECT_EQ(RunTool(tool, {"restart"}), 0);
    EXPECT_EQ(host.Wait(), 0); // ended before the new one was started
    bool started = false;
    for (int i = 0; i < 500 && !started; ++i) {
        started = fs::exists(marker);
        if (!started) usleep(10000);
    }
    EXPECT_TRUE(started);

    // Without a qvxdvr beside it the restart reports its failure.
    fs::remove(dir / "qvxdvr");
    EXPECT_EQ(RunTool(tool, {"restart"}), 1);
}

} // namespace
