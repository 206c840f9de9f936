// The driver update check's rules: version comparison, manifest matching,
// the check delay, the driver switch's facts and the installer's command lines.
#include <gtest/gtest.h>

#include <QDir>

#include <QBuffer>

#include "DriverCheckSchedule.h"
#include "DriverManifest.h"
#include "DriverSwitchFacts.h"
#include "DriverVersionCompare.h"
#include "InstallManagerReply.h"
#include "InstallerCommandLine.h"

namespace {

using namespace Runtime;

TEST(DriverVersionCompare, NewerByTheRulesOfTheManifest) {
    struct Case {
        const char* installed;
        const char* latest;
        bool newer;
    } cases[] = {
        // The first segment is equal; the second compares the build dates.
        {"17.50-171108a-320338E", "17.50-171120a-320999E", true},
        {"17.50-171120a-320999E", "17.50-171108a-320338E", false},
        {"18.2.1", "18.2.1.5", true},
        // Later parts compare by characters: "1" sorts before "9".
        {"18.2.10", "18.2.9", true},
        {"18.2.9", "18.2.10", false},
        // The first part compares as a number.
        {"18.3", "17.12", false},
        {"9.1", "10.1", true},
        {"18.2.1", "18.2.1", false},
        {"18.2.1.5", "18.2.1", false},
        {"", "18.2.1", false},
        {"18.2.1", "", false},
        // Dateless segments never say newer.
        {"18.2-abc", "18.2-xyz", false},
        {"18.2-171108", "18.2-171120", false},
        {"18.2-171108n7", "18.2-171120m1", true},
    };
    // In the last two rows the dates are the same, 171108 and 171120. Only the row with a letter
    // right after the date counts as dated, and the letters themselves, n against m, do not turn
    // the answer round.
    for (const Case& c : cases)
        EXPECT_EQ(StartComparingBuild(QString::fromLatin1(c.installed), QString::fromLatin1(c.latest)), c.newer)
            << c.installed << " vs " << c.latest;
}

DriverCheckResult Check(const char* xml, DriverCheckFacts facts) {
    QByteArray bytes(xml);
    // QBuffer keeps a pointer to the array and no copy, so bytes must be declared first and
    // outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadDriverManifest(buffer, facts);
}

// The first product has a signed build, 18.2.1, and a beta, 18.3.1, each with its own setup URL;
// the second has no beta and an empty rid. The rows of the next test depend on these versions, so
// a change here shifts which of them count as newer.
const char kManifest[] = R"(<?xml version="1.0"?>
<drivers>
  <product ids="67DF 73BF" rid="C1">
    <version internal="18.2.1" number="18.2.1 WHQL" rnoteswin="https://example.test/rn"
             beta="18.3.1" betaname="18.3.1 beta" cleanbetanotes="https://example.test/beta"/>
    <win10 name="Windows 10 - 64 Bit" minimalsetup="https://example.test/setup.exe"
           betaminimalsetup="https://example.test/beta.exe"/>
  </product>
  <product ids="1234" rid="">
    <version internal="19.1.1" number="19.1.1"/>
    <win10 name="Windows 10 - 64 Bit" minimalsetup="https://example.test/other.exe"/>
  </product>
</drivers>)";

