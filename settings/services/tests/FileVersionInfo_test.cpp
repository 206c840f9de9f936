// Version texts of files from their version resources.
#include <gtest/gtest.h>
#include <windows.h>

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "FileVersionInfo.h"

namespace {

// Checks the file version, company name and product version read from files whose version resource
// is known. MakeFile writes a small file below VALTOR_ROOT and, unless told otherwise, attaches a
// resource with one fixed version and the given translations and strings. Building the case table
// creates these files, so they are in place before the loop runs the three readers on each path.
constexpr DWORD kEnglish = MAKELONG(0x0409, 1200);
// MAKELONG takes the low word first: the language id is the low half and the code page the high
// half, as in a translation entry.
constexpr DWORD kGerman = MAKELONG(0x0407, 1252);

QString MakeFile(const char* name, const std::vector<DWORD>& translations,
                 const std::vector<VALTOR_VERSION_STRING>& strings, bool withResource = true) {
    const std::filesystem::path path = std::filesystem::path(std::getenv("VALTOR_ROOT")) / "bin" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "program";
    const std::u16string wide = QString::fromStdString(path.string()).toStdU16String();
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwFileVersionMS = MAKELONG(20, 23);
    fixed.dwFileVersionLS = MAKELONG(1, 7);
    if (withResource) {
        // EXPECT rather than ASSERT, because a fatal assertion can only return from a void
        // function.
        EXPECT_TRUE(ValtorWriteVersionResource(wide.c_str(), &fixed, translations.data(),
                                               static_cast<UINT>(translations.size()), strings.data(),
                                               static_cast<UINT>(strings.size())));
    }
    return QString::fromStdString(path.string());
}

TEST(FileVersionInfo, TextsOfTheVersionResource) {
    // Without a translation the strings cannot be found, but the fixed version still is. A
    // resource whose translation lacks ProductVersion gives "0", not an empty text. With two
    // translations an empty ProductVersion in the first leads on to the second, while the company
    // is looked up in the first only.
    struct Case {
        const char* what;
        QString file;
        const char* version;
        const char* company;
        const char* productVersion;
    } cases[] = {
        {"no version resource", MakeFile("plain.exe", {}, {}, false), "", "", ""},
        {"missing file", QStringLiteral("/no/such/file.dll"), "", "", ""},
        {"no translation", MakeFile("bare.dll", {}, {{kEnglish, u"CompanyName", u"Qvx"}}), "23.20.7.1", "", ""},
        {"one full translation",
         MakeFile("full.dll", {kEnglish},
                  {{kEnglish, u"CompanyName", u"Qvx Inc."}, {kEnglish, u"ProductVersion", u"24.1"}}),
         "23.20.7.1", "Qvx Inc.", "24.1"},
        {"only translation lacks the product version",
         MakeFile("noproduct.dll", {kEnglish}, {{kEnglish, u"CompanyName", u"Qvx"}}), "23.20.7.1", "Qvx", "0"},
        {"product version of the second translation, company of the first only",
         MakeFile("second.dll", {kEnglish, kGerman},
                  {{kEnglish, u"ProductVersion", u""},
                   {kGerman, u"CompanyName", u"Qvx GmbH"},
                   {kGerman, u"ProductVersion", u"24.2"}}),
         "23.20.7.1", "", "24.2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utilities::GetFileVersion(c.file), QString::fromLatin1(c.version)) << c.what;
        EXPECT_EQ(Utilities::GetFileCompanyName(c.file), QString::fromLatin1(c.company)) << c.what;
        EXPECT_EQ(Utilities::GetFileProductVersion(c.file), QString::fromLatin1(c.productVersion)) << c.what;
    }
}

} // namespace
