// The host's installation through the Windows layer's installer: results
// handed on, the package kept or deleted, a worker that is always joined.
#include <gtest/gtest.h>

#include <windows.h>

#include <QString>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "DvrInstallation.h"
#include "RegistryUtils.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

namespace {

// Runs DvrInstallation on packages that are small JSON texts, whose fields steer the installer's
// result. The text here is left open, so a test appends the closing brace, with further fields
// where a case needs them. Start takes the package path and a worker reports the outcome through
// the last hook, which the tests count and wait for before looking at the result or at the package
// file.
constexpr const char* kPackage = R"({"ProductCode": "{6A1B0C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D}", "ProductName": "qvxdvr")";

TEST(DvrInstallation, CommandLineQuotesTheFolder) {
    EXPECT_EQ(Runtime::DvrInstallation::CommandLine(QString()), QStringLiteral("INSTALLDIR=\"\""));
    EXPECT_EQ(Runtime::DvrInstallation::CommandLine(QStringLiteral("C:\\Program Files\\Qvx")),
              QStringLiteral("INSTALLDIR=\"C:\\Program Files\\Qvx\""));
    // A quote inside the folder is doubled, so C:\a"b is passed as "C:\a""b" and does not end the
    // quoted value early.
    EXPECT_EQ(Runtime::DvrInstallation::CommandLine(QStringLiteral("C:\\a\"b")),
              QStringLiteral("INSTALLDIR=\"C:\\a\"\"b\""));
}

// The package is deleted only when three things hold together: the result is ERROR_SUCCESS, the
// marker hook returns true and CleanDvrMsi is 1. The cases after the first break one of these
// each.
TEST(DvrInstallation, ResultsAndTheCleanUpOfThePackage) {
    struct Case {
        const char* name;
        const char* package; // null: no file
        bool markerAfter;
        DWORD clean;
        unsigned result;
        bool packageKept;
    } const cases[] = {
        {"installed, clean-up asked", ", \"RebootRequired\": false}", true, 1, ERROR_SUCCESS, false},
        {"installed, no clean-up", "}", true, 0, ERROR_SUCCESS, true},
        {"succeeded but no codec library", "}", false, 1, ERROR_SUCCESS, true},
        {"restart pending", ", \"RebootRequired\": true}", true, 1, ERROR_SUCCESS_REBOOT_REQUIRED, true},
        {"not a package", nullptr, true, 1, ERROR_INSTALL_PACKAGE_INVALID, true},
        {"cancelled by the user", ", \"Result\": 1602}", true, 1, ERROR_INSTALL_USEREXIT, true},
    };
    for (const Case& c : cases) {
        const std::filesystem::path dir = valtor::test::EmptyFolderInRoot("dvr/install");
        const std::filesystem::path package = dir / "qvxdvr64.msi";
        // A null package still writes a file, whose text is not JSON. That gives
        // ERROR_INSTALL_PACKAGE_INVALID, whereas a path with no file gives
        // ERROR_INSTALL_PACKAGE_OPEN_FAILED.
        std::ofstream(package) << (c.package ? std::string(kPackage) + c.package : std::string("not json"));
        ASSERT_TRUE(Utilities::WriteRegistryDword(u"SOFTWARE\\Qvx\\Qk", u"CleanDvrMsi", c.clean));

        std::atomic<int> finished{0};
        // Starts at a value no case expects, since 0 would look like ERROR_SUCCESS before the hook
        // has run.
        std::atomic<unsigned> result{~0u};
        {
            Runtime::DvrInstallation installation(Runtime::DvrInstallation::Hooks{
                [&] { return c.markerAfter; },
                [] { return QStringLiteral("C:\\Program Files\\Qvx"); },
                [&](unsigned r) {
                    // Stored before the count goes up, so whoever sees the new count also sees
                    // this result.
                    result = r;
                    ++finished;
                },
            });
            ASSERT_TRUE(installation.Start(QString::fromStdString(package.string()))) << c.name;
            ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return finished.load() == 1; })) << c.name;
            // Must already be false once the hook has reported, while the object is still alive.
            EXPECT_FALSE(installation.IsRunning()) << c.name;
        }
        EXPECT_EQ(finished.load(), 1) << c.name;
        EXPECT_EQ(result.load(), c.result) << c.name;
        EXPECT_EQ(std::filesystem::exists(package), c.packageKept) << c.name;
    }
}

TEST(DvrInstallation, ASecondInstallationAfterTheFirstStartsAfreshAndAMissingPackageIsReported) {
    const std::filesystem::path dir = valtor::test::EmptyFolderInRoot("dvr/install-twice");
    std::ofstream(dir / "qvxdvr64.msi") << kPackage << "}";
    std::atomic<int> finished{0};
    std::atomic<unsigned> last{~0u};
    Runtime::DvrInstallation installation(Runtime::DvrInstallation::Hooks{
        [] { return false; },
        [] { return QString(); },
        [&](unsigned r) {
            last = r;
            ++finished;
        },
    });
    ASSERT_TRUE(installation.Start(QString::fromStdString((dir / "qvxdvr64.msi").string())));
    ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return finished.load() == 1; }));
    EXPECT_EQ(last.load(), static_cast<unsigned>(ERROR_SUCCESS));
    // Start accepts a path with no file behind it; the error comes later, through the hook.
    ASSERT_TRUE(installation.Start(QString::fromStdString((dir / "gone.msi").string())));
    ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return finished.load() == 2; }));
    EXPECT_EQ(last.load(), static_cast<unsigned>(ERROR_INSTALL_PACKAGE_OPEN_FAILED));
    // The installer's path buffer holds 259 characters and its terminator.
    ASSERT_TRUE(installation.Start(QString(259, QLatin1Char('a'))));
    ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return finished.load() == 3; }));
    // One character more no longer fits beside the terminator, so Start itself refuses and no
    // worker is left running.
    EXPECT_FALSE(installation.Start(QString(260, QLatin1Char('a'))));
    EXPECT_FALSE(installation.IsRunning());
}

} // namespace