// found means that device, revision and OS matched, not that there is something to install: with
// 18.3.1 installed it is true and the list of builds is empty.
TEST(DriverManifest, MatchesProductRevisionAndOs) {
    const DriverCheckFacts base{"73BF", "C1", "Windows 10 - 64 Bit", "18.1.1", true};
    struct Case {
        const char* name;
        DriverCheckFacts facts;
        bool found;
        QStringList kinds;
    } cases[] = {
        {"newer WHQL and beta", base, true, {"Recommended", "Optional"}},
        {"other revision", {"73BF", "C3", base.osName, "18.1.1", true}, false, {}},
        {"other device", {"7300", "C1", base.osName, "18.1.1", true}, false, {}},
        {"other OS", {"73BF", "C1", "Windows 7 - 64 Bit", "18.1.1", true}, false, {}},
        {"empty rid is revision 00", {"1234", "00", base.osName, "18.1.1", true}, true, {"Recommended"}},
        {"empty rid is not C1", {"1234", "C1", base.osName, "18.1.1", true}, false, {}},
        {"WHQL up to date, beta newer", {"73BF", "C1", base.osName, "18.2.1", true}, true, {"Optional"}},
        // A driver that is not WHQL-signed is offered the signed build too.
        {"not WHQL, beta newer", {"73BF", "C1", base.osName, "18.2.1", false}, true, {"Recommended", "Optional"}},
        {"up to date", {"73BF", "C1", base.osName, "18.3.1", true}, true, {}},
    };
    // The kinds are compared in order, the signed build before the beta. From 18.1.1 both 18.2.1
    // and 18.3.1 are newer. From a signed 18.2.1 only the beta is left, while an unsigned 18.2.1
    // is offered the signed build of the same release as well.
    for (const Case& c : cases) {
        const DriverCheckResult r = Check(kManifest, c.facts);
        EXPECT_EQ(r.found, c.found) << c.name;
        QStringList kinds;
        for (const DriverBuild& b : r.builds) kinds << b.kind;
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
    const DriverCheckResult r = Check(kManifest, base);
    EXPECT_TRUE(r.newer);
    // The size is asserted, not just expected, because the lines below index both entries.
    ASSERT_EQ(r.builds.size(), 2);
    EXPECT_EQ(r.builds[0].shownVersion, "18.2.1 WHQL");
    EXPECT_EQ(r.builds[0].setupUrl, "https://example.test/setup.exe");
    EXPECT_EQ(r.builds[1].releaseNotesUrl, "https://example.test/beta");
    EXPECT_EQ(r.builds[1].setupUrl, "https://example.test/beta.exe");
    // A match alone must not announce an update: 18.3.1 is found in the manifest, but nothing
    // there is newer.
    EXPECT_FALSE(Check(kManifest, {"73BF", "C1", base.osName, "18.3.1", true}).newer);
}

TEST(DriverManifest, MalformedDocumentIsReadUpToItsFirstError) {
    const DriverCheckFacts facts{"73BF", "C1", "Windows 10 - 64 Bit", "18.1.1", true};
    // The product matches here, but the text breaks off inside the version tag, before an OS
    // element could complete the match.
    EXPECT_FALSE(Check("<drivers><product ids=\"73BF\" rid=\"C1\"><version internal=\"18.2.1\"", facts).found);
    EXPECT_FALSE(Check("not xml at all", facts).found);
    EXPECT_FALSE(Check("", facts).found);
    // The match came before the error: it counts.
    const DriverCheckResult r = Check(R"(<d><product ids="73BF" rid="C1"><version internal="18.2.1"/>
        <win name="Windows 10 - 64 Bit"/><broken</d>)",
                                      facts);
    // The OS element counts by its name attribute: it is called win here and win10 in kManifest.
    // The version has neither shown number nor setup URL, and the match still holds.
    EXPECT_TRUE(r.found);
    EXPECT_TRUE(r.newer);
}

SwitchCheckResult SwitchCheck(const char* xml, const SwitchCheckFacts& facts) {
    QByteArray bytes(xml);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadSwitchManifest(buffer, facts);
}

// One product with three pairs of a version and the OS element that follows it. The third pair
// repeats internal version 20.2.1 under another number and URL, to show what happens to
// duplicates.
const char kSwitchManifest[] = R"(<drivers>
  <product ids="73BF 67DF" rid="C1 E7">
    <version type="ValtorPro" number="20.Q1" internal="20.1.1" rnoteswin="https://example.test/pro"/>
    <driver name="Windows 10 - 64 Bit" minimalsetup="https://example.test/pro.exe"/>
    <version type="Valtor" number="20.2" internal="20.2.1" rnoteswin="https://example.test/gaming"/>
    <driver name="Windows 10 - 64 Bit" minimalsetup="https://example.test/gaming.exe"/>
    <version type="Valtor" number="20.2 again" internal="20.2.1"/>
    <driver name="Windows 10 - 64 Bit" minimalsetup="https://example.test/again.exe"/>
  </product>
</drivers>)";

