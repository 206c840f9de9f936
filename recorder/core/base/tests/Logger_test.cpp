/*
 * Drives the logger from its settings to its output. Settings come from environment variables or
 * from the LOG key under the user's and the machine's root; the tests then open the logger, write
 * lines and read the file back or check the returned flags. Logger state, environment and registry
 * outlive a single test, so the fixture clears them before each of its tests. The last two tests
 * need no fixture, as they only parse ids and format times.
 */
#include "core/base/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <windows.h>

#include "TestRegistry.h"
#include "core/base/LoggerSettings.h"
#include "core/base/RecorderComponentId.h"

using namespace Core;
using namespace recordertest;

namespace {

const char16_t* const kLogKey = u"SOFTWARE\\Qvx\\DVR\\LOG";

std::string ReadFile(const std::string& path) {
    // The tests read the log before the logger is reset, so a line must have reached the file by
    // the time its log call returns.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::filesystem::path LogFolder() {
    PWSTR local = nullptr;
    SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
    std::u16string wide(local);
    // The shell allocates the path and the caller must free it, which is why it is copied first.
    CoTaskMemFree(local);
    return std::filesystem::path(std::string(wide.begin(), wide.end())) / "Qvx" / "Qk";
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Logger::ResetForTesting();
        for (const char16_t* name : {u"log_enabled", u"log_minpriority", u"log_destination", u"log_component_ids"}) {
            // A null value deletes the variable, so a switch set by one test does not turn logging
            // on in the next.
            SetEnvironmentVariableW(name, nullptr);
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, kLogKey);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kLogKey);
        // The logs of the tests before it in one process (they share the
        // process's machine root).
        std::error_code ignored;
        std::filesystem::remove_all(LogFolder(), ignored);
    }
    void TearDown() override { Logger::ResetForTesting(); }
};

TEST_F(LoggerTest, NothingConfiguredWritesNothing) {
    EXPECT_FALSE(Logger::Initialize(Logger::ReadSettings()));
    EXPECT_FALSE(Logger::LogError(kDvrManagerComponent, "lost %d", 1));
    EXPECT_TRUE(Logger::CurrentFilePath().empty());
    // Not even the folder may appear while logging is off.
    EXPECT_FALSE(std::filesystem::exists(LogFolder()));
}

TEST_F(LoggerTest, EnvironmentOpensAFileWithProcessLineAndTabbedLines) {
    SetEnvironmentVariableW(u"log_enabled", u"1");
    ASSERT_TRUE(Logger::Initialize(Logger::ReadSettings()));
    std::string path = Logger::CurrentFilePath();
    ASSERT_FALSE(path.empty());
    std::string name = std::filesystem::path(path).filename().string();
    EXPECT_EQ(name.substr(0, 6), "dvrlog");
    // The name has a fixed length: 6 for the prefix, 15 for date and time and 4 for the extension,
    // 25 in all.
    EXPECT_EQ(name.size(), std::string("dvrlogYYYYMMDD-hhmmss.txt").size());
    EXPECT_TRUE(Logger::LogWarning(kPipelineComponent, "value %d of %s", 5, "x"));
    // This call takes finished text, so the percent signs must come out unformatted; with no
    // component given, the line is filed under dvrmanager_component.
    EXPECT_TRUE(Logger::LogStdString(Logger::kLevelError, u"100% verbatim %s"));
    std::string text = ReadFile(path);
    std::string firstLine = "Process Id:" + std::to_string(GetCurrentProcessId()) + "\n";
    ASSERT_EQ(text.substr(0, firstLine.size()), firstLine);
    std::string threadPrefix = "Thread Id:" + std::to_string(GetCurrentThreadId()) + "\t";
    EXPECT_NE(text.find(threadPrefix), std::string::npos);
    EXPECT_NE(text.find("\tWARNING\tpipeline_component\tvalue 5 of x\n"), std::string::npos);
    EXPECT_NE(text.find("\tERROR\tdvrmanager_component\t100% verbatim %s\n"), std::string::npos);
}

