// The file logger: settings from the environment and the registry, the file
// and line formats, and the filter by component and level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ComponentId.h"
#include "Logger.h"
#include "RegistryUtils.h"

namespace {

// Follows the logger from its settings to its output: whether it starts at all, the name and lines
// of its file, and which entries pass the filter. Settings come from environment variables or the
// registry and are read by Initialize, so each test stores them first. The fixture clears the
// variables and resets the logger; a test that writes registry values has to delete them itself.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"log_enabled", "log_minpriority", "log_destination", "log_component_ids"}) unsetenv(v);
        Core::Logger::ResetForTesting();
    }
    void TearDown() override { Core::Logger::ResetForTesting(); }
};

TEST_F(LoggerTest, OffWithoutSettings) {
    EXPECT_FALSE(Core::Logger::Initialize());
    EXPECT_FALSE(Core::Logger::LogError(1, L"dropped"));
    EXPECT_EQ(Core::Logger::CurrentFilePath(), "");
}

TEST_F(LoggerTest, FileNameFirstLineAndEntryFormat) {
    setenv("log_enabled", "1", 1);
    ASSERT_TRUE(Core::Logger::Initialize());
    std::string path = Core::Logger::CurrentFilePath();
    // The name carries eight digits, a hyphen and six digits after qklog.
    EXPECT_TRUE(std::regex_search(path, std::regex(R"(/Qvx/Qk/qklog\d{8}-\d{6}\.txt$)"))) << path;
    // %s takes a narrow text here although the format is wide.
    EXPECT_TRUE(Core::Logger::LogWarning(Core::eventmanager_component, L"value %d of %s", 7, "x"));
    // The text is written as it is, not used as a format; otherwise %d would ask for an argument
    // that was not passed.
    EXPECT_TRUE(Core::Logger::LogDebugString(2, QStringLiteral("100%d literal")));
    auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Process Id:" + std::to_string(GetCurrentProcessId()));
    // Four fields separated by tabs: thread id, date and time, level, component, and then the
    // text.
    std::regex entry(R"(^Thread Id:\d+\t\d{4}:\d{2}:\d{2}-\d{2}:\d{2}:\d{2}\t(DEBUG|WARNING|ERROR)\t\w+\t.*$)");
    EXPECT_TRUE(std::regex_match(lines[1], entry)) << lines[1];
    EXPECT_NE(lines[1].find("\tWARNING\teventmanager_component\tvalue 7 of x"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\tDEBUG\tlifecycle_component\t100%d literal"), std::string::npos) << lines[2];
}

TEST_F(LoggerTest, FilterByComponentAndLevel) {
    // Ids may be separated by semicolons, commas or blanks: "1; 30,2" admits 1, 30 and 2 but not
    // 5. A 0 in the list admits component 5 as well, and so does "abc" for 44, while ";;," lets
    // component 1 through no more than "79 80" does. Minimum 2 drops level 1 and keeps 2; minimum
    // 7 still writes level 0.
    struct Case {
        const char* ids;
        int minimumLevel;
        int component;
        int level;
        bool written;
    };
    const Case cases[] = {
        {"1; 30,2", 0, 1, 0, true}, {"1; 30,2", 0, 30, 2, true}, {"1; 30,2", 0, 5, 2, false}, {"1 0", 0, 5, 0, true},
        {"79 80", 0, 1, 2, false},  {";;,", 0, 1, 2, false},     {"abc", 0, 44, 0, true},     {"", 2, 1, 1, false},
        {"", 2, 1, 2, true},        {"", 7, 1, 0, true},
    };
    for (const Case& c : cases) {
        // The settings are read at Initialize, so each case needs a reset and a new start.
        Core::Logger::ResetForTesting();
        setenv("log_enabled", "1", 1);
        setenv("log_destination", "1", 1);
        setenv("log_minpriority", std::to_string(c.minimumLevel).c_str(), 1);
        // An empty text in the table means that the variable is absent, not that it is set to
        // nothing.
        if (*c.ids)
            setenv("log_component_ids", c.ids, 1);
        else
            unsetenv("log_component_ids");
        ASSERT_TRUE(Core::Logger::Initialize());
        EXPECT_EQ(Core::Logger::Log(c.level, c.component, L"line"), c.written)
            << "ids '" << c.ids << "' min " << c.minimumLevel << " component " << c.component << " level " << c.level;
    }
}

TEST_F(LoggerTest, RegistryEnablesWhenEnvironmentSaysZero) {
    // A 0 in the environment does not settle the matter: the registry is still asked, and its
    // minimum level of 2 applies as well, dropping warnings and passing errors.
    setenv("log_enabled", "0", 1);
    ASSERT_TRUE(Utilities::WriteRegistryDword(u"SOFTWARE\\Qvx\\Qk\\LOG", u"log_enabled", 1));
    ASSERT_TRUE(Utilities::WriteRegistryDword(u"SOFTWARE\\Qvx\\Qk\\LOG", u"log_minpriority", 2));
    EXPECT_TRUE(Core::Logger::Initialize());
    EXPECT_FALSE(Core::Logger::LogWarning(1, L"below the minimum"));
    EXPECT_TRUE(Core::Logger::LogError(1, L"at the minimum"));
    // The fixture does not clear the registry; left behind, these values would enable logging in
    // tests that expect it off.
    Utilities::DeleteRegistryValue(u"SOFTWARE\\Qvx\\Qk\\LOG", u"log_enabled");
    Utilities::DeleteRegistryValue(u"SOFTWARE\\Qvx\\Qk\\LOG", u"log_minpriority");
}

TEST_F(LoggerTest, CloseDropsLinesAndReopenToDebuggerTouchesNoFile) {
    setenv("log_enabled", "1", 1);
    ASSERT_TRUE(Core::Logger::Initialize());
    ASSERT_TRUE(Core::Logger::Close());
    EXPECT_FALSE(Core::Logger::LogError(1, L"dropped"));
    // Reopening with these arguments accepts entries again but leaves the file path empty.
    ASSERT_TRUE(Core::Logger::Open(0, 1, {0}));
    EXPECT_EQ(Core::Logger::CurrentFilePath(), "");
    EXPECT_TRUE(Core::Logger::LogError(1, L"to the debugger"));
}

} // namespace