// The product must list every device and every revision of the machine. With 73BF and 1111 the
// second is missing from the ids, so nothing matches although the first is there; C3 does the same
// for the revisions. A machine without a GPU matches nothing, so an empty list does not pass as
// fully served.
TEST(DriverSwitchManifest, EveryGpuMustBeServedAndKnownVersionsAreNotOffered) {
    struct Case {
        const char* name;
        QStringList devices, revisions;
        QString installed;
        QVector<DriverBuild> onMachine;
        bool matched;
        QStringList offered;
    } cases[] = {
        {"two GPUs served", {"73BF", "67DF"}, {"C1", "E7"}, "19.1.1", {}, true, {"20.1.1", "20.2.1"}},
        {"second GPU not served", {"73BF", "1111"}, {"C1", "E7"}, "19.1.1", {}, false, {}},
        {"second revision not served", {"73BF", "67DF"}, {"C1", "C3"}, "19.1.1", {}, false, {}},
        {"no GPU", {}, {}, "19.1.1", {}, false, {}},
        {"installed version not offered", {"73BF"}, {"C1"}, "20.1.1", {}, true, {"20.2.1"}},
        {"package on the machine not offered",
         {"73BF"},
         {"C1"},
         "19.1.1",
         {{"ValtorPro", "20.Q1", "20.1.1", {}, {}, "31.0"}},
         true,
         {"20.2.1"}},
    };
    for (const Case& c : cases) {
        const SwitchCheckResult r =
            SwitchCheck(kSwitchManifest, {c.devices, c.revisions, "Windows 10 - 64 Bit", c.installed, c.onMachine});
        // A match and an offer are separate answers: with 20.1.1 installed, or already on the
        // machine as a package, the product still matches and only 20.2.1 is left to offer.
        EXPECT_EQ(r.productMatched, c.matched) << c.name;
        QStringList offered;
        for (const DriverBuild& b : r.offered) offered << b.internalVersion;
        EXPECT_EQ(offered, c.offered) << c.name;
    }
    const SwitchCheckResult r = SwitchCheck(kSwitchManifest, {{"73BF"}, {"C1"}, "Windows 10 - 64 Bit", "19", {}});
    // Two entries, not three: the repeated 20.2.1 was dropped. The last line, with gaming.exe and
    // not again.exe, shows that the first of the duplicates is the one kept.
    ASSERT_EQ(r.offered.size(), 2);
    EXPECT_EQ(r.offered[0].kind, "ValtorPro");
    EXPECT_EQ(r.offered[0].shownVersion, "20.Q1");
    EXPECT_EQ(r.offered[0].setupUrl, "https://example.test/pro.exe");
    EXPECT_EQ(r.offered[1].setupUrl, "https://example.test/gaming.exe");
}

// A period of 0 days stands for 14 days, 1209600 seconds. Started 10 days ago, 4 days remain: 4 *
// 86400 = 345600; with a 30-day period it is 20 * 86400 = 1728000. Exactly at the end the rest is
// 0, and one second later the delay becomes 30. A start in the future gives the plain 14 days, not
// 16. Without a start the delay is 14 days too, even though that row asks for a 30-day period.
TEST(DriverCheckSchedule, DelayFollowsThePeriodStart) {
    const QDateTime now(QDate(2026, 12, 18), QTime(5, 0), Qt::UTC);
    struct Case {
        const char* name;
        std::optional<QDateTime> start;
        uint32_t days;
        uint32_t delay;
    } cases[] = {
        {"10 days ago", now.addDays(-10), 0, 345600},
        {"20 days ago", now.addDays(-20), 0, 30},
        {"exactly one period ago", now.addDays(-14), 0, 0},
        {"one second past the period", now.addSecs(-1209601), 0, 30},
        {"no start", std::nullopt, 30, 1209600},
        {"30-day period, 10 days ago", now.addDays(-10), 30, 1728000},
        {"start in the future", now.addDays(2), 0, 1209600},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckDelaySeconds(c.start, now, c.days), c.delay) << c.name;
    EXPECT_EQ(CheckPeriodSeconds(0), 1209600u);
    EXPECT_EQ(CheckPeriodSeconds(30), 2592000u);
    // The longest timer period: its milliseconds are the last that fit.
    EXPECT_LE(static_cast<uint64_t>(kLongestTimerSeconds) * 1000, static_cast<uint64_t>(INT32_MAX));
    // Together the two checks fix the constant at 2147483: 2147483000 milliseconds fit below
    // 2147483647, 2147484000 do not. A period itself may be longer, as the 2592000 seconds above
    // show.
    EXPECT_GT(static_cast<uint64_t>(kLongestTimerSeconds + 1) * 1000, static_cast<uint64_t>(INT32_MAX));
}