TEST_F(LoggerTest, LevelAndComponentFiltersApply) {
    SetEnvironmentVariableW(u"log_enabled", u"1");
    SetEnvironmentVariableW(u"log_minpriority", u"1");
    // Mixed separators are accepted, and 99 is dropped as out of range, which leaves 3 and 4. With
    // minimum level 1 a debug line fails even for a listed component, while an error from an
    // unlisted one fails on the filter.
    SetEnvironmentVariableW(u"log_component_ids", u"3;4, 99");
    ASSERT_TRUE(Logger::Initialize(Logger::ReadSettings()));
    EXPECT_FALSE(Logger::LogDebug(kEventManagerComponent, "debug"));
    EXPECT_TRUE(Logger::LogError(kEventManagerComponent, "error"));
    EXPECT_TRUE(Logger::LogWarning(kConfigurationsComponent, "warning"));
    EXPECT_FALSE(Logger::LogError(kPipelineComponent, "other component"));
}

TEST_F(LoggerTest, RegistryZeroUnderTheUserHidesTheMachineSwitch) {
    SetDword(HKEY_CURRENT_USER, kLogKey, u"log_enabled", 0);
    SetDword(HKEY_LOCAL_MACHINE, kLogKey, u"log_enabled", 1);
    EXPECT_FALSE(Logger::Initialize(Logger::ReadSettings()));
    // With the user's key gone the lookup reaches the machine's log_enabled of 1, which was
    // written above and still stands.
    RegDeleteTreeW(HKEY_CURRENT_USER, kLogKey);
    SetText(HKEY_LOCAL_MACHINE, kLogKey, u"log_component_ids", u"6");
    SetDword(HKEY_LOCAL_MACHINE, kLogKey, u"log_destination", 1);
    ASSERT_TRUE(Logger::Initialize(Logger::ReadSettings()));
    EXPECT_TRUE(Logger::CurrentFilePath().empty()); // the debugger output, not a file
    EXPECT_TRUE(Logger::LogDebug(kDvrManagerComponent, "to the debugger"));
    EXPECT_FALSE(Logger::LogDebug(kPipelineComponent, "filtered"));
}

TEST_F(LoggerTest, OutOfRangeSettingsFallBackToDefaults) {
    Logger::ComponentFilter all{0};
    ASSERT_TRUE(Logger::Open(7, 5, all));
    EXPECT_FALSE(Logger::CurrentFilePath().empty()); // destination 5 counts as the file
    EXPECT_TRUE(Logger::LogDebug(kUnknownComponent, "minimum level 7 counts as 0"));
}

TEST(LoggerComponentIds, ParsingKeepsIdsBelowEleven) {
    struct Case {
        std::u16string text;
        Logger::ComponentFilter expected;
    } cases[] = {
        {u"1 2;3,4", {1, 2, 3, 4}}, {u";; ,", {}}, {u"11 12", {}}, {u"abc 5", {0, 5}}, {u"-2 10", {-2, 10}},
    };
    // Only the upper end is bounded: 11 and 12 are dropped but -2 stays. A word that is no number
    // counts as 0, and parsing succeeds even when no id is kept.
    for (const Case& c : cases) {
        Logger::ComponentFilter filter;
        EXPECT_TRUE(Logger::ParseComponentIds(c.text, &filter));
        EXPECT_EQ(filter, c.expected);
    }
}

TEST(LoggerTimestamp, BlankAndSeparatorForms) {
    std::string plain = Logger::FormatTimestamp(' ');
    std::string colon = Logger::FormatTimestamp(':');
    // A blank means no separator at all: 8 date digits, a dash and 6 time digits make 15. With a
    // colon, two more in the date and two in the time make 19, the first at index 4 and the first
    // of the time at 13.
    EXPECT_EQ(plain.size(), 15u);
    EXPECT_EQ(plain[8], '-');
    EXPECT_EQ(colon.size(), 19u);
    EXPECT_EQ(colon[4], ':');
    EXPECT_EQ(colon[13], ':');
}

} // namespace
