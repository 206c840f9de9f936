// The JSON member readers and the path helpers: results, outputs and the
// complaints in the log, including the level that says nothing.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ComponentId.h"
#include "JsonMembers.h"
#include "Logger.h"
#include "PathHelpers.h"

namespace {

// Runs the JSON member readers on one parsed object and the path helpers on plain texts. The
// fixture turns the file logger on, so a test can check three things about a reader: its result,
// whether the output was written or left alone, and the complaint in the log. NewLines remembers
// how far the log has been read, which ties each complaint to the calls made since the last look.
QJsonObject Parse(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

class JsonMembersTest : public ::testing::Test {
protected:
    void SetUp() override {
        Core::Logger::ResetForTesting();
        // Must be set before Initialize, which reads the settings.
        setenv("log_enabled", "1", 1);
        ASSERT_TRUE(Core::Logger::Initialize());
        object_ = Parse(R"({"on":"true","off":"FALSE","flag":true,"word":"maybe","count":5,"digit":"5",)"
                        R"("ratio":2.5,"when":"2026-12-17T10:20:30","name":"Vortex","none":"nill","na":"Na",)"
                        R"("ids":"1;2;x;4","empty":"","gap":"1;;2","list":"a,,b,"})");
    }
    void TearDown() override {
        Core::Logger::ResetForTesting();
        // The environment belongs to the whole process; left set, it would switch logging on for
        // tests that expect it off.
        unsetenv("log_enabled");
    }
    // The log lines written since the last call.
    std::vector<std::string> NewLines() {
        std::ifstream in(Core::Logger::CurrentFilePath());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // The clamp keeps the start iterator inside the vector when the file has fewer lines than
        // were seen, for example when there is no log file and nothing is read.
        std::vector<std::string> fresh(lines.begin() + std::min(seen_, lines.size()), lines.end());
        seen_ = lines.size();
        return fresh;
    }
    // Uses up the new lines whether or not the text is found, so a second search for a line of the
    // same call would fail. Check each complaint right after its call.
    bool Logged(const std::string& text) {
        for (const std::string& line : NewLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    QJsonObject object_;
    // Starts at 1 to skip the process id line that opens a log file.
    size_t seen_ = 1;
};

TEST_F(JsonMembersTest, Booleans) {
    bool value = false;
    EXPECT_EQ(Utilities::GetBooleanFromJsonString(&object_, "on", &value, 2, 4), 0);
    EXPECT_TRUE(value);
    EXPECT_EQ(Utilities::GetBooleanFromJsonString(&object_, "off", &value, 2, 4), 0);
    EXPECT_FALSE(value);
    // Set to true so that a failing call which wrote false would show at the check after both
    // failures.
    value = true;
    // A JSON true is refused: the reader takes only the texts TRUE and FALSE, in upper or lower
    // case.
    EXPECT_EQ(Utilities::GetBooleanFromJsonString(&object_, "flag", &value, 2, 4), -1);
    EXPECT_TRUE(Logged("flag is not string in json data"));
    EXPECT_EQ(Utilities::GetBooleanFromJsonString(&object_, "word", &value, 2, 4), -1);
    EXPECT_TRUE(Logged("word is not boolean in json data. TRUE/FALSE is expected"));
    EXPECT_TRUE(value);
    // A missing key is false, after the complaint.
    EXPECT_EQ(Utilities::GetBooleanFromJsonString(&object_, "absent", &value, 2, 4), 0);
    EXPECT_FALSE(value);
    EXPECT_TRUE(Logged("No absent in json data"));
}

TEST_F(JsonMembersTest, NumbersDatesAndTexts) {
    int number = 9;
    EXPECT_EQ(Utilities::GetIntFromJsonInt(&object_, "count", &number, 2, 4), 0);
    EXPECT_EQ(number, 5);
    // The text "5" is not converted, and neither this failure nor the absent key changes the 5
    // read before.
    EXPECT_EQ(Utilities::GetIntFromJsonInt(&object_, "digit", &number, 2, 4), -1);
    EXPECT_TRUE(Logged("digit is not number in  json data"));
    EXPECT_EQ(Utilities::GetIntFromJsonInt(&object_, "absent", &number, 2, 4), -1);
    EXPECT_EQ(number, 5);
    double ratio = 0;
    EXPECT_EQ(Utilities::GetDoubleFromJsonDouble(&object_, "ratio", &ratio, 2, 4), 0);
    EXPECT_DOUBLE_EQ(ratio, 2.5);
    QDateTime when;
    EXPECT_EQ(Utilities::GetDateTimeFromJsonString(&object_, "when", &when, 2, 4), 0);
    EXPECT_EQ(when, QDateTime(QDate(2026, 12, 17), QTime(10, 20, 30)));
    QString text = QStringLiteral("kept");
    // "nill" and "Na" stand for no value: the call succeeds but leaves the output as it was.
    EXPECT_EQ(Utilities::GetStringFromJsonString(&object_, "none", &text, 2, 4), 0);
    EXPECT_EQ(Utilities::GetStringFromJsonString(&object_, "na", &text, 2, 4), 0);
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_EQ(Utilities::GetStringFromJsonString(&object_, "name", &text, 2, 4), 0);
    EXPECT_EQ(text, QStringLiteral("Vortex"));
}

TEST_F(JsonMembersTest, ListsOfNumbersAndTexts) {
    // Reading stops at the first part that is not a number and keeps those before it: "1;2;x;4"
    // fails with {1, 2}, and "1;;2" with {1}. An empty text counts as one empty part, so it fails
    // too.
    struct Case {
        const char* key;
        int result;
        std::vector<int> numbers;
        const char* complaint;
    };
    const Case cases[] = {
        {"ids", -1, {1, 2}, "x is not numeric in in json data"},
        {"empty", -1, {}, " is not numeric in in json data"},
        {"gap", -1, {1}, " is not numeric in in json data"},
    };
    for (const Case& c : cases) {
        std::vector<int> numbers;
        EXPECT_EQ(Utilities::GetIntsFromJsonString(&object_, c.key, &numbers, 2, 4), c.result) << c.key;
        EXPECT_EQ(numbers, c.numbers) << c.key;
        EXPECT_TRUE(Logged(c.complaint)) << c.key;
    }
    // Texts are appended to what the vector holds, and empty parts are skipped: "a,,b," adds only
    // a and b after first.
    std::vector<QString> texts{QStringLiteral("first")};
    EXPECT_EQ(Utilities::GetStringsFromJsonString(&object_, "list", &texts, QStringLiteral(","), 2, 4), 0);
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(JsonMembersTest, LevelMinusOneSaysNothingButWrongArgumentsAreAlwaysLogged) {
    // Drops what setup may have logged, so the emptiness check below sees only the two calls.
    NewLines();
    int number = 0;
    EXPECT_EQ(Utilities::GetIntFromJsonInt(&object_, "absent", &number, -1, 4), -1);
    EXPECT_EQ(Utilities::GetIntFromJsonInt(&object_, "digit", &number, -1, 4), -1);
    EXPECT_TRUE(NewLines().empty());
    // A null object or output is a caller's mistake, so it is logged even at level -1.
    EXPECT_EQ(Utilities::GetIntFromJsonInt(nullptr, "count", &number, -1, 4), -1);
    EXPECT_EQ(Utilities::GetDateTimeFromJsonString(&object_, "when", nullptr, -1, 4), -1);
    std::vector<std::string> lines = NewLines();
    // Fatal, because the checks below index both lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("ERROR\tutilities_component\tGetIntFromJsonInt - wrong arguments"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("GetDateTimeFromJsonString - wrong arguments"), std::string::npos) << lines[1];
}

TEST(PathHelpers, CombinePath) {
    // Outer blanks are trimmed, slashes become backslashes, and exactly one backslash joins the
    // parts however many the folder ends with. An empty folder still gets the joining backslash.
    struct Case {
        const char* folder;
        const char* relative;
        const char* joined;
    };
    const Case cases[] = {
        {" C:/Games/ ", "bin/app.exe", "C:\\Games\\bin\\app.exe"},
        {"C:\\Games", "\\bin", "C:\\Games\\bin"},
        {"C:\\Games\\\\", "bin", "C:\\Games\\bin"},
        {"", "bin", "\\bin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utilities::CombinePath(QString::fromUtf8(c.folder), QString::fromUtf8(c.relative)),
                  QString::fromUtf8(c.joined))
            << c.folder << " + " << c.relative;
}

TEST(PathHelpers, EnvironmentPlaceholders) {
    SetEnvironmentVariableW(u"QK_TEST_GAMES", u"D:\\Games");
    // Covers a variable used twice, an unknown name, which keeps its percent signs, and a single
    // percent sign that opens no placeholder.
    QString text = QStringLiteral("%QK_TEST_GAMES%\\a;%QK_TEST_GAMES%\\b;%QK_NO_SUCH_VARIABLE%\\c;100%");
    Utilities::ExpandEnvironmentVariables(text);
    EXPECT_EQ(text, QStringLiteral("D:\\Games\\a;D:\\Games\\b;%QK_NO_SUCH_VARIABLE%\\c;100%"));
}

} // namespace
