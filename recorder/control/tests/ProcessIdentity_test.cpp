#include "control/ProcessIdentity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "core/base/tests/TestRegistry.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"

namespace {

TEST(ProcessIdentity, DevicePathsBecomeDrivePathsOnlyAtAFolderBoundary) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(
        valtor::machine::MachineJsonPath(),
        R"({"volumes": {"C:": "\\Device\\HarddiskVolume1", "D:": "\\Device\\HarddiskVolume10"}})"));
    struct Case {
        std::u16string path, expected;
        bool converted;
    } cases[] = {
        {u"\\Device\\HarddiskVolume1\\Games\\a.exe", u"C:\\Games\\a.exe", true},
        {u"\\device\\harddiskvolume1\\a.exe", u"C:\\a.exe", true},
        // Volume 1's name starts volume 10's: only D: fits.
        {u"\\Device\\HarddiskVolume10\\b.exe", u"D:\\b.exe", true},
        {u"\\Device\\HarddiskVolume2\\c.exe", u"\\Device\\HarddiskVolume2\\c.exe", false},
        {u"\\Device\\HarddiskVolume1", u"\\Device\\HarddiskVolume1", false},
        {u"", u"", false},
    };
    for (Case c : cases) {
        std::u16string path = c.path;
        EXPECT_EQ(Core::ConvertDevicePathToDosPath(&path), c.converted);
        EXPECT_EQ(path, c.expected);
    }
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                                     std::string(valtor::machine::DefaultMachineJson())));
}

TEST(ProcessIdentity, NamesPathsAndTrimming) {
    const std::pair<std::u16string, std::u16string> names[] = {
        {u"C:\\Games\\a.exe", u"a.exe"}, {u"/opt/game/b", u"b"}, {u"c.exe", u""}, {u"C:\\Games\\", u""}};
    for (const auto& [path, name] : names) EXPECT_EQ(Core::GetFileNameFromPath(path), name);
    EXPECT_EQ(Core::TrimString(u" \t Game \r\n", Core::kNameWhiteSpace), u"Game");
    EXPECT_EQ(Core::TrimString(u" \v\f ", Core::kNameWhiteSpace), u"");
    // This process: its own path, no package on this system.
    const std::u16string self = Core::GetProcessImagePath(GetCurrentProcessId());
    EXPECT_FALSE(self.empty());
    EXPECT_FALSE(Core::IsPackagedProcess(GetCurrentProcessId()));
    EXPECT_EQ(Core::GetPackageName(GetCurrentProcessId()), u"");
    EXPECT_EQ(Core::GetProcessImagePath(0x7FFFFFF0), u"");
}

TEST(ProcessIdentity, PackagedHostsByNameOrUnderThePackageRoot) {
    RegDeleteTreeW(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Appx");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Appx");
    EXPECT_TRUE(Core::IsPackagedAppHost(u"C:\\Windows\\System32\\applicationframehost.EXE"));
    EXPECT_TRUE(Core::IsPackagedAppHost(u"C:\\Windows\\wwahost.exe"));
    EXPECT_FALSE(Core::IsPackagedAppHost(u"wwahost.exe")); // no folder: no file name
    EXPECT_FALSE(Core::IsPackagedAppHost(u"C:\\Program Files\\WindowsApps\\Film\\film.exe"));
    // The machine's root counts when the user's is empty.
    recordertest::SetText(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Appx", u"PackageRoot",
                          u"");
    recordertest::SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Appx", u"PackageRoot",
                          u"C:\\Program Files\\WindowsApps");
    EXPECT_TRUE(Core::IsPackagedAppHost(u"c:\\program files\\windowsapps\\Film\\film.exe"));
    EXPECT_FALSE(Core::IsPackagedAppHost(u"C:\\Program Files\\Game\\game.exe"));
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Appx");
    RegDeleteTreeW(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Appx");
}

TEST(ProcessIdentity, ProductNameOrElseDescription) {
    const std::filesystem::path folder = valtor::machine::Root() / "identity";
    std::filesystem::create_directories(folder);
    const DWORD translation = MAKELONG(0x0409, 1200);
    struct Case {
        const char* file;
        std::vector<VALTOR_VERSION_STRING> texts;
        std::u16string expected;
    } cases[] = {
        {"named.exe",
         {{translation, u"ProductName", u"Star Game"}, {translation, u"FileDescription", u"d"}},
         u"Star Game"},
        // An empty product name is the answer: the description is not read.
        {"empty.exe", {{translation, u"ProductName", u""}, {translation, u"FileDescription", u"d"}}, u""},
        {"described.exe", {{translation, u"FileDescription", u"Described"}}, u"Described"},
    };
    for (const Case& c : cases) {
        const std::u16string path = (folder / c.file).u16string();
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(folder / c.file, "binary"));
        VS_FIXEDFILEINFO fixed = {};
        ASSERT_TRUE(ValtorWriteVersionResource(path.c_str(), &fixed, &translation, 1, c.texts.data(),
                                               static_cast<DWORD>(c.texts.size())));
        EXPECT_EQ(Core::GetFileProductName(path), c.expected) << c.file;
    }
    EXPECT_EQ(Core::GetFileProductName((folder / "missing.exe").u16string()), u"");
    std::filesystem::remove_all(folder);
}

} // namespace
