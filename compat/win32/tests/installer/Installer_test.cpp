// Installing, reconfiguring and removing products described by package
// files; command lines, interface level and the errors of each call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include <windows.h>

#include "installer/PropertyLine.h"
#include "machine/MachineRoot.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kCode[] = u"{0C9C1A7E-3F2B-4C5D-9E8F-112233445566}";

std::u16string Package(const char* name, const std::string& contents) {
    const fs::path p = fs::path(std::getenv("VALTOR_ROOT")) / "packages" / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << contents;
    const std::string s = p.string();
    return std::u16string(s.begin(), s.end());
}

nlohmann::json Record() {
    std::ifstream in(valtor::machine::Folder("installer/products") / "{0C9C1A7E-3F2B-4C5D-9E8F-112233445566}.json");
    return nlohmann::json::parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                                 nullptr, false);
}

// Tests of one process share the machine root: each starts without the product.
void Uninstall() { MsiConfigureProductExW(kCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT, u""); }

TEST(Installer, InstallReconfigureAndRemove) {
    Uninstall();
    const std::u16string package =
        Package("vnb.msi", R"({"ProductCode": "{0c9c1a7e-3f2b-4c5d-9e8f-112233445566}", "ProductName": "Analytics"})");
    EXPECT_EQ(MsiQueryProductStateW(kCode), INSTALLSTATE_UNKNOWN);
    ASSERT_EQ(MsiInstallProductW(package.c_str(), u"ENABLEANALYTICS=YES REBOOT=ReallySuppress LAUNCHED_FROM_DRQ=\"1\""),
              static_cast<UINT>(ERROR_SUCCESS));
    EXPECT_EQ(MsiQueryProductStateW(kCode), INSTALLSTATE_DEFAULT);
    nlohmann::json record = Record();
    EXPECT_EQ(record["ProductName"], "Analytics");
    EXPECT_EQ(record["Properties"]["ENABLEANALYTICS"], "YES");
    EXPECT_EQ(record["Properties"]["LAUNCHED_FROM_DRQ"], "1");

    ASSERT_EQ(MsiConfigureProductExW(kCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_DEFAULT, u"ENABLEANALYTICS=NO"),
              static_cast<UINT>(ERROR_SUCCESS));
    EXPECT_EQ(Record()["Properties"]["ENABLEANALYTICS"], "NO");

    ASSERT_EQ(MsiConfigureProductExW(kCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT, u"DISABLEANALYTICS=YES"),
              static_cast<UINT>(ERROR_SUCCESS));
    EXPECT_EQ(MsiQueryProductStateW(kCode), INSTALLSTATE_UNKNOWN);
    EXPECT_EQ(MsiConfigureProductExW(kCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT, u""),
              static_cast<UINT>(ERROR_UNKNOWN_PRODUCT));
}

TEST(Installer, PackageThatNeedsARestartSaysSo) {
    const std::u16string package =
        Package("driver.msi", R"({"ProductCode": "{0C9C1A7E-3F2B-4C5D-9E8F-112233445566}", "RebootRequired": true})");
    EXPECT_EQ(MsiInstallProductW(package.c_str(), u"REBOOT=ReallySuppress"),
              static_cast<UINT>(ERROR_SUCCESS_REBOOT_REQUIRED));
    EXPECT_EQ(MsiQueryProductStateW(kCode), INSTALLSTATE_DEFAULT);
}

