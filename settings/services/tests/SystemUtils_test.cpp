// Process, system and web-request helpers.
#include <gtest/gtest.h>
#include <windows.h>

#include <QString>

#include "ComponentId.h"
#include "Logger.h"
#include "SystemUtils.h"
#include "machine/MachineRoot.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// The build number matters only for type 4, where 14393 gives WindowsRS but 14392, 10586 and a
// missing number give Windows10. Types 0 and 5 give OLD even with a recent build.
TEST(SystemUtils, OperatingSystemNameForWebRequests) {
    const char16_t* key = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    const struct {
        int osType;
        const char16_t* build; // null: no build number
        const char* expected;
    } cases[] = {
        {1, u"7601", "Windows7"},   {2, u"9200", "Windows8"},   {3, u"9600", "Windows8.1"},
        {4, u"14392", "Windows10"}, {4, u"14393", "WindowsRS"}, {4, u"10586", "Windows10"},
        {4, nullptr, "Windows10"},  {0, u"19045", "OLD"},       {5, u"19045", "OLD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Clears what the previous case wrote; otherwise the null case would read the 10586 left
        // by the case before it.
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, u"CurrentBuildNumber");
        if (c.build) {
            HKEY k = nullptr;
            // Creates the key or opens it if it is already there, so the loop works on either
            // state.
            ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                      ERROR_SUCCESS);
            RegSetValueExW(k, u"CurrentBuildNumber", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.build),
                           static_cast<DWORD>((std::char_traits<char16_t>::length(c.build) + 1) * 2));
            RegCloseKey(k);
        }
        EXPECT_EQ(Utilities::GetOSNameForUrl(c.osType).toStdString(), c.expected);
    }
}

TEST(SystemUtils, GraphColoursAndDeviceIds) {
    // Indexes 0 and 8 are valid, while 9 and -1 lie just outside and must give an empty text.
    struct Color {
        int index;
        const char* expected;
    } colors[] = {{0, "#e84033"}, {4, "#69bd45"}, {8, "#081aff"}, {9, ""}, {-1, ""}};
    for (const Color& c : colors) EXPECT_EQ(Utilities::GetGraphColor(c.index), c.expected) << c.index;

    // The texts after DEV_ and REV_ are taken on their own terms. A marker that is absent leaves
    // the caller's string alone, while REV_ with nothing after it sets an empty revision. DEV
    // without its underscore does not count as a marker.
    struct Pnp {
        const char* id;
        const char* device;
        const char* revision;
    } ids[] = {
        {"PCI\\VEN_1002&DEV_73BF&SUBSYS_0E3A1002&REV_C1\\6&1", "73BF", "C1"},
        {"PCI\\VEN_1002&DEV_73BF", "73BF", "keep"},
        {"PCI", "keep", "keep"},
        {"", "keep", "keep"},
        {"PCI\\DEV&REV_", "keep", ""},
    };
    for (const Pnp& p : ids) {
        // Reset for each id, so that "keep" in the result proves the parser did not touch that
        // output.
        QString device = "keep", revision = "keep";
        Utilities::ParsePnpDeviceId(p.id, &device, &revision);
        EXPECT_EQ(device, p.device) << p.id;
        EXPECT_EQ(revision, p.revision) << p.id;
    }
}

TEST(SystemUtils, CacheBusterHasTenDigits) {
    for (int i = 0; i < 1000; ++i) {
        // Needs 64 bits, since the upper bound of 9999999999 does not fit in 32. The call is
        // repeated to give an out-of-range result many chances to show up.
        int64_t n = Utilities::GenerateCacheBuster();
        ASSERT_GE(n, 1000000000LL);
        ASSERT_LE(n, 9999999999LL);
    }
}

TEST(SystemUtils, WindowsBuildNumber) {
    const WCHAR key[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, u"CurrentBuildNumber");
    EXPECT_EQ(Utilities::GetWindowsBuildNumber(), -1);
    // Text that is not a number gives 0, whereas an absent value and a 200-digit one both give -1,
    // so callers can meet two different failure results.
    struct Case {
        std::u16string text;
        int expected;
    } cases[] = {{u"19045", 19045}, {u"abc", 0}, {std::u16string(200, u'1'), -1}};
    for (const Case& c : cases) {
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, u"CurrentBuildNumber", REG_SZ, c.text.c_str(),
                        static_cast<DWORD>((c.text.size() + 1) * 2));
        EXPECT_EQ(Utilities::GetWindowsBuildNumber(), c.expected);
    }
}

