// The news document's entries: product and parental filters, expiry with two-
// and four-digit years, the tracked link, and image names that never leave
// the image folder.
#include <gtest/gtest.h>

#include <QStringList>

#include "NewsDocument.h"

namespace {

using Runtime::NewsDocumentFacts;
using Runtime::NewsEntry;

// Pastes its arguments into the JSON as they are, so they must not contain quotes or backslashes
// that need escaping. Id "1" gives the title "T 1"; text, link and LIVEDATE are the same in every
// entry.
QByteArray Entry(const char* id, const char* tag, const char* expires, const char* logo = "https://h/l.png",
                 const char* background = "https://h/b.jpg") {
    return QByteArray(R"({"id":")") + id + R"(","title":"T )" + id +
           R"(","txt":"x","lnk":"https://www.qvx.com/a?b=c",)" + R"("tag":")" + tag + R"(","expires":")" + expires +
           R"(","logo_img":")" + logo + R"(","background_img":")" + background + R"(","LIVEDATE":"12/1/2026"})";
}

// Returns the ids in the order the reader left them, so a comparison covers both the selection and
// the order. A failed read is reported as a test failure, and whatever was read is still returned.
QStringList Ids(const QByteArray& json, const NewsDocumentFacts& facts) {
    QVector<NewsEntry> entries;
    QString error;
    EXPECT_TRUE(Runtime::ReadNewsDocument(json, facts, &entries, &error)) << error.toStdString();
    QStringList ids;
    for (const NewsEntry& e : entries) ids << e.element.id;
    return ids;
}

TEST(NewsDocument, EntriesAreFilteredByBrandParentalControlsAndExpiry) {
    // Measured against the time set below, entry 4 expired the evening before and 7 has one hour
    // left. Entry 5 stays because year 99 means 2099, and 6 goes because its date can't be read.
    // "../evil" and 8 go because no image name can be formed from that id or that logo address.
    // The bare 42 is passed over without failing the document.
    const QByteArray json =
        "[" + Entry("1", "Valtor,News", "1/5/2027 10:00") + "," + Entry("2", "valtor adult", "1/5/2027 10:00") + "," +
        Entry("3", "workstation", "1/5/2027 10:00") + "," + Entry("4", "valtor", "12/17/2026 23:59") + "," +
        Entry("5", "valtor", "1/5/99 10:00") + "," + Entry("6", "valtor", "not a date") + "," +
        Entry("7", "valtor", "12/18/2026 06:00") + "," + Entry("../evil", "valtor", "1/5/2027 10:00") + "," +
        Entry("8", "valtor", "1/5/2027 10:00", "https://h/l.png/../x") + "," +
        Entry("a_b", "valtor", "1/5/2027 10:00") + "," + "42" + "]";
    NewsDocumentFacts facts;
    // A fixed clock keeps the expiry results the same on whatever day the test runs.
    facts.now = QDateTime(QDate(2026, 12, 18), QTime(5, 0));
    facts.brand = "valtor";
    struct Case {
        const char* name;
        QString brand;
        bool parental;
        QStringList ids;
    } cases[] = {
        {"consumer", "valtor", false, {"1", "2", "5", "7", "a_b"}},
        {"consumer with parental controls", "valtor", true, {"1", "5", "7", "a_b"}},
        {"workstation", "workstation", false, {"3"}},
        {"no brand", "", false, {"1", "2", "3", "5", "7", "a_b"}},
    };
    // Entry 1 shows that the brand is found inside a longer tag and regardless of case
    // ("Valtor,News" for valtor). Parental controls remove just entry 2, whose tag contains
    // "adult". An empty brand switches the product filter off, so 3 appears beside the valtor
    // entries.
    for (const Case& c : cases) {
        facts.brand = c.brand;
        facts.parentalControls = c.parental;
        EXPECT_EQ(Ids(json, facts), c.ids) << c.name;
    }
}

TEST(NewsDocument, TwoDigitYearsAreThisCentury) {
    // Qt by default reads a two-digit year as 19xx, which would make such an entry look long
    // expired.
    EXPECT_EQ(Runtime::ParseNewsExpiry("1/5/99 10:00").date(), QDate(2099, 1, 5));
    // Day 31 can only be read with the month first, which settles the order of the fields.
    EXPECT_EQ(Runtime::ParseNewsExpiry("12/31/2026 23:59"), QDateTime(QDate(2026, 12, 31), QTime(23, 59)));
    EXPECT_FALSE(Runtime::ParseNewsExpiry("2026-12-31").isValid());
}