TEST(Installer, BadPackagesCommandLinesAndArgumentsAreReported) {
    Uninstall();
    const std::u16string good = Package("good.msi", R"({"ProductCode": "{0C9C1A7E-3F2B-4C5D-9E8F-112233445566}"})");
    struct Case {
        const char* what;
        std::u16string package;
        const char16_t* line;
        UINT expected;
    } cases[] = {
        {"missing file", Package("x", "") + u".absent", u"", ERROR_INSTALL_PACKAGE_OPEN_FAILED},
        {"not JSON", Package("text.msi", "MZ\x90"), u"", ERROR_INSTALL_PACKAGE_INVALID},
        {"no product code", Package("nocode.msi", R"({"ProductName": "x"})"), u"", ERROR_INSTALL_PACKAGE_INVALID},
        {"code not a GUID", Package("badcode.msi", R"({"ProductCode": "VNB"})"), u"", ERROR_INSTALL_PACKAGE_INVALID},
        {"pair without value", good, u"ENABLEANALYTICS", ERROR_INVALID_COMMAND_LINE},
        {"unterminated quote", good, u"A=\"1", ERROR_INVALID_COMMAND_LINE},
        {"bad property name", good, u"A;B=1", ERROR_INVALID_COMMAND_LINE},
        {"no package", u"", u"", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) EXPECT_EQ(MsiInstallProductW(c.package.c_str(), c.line), c.expected) << c.what;
    EXPECT_EQ(MsiQueryProductStateW(kCode), INSTALLSTATE_UNKNOWN) << "nothing was installed";
    EXPECT_EQ(MsiConfigureProductExW(u"VNB", INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT, u""),
              static_cast<UINT>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MsiConfigureProductExW(kCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ADVERTISED, u""),
              static_cast<UINT>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MsiConfigureProductExW(kCode, -1, INSTALLSTATE_ABSENT, u""), static_cast<UINT>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MsiQueryProductStateW(u"{not-a-guid}"), INSTALLSTATE_INVALIDARG);
}

TEST(Installer, PackagesMayPlaceFilesOrStandForACancelledOrFailedInstall) {
    Uninstall();
    const fs::path dir = fs::path(std::getenv("VALTOR_ROOT")) / "install dir";
    fs::create_directories(dir);
    const std::string folder = dir.string();
    const std::u16string line = u"INSTALLDIR=\"" + std::u16string(folder.begin(), folder.end()) + u"\"";
    const struct {
        const char* name;
        const char* extra;
        UINT result;
        bool placed;
    } cases[] = {
        {"cancelled", R"(, "Result": 1602, "Files": ["a.dll"]})", ERROR_INSTALL_USEREXIT, false},
        {"failed", R"(, "Result": 1603})", ERROR_INSTALL_FAILURE, false},
        {"odd result", R"(, "Result": 7})", ERROR_INSTALL_PACKAGE_INVALID, false},
        {"a path out of the folder", R"(, "Files": ["../b.dll"]})", ERROR_INSTALL_FAILURE, false},
        {"files placed", R"(, "Files": ["a.dll", "b.dll"]})", ERROR_SUCCESS, true},
    };
    for (const auto& c : cases) {
        const std::u16string package =
            Package("files.msi", std::string(R"({"ProductCode": "{0C9C1A7E-3F2B-4C5D-9E8F-112233445566}")") + c.extra);
        EXPECT_EQ(MsiInstallProductW(package.c_str(), line.c_str()), c.result) << c.name;
        EXPECT_EQ(fs::exists(dir / "a.dll"), c.placed) << c.name;
        EXPECT_EQ(Record().is_object(), c.placed) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir.parent_path() / "b.dll"));
    EXPECT_EQ(fs::status(dir / "b.dll").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    Uninstall();
}

TEST(Installer, PropertyLines) {
    struct Case {
        const char16_t* line;
        bool valid;
        std::map<std::string, std::string> properties;
    } cases[] = {
        {u"", true, {}},
        {u"  A=1   B=two ", true, {{"A", "1"}, {"B", "two"}}},
        {u"A=\"x y\" B=\"say \"\"hi\"\"\"", true, {{"A", "x y"}, {"B", "say \"hi\""}}},
        {u"A= B=2", true, {{"A", ""}, {"B", "2"}}},
        {u"A=1 A=2", true, {{"A", "2"}}},
        {u"=1", false, {}},
        {u"A", false, {}},
        {u"A=\"open", false, {}},
    };
    for (const Case& c : cases) {
        auto parsed = win32::installer::ParsePropertyLine(c.line);
        EXPECT_EQ(parsed.has_value(), c.valid)
            << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line));
        if (parsed) {
            EXPECT_EQ(*parsed, c.properties);
        }
    }
}

TEST(Installer, InterfaceLevelAndParentWindow) {
    HWND parent = reinterpret_cast<HWND>(0x1234);
    const INSTALLUILEVEL first =
        MsiSetInternalUI(static_cast<INSTALLUILEVEL>(INSTALLUILEVEL_NONE | INSTALLUILEVEL_UACONLY), &parent);
    EXPECT_EQ(first, INSTALLUILEVEL_DEFAULT);
    EXPECT_EQ(parent, nullptr) << "the previous parent is handed back";
    HWND none = nullptr;
    EXPECT_EQ(MsiSetInternalUI(INSTALLUILEVEL_NOCHANGE, &none),
              static_cast<INSTALLUILEVEL>(INSTALLUILEVEL_NONE | INSTALLUILEVEL_UACONLY));
    EXPECT_EQ(none, reinterpret_cast<HWND>(0x1234));
    EXPECT_EQ(MsiSetInternalUI(static_cast<INSTALLUILEVEL>(9), nullptr), INSTALLUILEVEL_NOCHANGE) << "unknown level";
    EXPECT_EQ(MsiSetInternalUI(INSTALLUILEVEL_FULL, nullptr),
              static_cast<INSTALLUILEVEL>(INSTALLUILEVEL_NONE | INSTALLUILEVEL_UACONLY));
}

} // namespace