TEST(SystemUtils, ProcessesAndMachineFacts) {
    EXPECT_FALSE(Utilities::IsRecordingHostRunning());
    // The recording host is recognised by this named event. The event exists only while a handle
    // to it is open, so closing the sole handle makes the host count as gone again.
    HANDLE host = CreateEventW(nullptr, TRUE, FALSE, u"DVRSafeExit");
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(Utilities::IsRecordingHostRunning());
    CloseHandle(host);
    EXPECT_FALSE(Utilities::IsRecordingHostRunning());

    EXPECT_TRUE(Utilities::IsProcessRunning(u"settings_servic"));
    EXPECT_FALSE(Utilities::IsProcessRunning(u"Settings_servic")) << "compared with regard to case";
    EXPECT_FALSE(Utilities::IsProcessRunning(u"no-such-program-here"));
    EXPECT_GT(Utilities::GetTotalPhysicalMemory(), 0u);
    EXPECT_EQ(Utilities::GetTotalPhysicalMemory(), Utilities::GetTotalPhysicalMemory());
    // A 64-bit process can run only on 64-bit Windows; a 32-bit one has to learn it from whether
    // it runs under WOW64.
    EXPECT_EQ(Utilities::Is64BitWindows(), sizeof(void*) == 8 || Utilities::IsWow64());
}

TEST(SystemUtils, UserLocation) {
    // These two checks hold only while no location is set, so they must come before the
    // SetUserGeoID calls.
    EXPECT_EQ(Utilities::GetUserGeoId(), GEOID_NOT_AVAILABLE);
    EXPECT_FALSE(Utilities::IsUserLocationChina());
    ASSERT_TRUE(SetUserGeoID(45));
    EXPECT_EQ(Utilities::GetUserGeoId(), 45);
    EXPECT_TRUE(Utilities::IsUserLocationChina());
    // Moving on to another id shows that the answer follows the current setting and is not kept
    // from the earlier call.
    ASSERT_TRUE(SetUserGeoID(244));
    EXPECT_FALSE(Utilities::IsUserLocationChina());
}

TEST(SystemUtils, PrivateWorkingSetOfTheRunningProgram) {
    const uint64_t bytes = Utilities::GetPrivateWorkingSet();
    // The loose bounds also guard the unit: a figure in kilobytes would pass this one only for a
    // process larger than 1 GiB.
    EXPECT_GT(bytes, 1024u * 1024u);
    EXPECT_LT(bytes, Utilities::GetTotalPhysicalMemory());
}

// A file that cannot be opened gives an empty list, so a log or request file that does not exist
// yet counts as zero lines.
std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Each request takes one line, so the line count is the number of restarts asked for so far.
size_t ShutdownRequests() { return LinesOf((valtor::machine::Root() / "power" / "shutdown-requests").string()).size(); }

// Restart requests: refused and logged when the account lacks the shutdown
// privilege; recorded (never carried out) when it has it.
TEST(SystemUtils, RestartSystemNeedsTheShutdownPrivilege) {
    // Logging must be running before the first restart attempt, because the test counts the lines
    // that attempt adds.
    setenv("log_enabled", "1", 1);
    Core::Logger::ResetForTesting();
    ASSERT_TRUE(Core::Logger::Initialize());
    // Starts from the default machine and replaces only the account, so the missing shutdown
    // privilege is the one difference between the two attempts.
    nlohmann::json machine = nlohmann::json::parse(valtor::machine::DefaultMachineJson());
    machine["account"] = {{"privileges", {"SeChangeNotifyPrivilege"}}};
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump()));

    // The log file of this second may hold lines of earlier tests.
    const size_t before = LinesOf(Core::Logger::CurrentFilePath()).size();
    EXPECT_FALSE(Utilities::RestartSystem());
    EXPECT_EQ(ShutdownRequests(), 0u);
    std::vector<std::string> lines = LinesOf(Core::Logger::CurrentFilePath());
    // The refused attempt adds two lines: the notice that the function was called, then the
    // privilege failure.
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_NE(lines[before].find("\tERROR\tutilities_component\tRestartSystem function is called"), std::string::npos);
    EXPECT_NE(lines[before + 1].find("\tERROR\tutilities_component\tAdjustTokenPrivileges enable failed."),
              std::string::npos);

    // Puts the default machine back, and with it the privilege, so the same call now succeeds.
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                                     valtor::machine::DefaultMachineJson()));
    EXPECT_TRUE(Utilities::RestartSystem());
    // A total of one also confirms that the refused attempt recorded nothing.
    ASSERT_EQ(ShutdownRequests(), 1u);
    const auto request =
        nlohmann::json::parse(LinesOf((valtor::machine::Root() / "power" / "shutdown-requests").string())[0]);
    EXPECT_EQ(request["flags"], SHUTDOWN_RESTART);
    EXPECT_EQ(request["grace"], 0);
    // The successful attempt adds only the notice of the call: two earlier lines plus one make
    // three.
    EXPECT_EQ(LinesOf(Core::Logger::CurrentFilePath()).size(), before + 3);
    Core::Logger::ResetForTesting();
    unsetenv("log_enabled");
}

} // namespace