TEST(DriverCheckSchedule, PeriodStartIsStoredAsSystemTime) {
    const QDateTime t(QDate(2026, 12, 18), QTime(5, 4, 3, 210), Qt::UTC);
    const QByteArray data = EncodeSystemTime(t);
    ASSERT_EQ(data.size(), 16);
    // The structure is a row of 16-bit words, low byte first: the year 2026 is 0x07EA, stored as
    // EA 07. Byte 4 begins the third word, the day of the week, counted from Sunday as 0.
    EXPECT_EQ(static_cast<unsigned char>(data[0]) | (static_cast<unsigned char>(data[1]) << 8), 2026);
    EXPECT_EQ(data[4], 5) << "Friday";
    EXPECT_EQ(DecodeSystemTime(data), t);
    // Bytes after the structure are ignored up to a total of 260: 16 + 244 is still read, 16 + 245
    // is refused.
    EXPECT_EQ(DecodeSystemTime(data + QByteArray(244, 'x')), t) << "260 bytes";
    EXPECT_FALSE(DecodeSystemTime(data + QByteArray(245, 'x'))) << "261 bytes";
    // One byte short of the structure is refused. Sixteen zero bytes are long enough but hold
    // month 0 and day 0, which is no date.
    EXPECT_FALSE(DecodeSystemTime(data.left(15)));
    EXPECT_FALSE(DecodeSystemTime(QByteArray(16, '\0')));
}

TEST(DriverSwitchFacts, DeviceAndRevisionFromThePlugAndPlayId) {
    struct Case {
        const char* id;
        const char* device;
        const char* revision;
    } cases[] = {
        {"PCI\\VEN_1002&DEV_73BF&SUBSYS_0E3A1002&REV_C1\\6&1", "73BF", "C1"},
        {"PCI\\VEN_1002&DEV_67DF", "67DF", "keep"},
        {"PCI", "keep", "keep"},
        {"", "keep", "keep"},
        {"PCI\\VEN1002&DEV&REV_00", "keep", "00"},
    };
    for (const Case& c : cases) {
        // Both outputs start as "keep", so a row shows whether the function wrote to them. A part
        // missing from the id leaves its argument untouched, so a caller must set both beforehand.
        // DEV without its underscore is not taken, yet REV_00 in the same id is. The text after
        // the backslash does not become part of the revision.
        QString device = "keep", revision = "keep";
        ParseDeviceAndRevision(QString::fromLatin1(c.id), device, revision);
        EXPECT_EQ(device, c.device) << c.id;
        EXPECT_EQ(revision, c.revision) << c.id;
    }
}

TEST(DriverSwitchFacts, SwitchableDriversFile) {
    SwitchableDrivers lists;
    // Three elements give two entries in each list. The first is the installed 20.2.1 and stays
    // out of the switch list; the second, ValtorPro, stays out of the uninstall list. The third
    // names no internal version and so carries the second's 20.1.1. The order of the elements
    // therefore matters to the result.
    ASSERT_TRUE(ReadSwitchableDrivers(R"({"SwitchDrivers":[
        {"Type":"Valtor","ExternalVersion":"20.2","Internalversion":"20.2.1","Driverversion":"31.0.1"},
        {"Type":"ValtorPro","ExternalVersion":"20.Q1","Internalversion":"20.1.1","Driverversion":"NA"},
        {"Type":"Valtor","ExternalVersion":"19.1"}]})",
                                      "20.2.1", lists));
    // The installed package is only in the uninstall list; a missing or "NA"
    // member keeps the previous element's text.
    ASSERT_EQ(lists.switchList.size(), 2);
    EXPECT_EQ(lists.switchList[0].kind, "ValtorPro");
    EXPECT_EQ(lists.switchList[0].driverVersion, "31.0.1");
    ASSERT_EQ(lists.uninstallList.size(), 2);
    EXPECT_EQ(lists.uninstallList[1].shownVersion, "19.1");
    EXPECT_EQ(lists.uninstallList[1].internalVersion, "20.1.1");
    // A root that is not an object and an empty text both fail. A failing call also clears the
    // switch list, so entries of an earlier read do not remain.
    EXPECT_FALSE(ReadSwitchableDrivers("[1,2]", "x", lists));
    EXPECT_FALSE(ReadSwitchableDrivers("", "x", lists));
    EXPECT_TRUE(lists.switchList.isEmpty());
}

