// The recording settings' choice lists and names, and the encoder limits
// read from the host's capability values.
#include <gtest/gtest.h>

#include <windows.h>

#include "DvrEncoderLimits.h"
#include "DvrOptionTables.h"
#include "DvrValueModel.h"
#include "RegistryUtils.h"
#include "TestApp.h"

namespace {

using UI_Dvr::DvrValueModel;

// Relative to the current user's key, where the test below deletes the whole tree before each row.
constexpr const char16_t* kDvrKey = u"SOFTWARE\\Qvx\\DVR";

// The index must exist and the row must be a DvrValueModel; for another type the cast gives null,
// which Row would dereference.
const DvrValueModel* At(const QList<QObject*>& list, int i) { return qobject_cast<const DvrValueModel*>(list.at(i)); }

// Joins number, text value and label for comparison. The last two go into one arg call, which
// fills both places at once, so a percent sign inside them, as in "100%", is not taken for a
// placeholder.
QString Row(const QList<QObject*>& list, int i) {
    const DvrValueModel* v = At(list, i);
    return QStringLiteral("%1/%2/%3").arg(v->ivalue()).arg(v->svalue(), v->label());
}

// Checks length, first row and last row of each list. The length fixes the step between them: 81
// rows from 0 to 1200 are 15 seconds apart, and 11 rows from 0 to 100 are 10 apart.
TEST(DvrOptionTables, ListsByPageAndId) {
    TestApp();
    QObject page;
    UI_Dvr::DvrOptionFacts facts;
    // Sets the length of list 22 on page 0: values 0 to 100 make 101 rows.
    facts.micVolumeMax = 100;
    const struct {
        int page, id;
        int size;
        const char* first;
        const char* last;
    } cases[] = {
        {0, 22, 101, "0/0/0%", "100/100/100%"},
        {0, 24, 11, "0/0/0%", "100/100/100%"},
        {1, 1, 4, "0/Low/Low", "3/Custom/Custom"},
        {1, 2, 8, "32/32/32 kbps", "320/320/320 kbps"},
        {1, 4, 81, "0/0/", "1200/1200/20 Minutes"},
        {1, 5, 7, "1/360/360", "0/InGame/In-Game"},
        {1, 6, 2, "30/30/30", "60/60/60"},
        {1, 7, 1, "0/AVC/AVC", "0/AVC/AVC"},
        {2, 1, 5, "0/Low/Low", "4/Custom/Custom"},
        {2, 17, 5, "1/360/360", "5/1440/1440"},
        {2, 18, 2, "30/30/30", "60/60/60"},
        {2, 19, 1, "0/AVC/AVC", "0/AVC/AVC"},
        {2, 22, 6, "32/32/32 kbps", "192/192/192 kbps"},
        {2, 15, 0, "", ""},
        {0, 1, 0, "", ""},
        {3, 1, 0, "", ""},
        {0, 101, 0, "", ""},
    };
    for (const auto& c : cases) {
        const QList<QObject*> list = UI_Dvr::GetOptionValues(&page, c.page, c.id, facts);
        // Stops the test on a wrong length, since the checks below index the list by the expected
        // one.
        ASSERT_EQ(list.size(), c.size) << c.page << "," << c.id;
        if (!c.size) continue;
        EXPECT_EQ(Row(list, 0), QLatin1String(c.first)) << c.page << "," << c.id;
        EXPECT_EQ(Row(list, c.size - 1), QLatin1String(c.last)) << c.page << "," << c.id;
        // The page owns the options, so they are freed with it and the test deletes none.
        for (QObject* option : list) EXPECT_EQ(option->parent(), &page);
    }
    // The text value and the label can differ: this row carries "SuperHigh" and shows "Ultra".
    EXPECT_EQ(Row(UI_Dvr::GetOptionValues(&page, 2, 1, facts), 3), QStringLiteral("3/SuperHigh/Ultra"));
    // Row 4 at 15 seconds a step is 60 seconds, labelled as one minute.
    EXPECT_EQ(Row(UI_Dvr::GetOptionValues(&page, 1, 4, facts), 4), QStringLiteral("60/60/1 Minute"));

    facts.workstation = true;
    facts.hevcAvailable = true;
    facts.micVolumeMax = 2000000000;
    // A workstation changes the label alone; the number and the text "InGame" stay as they were.
    EXPECT_EQ(Row(UI_Dvr::GetOptionValues(&page, 1, 5, facts), 6), QStringLiteral("0/InGame/In-Application"));
    EXPECT_EQ(Row(UI_Dvr::GetOptionValues(&page, 1, 7, facts), 1), QStringLiteral("1/HEVC/HEVC"));
    // HEVC adds a second row for recording (page 1, id 7), while the streaming list (page 2, id
    // 19) keeps its single AVC row.
    EXPECT_EQ(UI_Dvr::GetOptionValues(&page, 2, 19, facts).size(), 1);
    // A wild maximum from the registry is held to a list a page can show.
    EXPECT_EQ(UI_Dvr::GetOptionValues(&page, 0, 22, facts).size(), 1001);
}

TEST(DvrOptionTables, DurationLabelsAndNames) {
    TestApp();
    const struct {
        int seconds;
        const char* label;
    } durations[] = {{0, ""},
                     {45, "45 Seconds"},
                     {60, "1 Minute"},
                     {75, "1 Minute 15 Seconds"},
                     {135, "2 Minutes 15 Seconds"},
                     {1200, "20 Minutes"}};
    // Parts that are zero are left out and one is singular: 75 is 60 + 15, so "1 Minute 15
    // Seconds", while 1200 has no seconds part and 0 gives no text at all.
    for (const auto& d : durations) EXPECT_EQ(UI_Dvr::DurationLabel(d.seconds), QLatin1String(d.label));
    EXPECT_EQ(UI_Dvr::GetSettingName(0, 17), QStringLiteral("Video Capture Device"));
    EXPECT_EQ(UI_Dvr::GetSettingName(1, 7), QStringLiteral("Encoding Type"));
    EXPECT_EQ(UI_Dvr::GetSettingName(2, 16), QStringLiteral("Mixer Ingest Server"));
    // An id without a name on that page gives an empty text.
    EXPECT_EQ(UI_Dvr::GetSettingName(2, 2), QString());
}

// The rows are sorted by name, but each number is the server's position in the list passed in, so
// a choice still points at the right address after sorting.
TEST(DvrOptionTables, IngestServersListedByNameKeepTheirAddressOrder) {
    TestApp();
    QObject page;
    const QList<QObject*> list =
        UI_Dvr::IngestServerOptions(&page, {{QStringLiteral("a.example"), QStringLiteral("Zurich")},
                                            {QStringLiteral("b.example"), QStringLiteral("Amsterdam")},
                                            {QStringLiteral("c.example"), QStringLiteral("amsterdam")}});
    ASSERT_EQ(list.size(), 3);
    // Amsterdam was second in the input, so it comes first here with the number 1.
    EXPECT_EQ(Row(list, 0), QStringLiteral("1/b.example/Amsterdam"));
    EXPECT_EQ(Row(list, 1), QStringLiteral("0/a.example/Zurich"));
    // The sort is case-sensitive: capital Z comes before small a, which puts "amsterdam" last.
    EXPECT_EQ(Row(list, 2), QStringLiteral("2/c.example/amsterdam"));
}

TEST(DvrEncoderLimits, CapabilityValuesGiveTheLimits) {
    // A null text means the registry value is not written. An entry reads id, supported, width,
    // height, bit rate, macroblock rate. The semicolon at the end leaves one more, empty entry, so
    // two written entries count as 3. Without a supported entry the limits are 3840 x 2160 and two
    // zeros.
    const struct {
        const char* name;
        const char16_t* avc;
        const char16_t* hevc;
        const char16_t* encoder;
        DWORD ignore;
        size_t avcEntries;
        bool hevcAvailable;
        int width, height, bitrate, blocks;
        bool ignoreBlocks;
    } cases[] = {
        {"none", nullptr, nullptr, nullptr, 0, 0, false, 3840, 2160, 0, 0, false},
        {"supported then unsupported", u"0,1,4096,2160,100000000,972000;1,0,1920,1080,5,5;", nullptr, nullptr, 1, 3,
         false, 4096, 2160, 100000000, 972000, true},
        {"hevc offered, avc chosen", u"0,1,1920,1088,50,60;", u"0,1,8192,4320,70,80;", u"AVC", 0, 2, true, 1920, 1088,
         50, 60, false},
        {"hevc chosen", u"0,1,1920,1088,50,60;", u"0,1,8192,4320,70,80;", u"HEVC", 0, 2, true, 8192, 4320, 70, 80,
         false},
        {"hevc chosen, none supported", u"0,1,1920,1088,50,60;", u"0,0,8192,4320,70,80;", u"HEVC", 0, 2, false, 1920,
         1088, 50, 60, false},
        {"unparsable only", u"garbage;1,1,2;", nullptr, nullptr, 0, 3, false, 3840, 2160, 0, 0, false},
    };
    for (const auto& c : cases) {
        // Clears what the row before wrote; otherwise its HEVC or encoder value would still count
        // in a row that leaves it out.
        RegDeleteTreeW(HKEY_CURRENT_USER, kDvrKey);
        if (c.avc) Utilities::WriteRegistryString(kDvrKey, u"AVCCaps", c.avc);
        if (c.hevc) Utilities::WriteRegistryString(kDvrKey, u"HEVCCaps", c.hevc);
        if (c.encoder) Utilities::WriteRegistryString(kDvrKey, u"FileEncoderType", c.encoder);
        if (c.ignore) Utilities::WriteRegistryDword(kDvrKey, u"IgnoreMPBS", c.ignore);
        UI_Dvr::EncoderLimits limits;
        limits.Read();
        // Unsupported and unreadable entries are counted too; they just set no limits.
        EXPECT_EQ(limits.avc.size(), c.avcEntries) << c.name;
        // Depends on a supported HEVC entry, not on the chosen encoder: it is true with AVC
        // chosen, and false with HEVC chosen but unsupported.
        EXPECT_EQ(limits.hevcAvailable, c.hevcAvailable) << c.name;
        // The limits follow the chosen encoder if it has a supported entry. With HEVC chosen but
        // unsupported they fall back to the AVC entry, 1920 x 1088.
        EXPECT_EQ(limits.maxWidth, c.width) << c.name;
        EXPECT_EQ(limits.maxHeight, c.height) << c.name;
        EXPECT_EQ(limits.maxBitrate, c.bitrate) << c.name;
        EXPECT_EQ(limits.maxMacroblockRate, c.blocks) << c.name;
        EXPECT_EQ(limits.ignoreMacroblockRate, c.ignoreBlocks) << c.name;
    }
    // One entry and its closing semicolon give two results; the empty rest gets id -1 and counts
    // as unsupported.
    const auto entries = UI_Dvr::ParseEncoderCaps(QStringLiteral("7,1,1,2,3,4;"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 7);
    EXPECT_EQ(entries[1].id, -1);
    EXPECT_FALSE(entries[1].supported);
}

} // namespace
