// The one reading of machine.json: where a text cannot be used and why, and
// the default machine standing in for a file that cannot be used, named once
// on standard error.
#include "machine/MachineJson.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "machine/MachineRoot.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using valtor::machine::MachineJsonPath;
using valtor::machine::MachineJsonProblem;
using valtor::machine::ParseMachineJson;
using valtor::machine::ReadMachineJson;
using valtor::machine::WriteFileAtomically;

json DefaultMachine() { return json::parse(valtor::machine::DefaultMachineJson()); }

TEST(MachineJson, UnusableTextsAreRefusedWithTheirLineAndColumn) {
    struct Case {
        const char* text;
        int line, column;
        const char* reason;
    };
    const Case cases[] = {
        {"", 1, 1, "unexpected end of input"},
        {"{\n  \"gpus\": [,]\n}\n", 2, 12, "unexpected ','"},
        {"{ \"os\": { \"type\": 4 }\n", 2, 1, "unexpected end of input"},
        {"{} }", 1, 4, "expected end of input"},
        {"\n\n  [ {} ]", 3, 3, "the top level is not an object"},
        {"42", 1, 1, "the top level is not an object"},
    };
    for (const Case& c : cases) {
        json doc = json::object({{"kept", true}});
        MachineJsonProblem problem;
        EXPECT_FALSE(ParseMachineJson(c.text, &doc, &problem)) << c.text;
        EXPECT_EQ(problem.line, c.line) << c.text;
        EXPECT_EQ(problem.column, c.column) << c.text;
        EXPECT_NE(problem.reason.find(c.reason), std::string::npos) << c.text << " -> " << problem.reason;
        EXPECT_EQ(doc, json::object({{"kept", true}})) << "a refused text leaves the document as it was";
    }
    json doc;
    MachineJsonProblem problem;
    ASSERT_TRUE(ParseMachineJson(" {\"version\": 1}\n", &doc, &problem));
    EXPECT_EQ(doc, json::object({{"version", 1}}));
}

// Runs ReadMachineJson on a thread of its own so that a reader that blocks
// (on a FIFO) fails the test instead of hanging it.
bool ReadWithin(std::chrono::seconds limit, json* doc, std::string* printed) {
    testing::internal::CaptureStderr();
    auto done = std::make_shared<std::promise<json>>();
    std::future<json> result = done->get_future();
    std::thread([done] { done->set_value(ReadMachineJson()); }).detach();
    const bool inTime = result.wait_for(limit) == std::future_status::ready;
    *printed = testing::internal::GetCapturedStderr();
    if (inTime) *doc = result.get();
    return inTime;
}

TEST(MachineJson, AFileThatCannotBeUsedIsNamedOnceAndTheDefaultMachineStandsIn) {
    const std::string path = MachineJsonPath().string();
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        const char* printed;
    };
    const Case cases[] = {
        {"folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }, ": error: is a folder"},
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, ": error: is not a regular"},
        {"missing", [](const std::string&) {}, ": error: No such file"},
        {"malformed", [](const std::string& p) { ASSERT_TRUE(WriteFileAtomically(p, "{\n  \"gpus\": [,]\n}")); },
         ":2:12: error: syntax error"},
        {"array", [](const std::string& p) { ASSERT_TRUE(WriteFileAtomically(p, "[]")); },
         ":1:1: error: the top level is not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path);
        c.make(path);
        json doc;
        std::string printed;
        ASSERT_TRUE(ReadWithin(std::chrono::seconds(5), &doc, &printed)) << "the read blocked";
        EXPECT_EQ(doc, DefaultMachine());
        EXPECT_EQ(printed.rfind(path + c.printed, 0), 0u) << printed;
        EXPECT_EQ(printed.find('\n'), printed.size() - 1) << "one line: " << printed;
        EXPECT_NE(printed.find("running on the default machine"), std::string::npos) << printed;

        // Read again, it is not named again; nor is the file replaced.
        ASSERT_TRUE(ReadWithin(std::chrono::seconds(5), &doc, &printed));
        EXPECT_EQ(printed, "");
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), std::string(c.name) != "missing");
    }

    // Mended, it is read as it stands; broken again, it is named again.
    fs::remove_all(path);
    ASSERT_TRUE(WriteFileAtomically(path, R"({"gpus": []})"));
    json doc;
    std::string printed;
    ASSERT_TRUE(ReadWithin(std::chrono::seconds(5), &doc, &printed));
    EXPECT_EQ(doc, json::parse(R"({"gpus": []})"));
    EXPECT_EQ(printed, "");
    ASSERT_TRUE(WriteFileAtomically(path, "[]"));
    ASSERT_TRUE(ReadWithin(std::chrono::seconds(5), &doc, &printed));
    EXPECT_NE(printed.find(path + ":1:1: error:"), std::string::npos) << printed;
}

} // namespace