// Update writes WHQL for the recommended build and BETA for the optional one, with the update flag
// as the digit after it: 1 gives /WHQL1, 0 gives /BETA0. In the other modes the digit 1 stands for
// ValtorPro and 0 for Valtor. An installed build to remove changes the command only in the rows
// where Valtor is the source: its driver and internal versions then come before the new one. The
// Pro row with such a build ignores it.
TEST(InstallerCommandLine, FourModes) {
    const DriverBuild recommended{"Recommended", "18.2", "18.2.1", {}, "https://h/p.exe", {}};
    const DriverBuild optional{"Optional", "18.3b", "18.3.1", {}, {}, {}};
    const DriverBuild pro{"ValtorPro", "20.Q1", "20.1.1", {}, {}, "31.0.2"};
    const DriverBuild gaming{"Valtor", "20.2", "20.2.1", {}, {}, "31.0.1"};
    const DriverBuild installedGaming{"Valtor", "19.1", "19.1.1", {}, {}, "30.0.9"};
    struct Case {
        InstallMode mode;
        const DriverBuild* source;
        int updateFlag;
        const DriverBuild* uninstall;
        const char* parameters;
    } cases[] = {
        {InstallMode::Update, &recommended, 1, nullptr, " /WHQL1 /UPDATECHKFRMQK"},
        {InstallMode::Update, &optional, 0, nullptr, " /BETA0 /UPDATECHKFRMQK"},
        {InstallMode::Switch, &pro, 0, nullptr, "/SWITCHDRV 1 31.0.2 20.1.1"},
        {InstallMode::Switch, &gaming, 0, nullptr, "/SWITCHDRV 0 31.0.1 20.2.1"},
        {InstallMode::SwitchAndInstall, &pro, 0, &installedGaming, "/SWITCHINSTDRV 1 20.1.1"},
        {InstallMode::SwitchAndInstall, &gaming, 0, nullptr, "/SWITCHINSTDRV 0 20.2.1"},
        {InstallMode::SwitchAndInstall, &gaming, 0, &installedGaming,
         "/HRQUPGRADERUNINSTALLDRV 30.0.9 19.1.1 0 20.2.1 /SWITCHINSTDRV"},
        {InstallMode::Install, &pro, 0, nullptr, "/HRQINSTALLQK 1 20.1.1"},
        {InstallMode::Install, &gaming, 0, &installedGaming,
         "/HRQUPGRADERUNINSTALLDRV 30.0.9 19.1.1 0 20.2.1 /HRQINSTALLQK"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstallerParameters(c.mode, *c.source, c.updateFlag, c.uninstall), c.parameters);
    // The text is cut at 259 characters. "/HRQINSTALLQK 0 " takes 16 of them, so 243 of the 300
    // digits remain.
    const DriverBuild longVersion{"Valtor", {}, QString(300, '9'), {}, {}, {}};
    EXPECT_EQ(InstallerParameters(InstallMode::Install, longVersion, 0, nullptr).size(), 259);
    EXPECT_EQ(InstallManagerParameters(true, true), " /UPDATEDWNLDFRMQK");
    EXPECT_EQ(InstallManagerParameters(false, false), " /UPDATECHKFRMQK /BETA");
}

// The name is what follows the last slash, and it is kept only if it cannot point out of its
// folder. A backslash, a colon or two dots in a row give an empty name, even in the
// harmless-looking a..b.exe. A caller must take an empty result as having no file name.
TEST(InstallerCommandLine, SetupNamesStayPlainFileNames) {
    struct Case {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://h/drivers/valtor-20.2-win10.exe", "valtor-20.2-win10.exe"},
        {"https://h/drivers/", ""},
        {"https://h/drivers/..", ""},
        {"https://h/drivers/a..b.exe", ""},
        {"https://h/drivers/..\\..\\evil.exe", ""},
        {"https://h/x/C:evil.exe", ""},
        {"plain.exe", "plain.exe"},
    };
    for (const Case& c : cases) EXPECT_EQ(SetupFileName(QString::fromLatin1(c.url)), c.name) << c.url;
    // Only the last dot starts the extension, so the dot in 20.2 stays.
    EXPECT_EQ(SetupBaseName("valtor-20.2-win10.exe"), "valtor-20.2-win10");
    // Converts the expected paths, so that the comparisons hold with either path separator.
    const auto native = [](const char* path) { return QDir::toNativeSeparators(QString::fromLatin1(path)); };
    // The folder goes two levels above the system folder, to the root that holds Windows. The next
    // case shows that a trailing slash there is not counted as a level.
    EXPECT_EQ(ExtractionFolder("C:\\Windows\\System32", "pkg").toStdString(), native("C:/Qvx/pkg").toStdString());
    EXPECT_EQ(ExtractionFolder("/m/root/Windows/System32/", "pkg").toStdString(),
              native("/m/root/Qvx/pkg").toStdString());
    EXPECT_EQ(ExtractedInstallerPath("C:/Qvx/pkg", true), native("C:/Qvx/pkg/Bin64/ValtorInstaller.exe"));
    EXPECT_EQ(ExtractedInstallerPath("C:/Qvx/pkg", false), native("C:/Qvx/pkg/Bin/ValtorInstaller.exe"));
    // As in NSIS installers, /D= has to come last and takes the rest of the line without quotes,
    // while the package's path is quoted.
    EXPECT_EQ(SelfExtractorCommandLine("D:\\Downloads\\pkg.exe", "C:\\Qvx\\pkg"),
              "\"D:\\Downloads\\pkg.exe\" /S /NCRC /D=C:\\Qvx\\pkg");
}

} // namespace