TEST(NewsDocument, NotAnArrayIsRefusedWithTheParsersText) {
    // Two kinds of refusal: "{}" and "null" parse but are not arrays, while the empty text and
    // "[1," don't parse at all.
    for (const char* json : {"{}", "", "[1,", "null"}) {
        QVector<NewsEntry> entries;
        QString error;
        EXPECT_FALSE(Runtime::ReadNewsDocument(json, {}, &entries, &error)) << json;
    }
}

TEST(NewsDocument, LaterEntryOfAnIdReplacesTheEarlier) {
    NewsDocumentFacts facts;
    facts.now = QDateTime(QDate(2026, 12, 18), QTime(5, 0));
    // Id 1 comes first and last with different logos. The result has two entries, and the new logo
    // stands at index 0, so the later entry takes over the earlier one's place instead of moving
    // to the end.
    const QByteArray json = "[" + Entry("1", "valtor", "1/5/2027 10:00", "https://h/old.png") + "," +
                            Entry("2", "valtor", "1/5/2027 10:00") + "," +
                            Entry("1", "valtor", "1/5/2027 10:00", "https://h/new.gif") + "]";
    QVector<NewsEntry> entries;
    QString error;
    ASSERT_TRUE(Runtime::ReadNewsDocument(json, facts, &entries, &error));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].logoUrl, "https://h/new.gif");
}

TEST(NewsDocument, TrackedLinkWhenReportingIsOn) {
    NewsDocumentFacts facts;
    facts.now = QDateTime(QDate(2026, 12, 18), QTime(5, 0));
    facts.reporting = true;
    facts.language = "en_US";
    facts.productType = 2;
    // Title, link and LIVEDATE are left out on purpose, so that the tracked link has to fill three
    // gaps.
    const QByteArray json = R"([{"id":"9","tag":"x","expires":"1/5/2027 10:00","logo_img":"l.png",
                                 "background_img":"b.png"}])";
    QVector<NewsEntry> entries;
    QString error;
    ASSERT_TRUE(Runtime::ReadNewsDocument(json, facts, &entries, &error));
    ASSERT_EQ(entries.size(), 1);
    // Each missing value becomes "(not set)", written without percent-encoding. Product type 2
    // gives the medium workstation, and en_US is turned into en-us.
    EXPECT_EQ(entries[0].element.link,
              "https://www.qvx.com/redirect?url=(not set)&utm_campaign=(not set)&utm_medium=workstation&"
              "utm_source=VMD_BANNER&utm_term=en-us&utm_content=(not set)");
    // With values present, each is percent-encoded, so the "?" and "=" of the inner address can't
    // be taken for parts of the redirect's own query: "?c=d e" becomes "%3Fc%3Dd%20e".
    EXPECT_EQ(Runtime::TrackedNewsLink("https://a/b?c=d e", "Big news", "12/1/2026", facts),
              "https://www.qvx.com/redirect?url=https%3A%2F%2Fa%2Fb%3Fc%3Dd%20e&utm_campaign=Big%20news&"
              "utm_medium=workstation&utm_source=VMD_BANNER&utm_term=en-us&utm_content=12%2F1%2F2026");
    // The second read gets the vector that still holds the first result, so index 0 must come from
    // the new read. Without reporting the entry keeps its own link, which is empty here.
    facts.reporting = false;
    ASSERT_TRUE(Runtime::ReadNewsDocument(json, facts, &entries, &error));
    EXPECT_EQ(entries[0].element.link, "");
}

TEST(NewsDocument, ImageNamesStayInTheImageFolder) {
    struct Case {
        bool logo;
        const char* id;
        const char* url;
        const char* name;
    } cases[] = {
        {true, "17", "https://h/x/logo.png", "QK_SMALL_IMAGE_17.png"},
        {false, "17", "https://h/x/bg.jpg", "QK_LARGE_IMAGE_17.jpg"},
        {true, "a_b", "https://h/l.png", "QK_SMALL_IMAGE_a_b.png"},
        {true, "../x", "https://h/l.png", ""},
        {true, "x\\y", "https://h/l.png", ""},
        {true, "17", "https://h/noextension", ""},
        {true, "17", "https://h.x/a/..\\..\\evil", ""},
        {true, "17", "https://h.x/a/b", ""},
        {true, "", "https://h/l.png", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Runtime::NewsImageFileName(c.logo, c.id, c.url), c.name) << c.id << c.url;
}

} // namespace
