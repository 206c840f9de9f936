// Another process of the machine posts or sends the recording host an event
// whose handler reads a record, with a number where the record would be: the
// event window refuses it and logs why, and the host lives on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include <windows.h>

#include "HostProcess.h"
#include "core/base/EventIds.h"
#include "machine/MachineRoot.h"

namespace fs = std::filesystem;

namespace {

constexpr LPARAM kBogusRecord = 1;

std::string HostLog() {
    std::string text;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(valtor::machine::Root(), ec)) {
        if (e.path().filename().string().rfind("dvrlog", 0) != 0) continue;
        std::ifstream in(e.path());
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

size_t Refusals(UINT id) {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "Refused message %#x ", id);
    const std::string log = HostLog();
    size_t found = 0;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) ++found;
    return found;
}

struct RecordEvent {
    const char* what;
    UINT message;
    WPARAM wParam;
    bool sent; // sent as a message of its own rather than posted
    UINT refused; // the event id the refusal names
    // The layer carries this message's record between processes only in the
    // form it makes itself, so a bogus one never reaches the window.
    bool layerDrops = false;
};

// Every event of the host whose handler reads its lParam as a record.
const RecordEvent kRecordEvents[] = {
    {"chat record", Core::DVR_COPYDATA_CHAT, 0, false, Core::DVR_COPYDATA_CHAT},
    {"chat record, sent", Core::DVR_COPYDATA_CHAT, 0, true, Core::DVR_COPYDATA_CHAT},
    {"raw keyboard record", Core::DVR_EVENT_RAW_KEYBOARD, 0, false, Core::DVR_EVENT_RAW_KEYBOARD},
    {"raw mouse record", Core::DVR_EVENT_RAW_MOUSE, 0, false, Core::DVR_EVENT_RAW_MOUSE},
    {"raw mouse record, sent", Core::DVR_EVENT_RAW_MOUSE, 0, true, Core::DVR_EVENT_RAW_MOUSE},
    {"raw mouse record as a hotkey", WM_HOTKEY, Core::DVR_EVENT_RAW_MOUSE, false, Core::DVR_EVENT_RAW_MOUSE},
    {"device arrival", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, false, WM_DEVICECHANGE, true},
    {"power setting change", WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, false, WM_POWERBROADCAST, true},
};

TEST(HostEventWindowRecords, EventsCarryingARecordAreRefusedUnlessTheRecordCameWithThem) {
    recordertest::HostProcess host;
    ASSERT_TRUE(host.Start({"log_enabled=1"}));
    ASSERT_EQ(host.WaitLine("ready"), "ready");
    HWND window = host.EventWindow();
    ASSERT_NE(window, nullptr);

    std::map<UINT, size_t> refusals;
    for (const RecordEvent& e : kRecordEvents) {
        SCOPED_TRACE(e.what);
        if (e.sent) {
            DWORD_PTR result = 0;
            EXPECT_TRUE(
                SendMessageTimeoutW(window, e.message, e.wParam, kBogusRecord, SMTO_ABORTIFHUNG, 5000, &result));
        } else {
            EXPECT_TRUE(PostMessageW(window, e.message, e.wParam, kBogusRecord));
        }
        if (e.layerDrops) {
            // Whatever was delivered is handled before this send returns.
            DWORD_PTR result = 0;
            EXPECT_TRUE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result));
            EXPECT_EQ(Refusals(e.refused), refusals[e.refused]);
            ASSERT_TRUE(host.Running());
            continue;
        }
        const size_t expected = ++refusals[e.refused];
        for (int i = 0; i < 250 && Refusals(e.refused) < expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(Refusals(e.refused), expected);
        ASSERT_TRUE(host.Running());
    }

    ASSERT_TRUE(PostMessageW(window, Core::DVR_CMD_EXIT, 0, 0));
    EXPECT_EQ(host.WaitLine("exit"), "exit");
    EXPECT_EQ(host.Wait(), 0);
}

} // namespace