namespace {

// The first child of SoftwareUpdate decides. A Detection with just one attribute needs Status to
// be exactly "True", and "true" is refused; another element, or a Detection with two attributes,
// is accepted. White space before the child is skipped, other text refuses the reply. The document
// must also be well-formed to its end: a missing end tag or a second root refuses it even after a
// good Detection.
TEST(InstallManagerReply, AcceptedOnlyWhenWellFormedAndDetected) {
    struct Case {
        const char* xml;
        bool accepted;
    } cases[] = {
        {R"(<SoftwareUpdate><Detection Status="True"/></SoftwareUpdate>)", true},
        {R"(<SoftwareUpdate>
              <Detection Status="True"/><Package name="x"/></SoftwareUpdate>)",
         true},
        {R"(<SoftwareUpdate><Detection Status="False"/></SoftwareUpdate>)", false},
        {R"(<SoftwareUpdate><Detection Status="true"/></SoftwareUpdate>)", false},
        // Not exactly one attribute: the other-element rule applies.
        {R"(<SoftwareUpdate><Detection Status="False" Code="7"/></SoftwareUpdate>)", true},
        {R"(<SoftwareUpdate><Package/></SoftwareUpdate>)", true},
        {R"(<SoftwareUpdate/>)", false},
        {R"(<SoftwareUpdate>text<Detection Status="True"/></SoftwareUpdate>)", false},
        {R"(<Other><Detection Status="True"/></Other>)", false},
        {R"(<SoftwareUpdate><Detection Status="True"/>)", false},
        {R"(<SoftwareUpdate><Detection Status="True"/></SoftwareUpdate><extra/>)", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Runtime::IsInstallManagerReplyAccepted(QString::fromUtf8(c.xml)), c.accepted) << c.xml;
}

TEST(InstallManagerReply, TextIsReadWithinTheRecord) {
    const char16_t text[] = u"<a/>\0tail";
    // The record covers all 10 units, 20 bytes, including "tail", yet the text must end at the
    // first NUL.
    COPYDATASTRUCT record{0x8127, sizeof text, const_cast<char16_t*>(text)};
    EXPECT_EQ(Runtime::InstallManagerReplyText(&record), "<a/>");
    // No NUL inside the record: the text stops at its last whole unit.
    const char16_t unterminated[] = {u'<', u'b', u'/', u'>', u'X'};
    // 4 * 2 + 1 = 9 bytes: four whole units and half of the X, which is dropped.
    record = {0x8127, 4 * sizeof(char16_t) + 1, const_cast<char16_t*>(unterminated)};
    EXPECT_EQ(Runtime::InstallManagerReplyText(&record), "<b/>");
    // A single byte holds no whole unit, so the text is empty, as it is for a null record.
    record = {0x8127, 1, const_cast<char16_t*>(unterminated)};
    EXPECT_EQ(Runtime::InstallManagerReplyText(&record), "");
    EXPECT_EQ(Runtime::InstallManagerReplyText(nullptr), "");
}

} // namespace
