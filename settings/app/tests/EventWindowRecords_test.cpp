// Another process of the machine posts or sends the resident instance an
// event whose handler reads a record, with a number where the record would
// be: the event window refuses it and logs why, and the instance lives on.
// The record itself still arrives through WM_COPYDATA.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

#include "AppLogs.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/WaitFor.h"
#include "testsupport/TestSupport.h"

using valtor::test::ChildProgram;

namespace {

constexpr UINT kExit = 0x8004;
constexpr UINT kLogEnable = 0x8007;
constexpr LPARAM kBogusRecord = 1;

bool LogShows(const std::string& text, size_t count = 1) {
    return valtor::test::WaitFor(
        5000, [&] { return settingstest::CountOf(settingstest::ReadFile(settingstest::NewestLog()), text) >= count; });
}

std::string Refusal(UINT message) {
    char line[64];
    std::snprintf(line, sizeof line, "Refused message %#x ", message);
    return line;
}

struct RecordEvent {
    const char* what;
    UINT message;
    WPARAM wParam;
    bool sent; // sent as a message of its own rather than posted
    // The layer carries this message's record between processes only in the
    // form it makes itself, so a bogus one never reaches the window.
    bool layerDrops = false;
};

// Every event of the application whose handler reads its lParam as a record.
const RecordEvent kRecordEvents[] = {
    {"log switch, posted", kLogEnable, 0, false},
    {"log switch, sent", kLogEnable, 0, true},
    {"message of an outside program", 0x404, 0, false},
    {"message of the recording host", 0x405, 0, false},
    {"game identity", 0x406, 0, false},
    {"forwarded key", 0x407, 0, false},
    {"forwarded key, sent", 0x407, 0, true},
    {"screenshot path", 0x408, 0, false},
    {"install manager reply", 0x8127, 0, false},
    {"chat record", 0x8490, 0, false},
    {"device arrival", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, false, true},
    {"power setting change", WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, false, true},
};

TEST(EventWindowRecords, EventsCarryingARecordAreRefusedUnlessTheRecordCameWithThem) {
    // The layer's shared directories exist before the child races for them.
    FindWindowW(u"QkEventWindowClass", nullptr);
    ChildProgram app("ValtorSettings", {"atlogon"}, {"log_enabled=1"}, 077, ChildProgram::Output::Inherited);
    ASSERT_TRUE(app.Started());
    HWND window = nullptr;
    ASSERT_TRUE(valtor::test::WaitFor(
        10000, [&] { return (window = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));
    // Logged once the window is set up and its loop runs.
    ASSERT_TRUE(LogShows("HCaptureDeviceNotify_"));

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
        } else {
            EXPECT_TRUE(LogShows(Refusal(e.message), ++refusals[e.message]));
        }
        ASSERT_TRUE(app.Running());
    }

    // The same event with its record in a WM_COPYDATA reaches its handler,
    // which sees the record's true size.
    int32_t shortRecord = 0;
    COPYDATASTRUCT copy{0, sizeof shortRecord, &shortRecord};
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutW(window, WM_COPYDATA, kLogEnable, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG,
                                    5000, &result));
    EXPECT_TRUE(LogShows("WMQK_LOG_ENABLE record is too short"));

    ASSERT_TRUE(PostMessageW(window, kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(15000), 0);
}

} // namespace
