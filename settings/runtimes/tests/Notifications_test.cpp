// The notifications runtime over the real registry and the Windows layer's
// toasts: copy-data records from other programs, storage with read state and
// expiry, the restore at Preload, and the latest notification's action.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <windows.h>

#include "Notifications.h"
#include "RegistryUtils.h"
#include "machine/MachineRoot.h"

namespace {

const WCHAR kStore[] = u"SOFTWARE\\Qvx\\Qk\\Notification";

std::vector<nlohmann::json> Toasts() {
    std::vector<nlohmann::json> out;
    std::ifstream in(valtor::machine::Root() / "shell" / "toasts");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

std::map<std::u16string, std::u16string> Stored() {
    std::map<std::u16string, std::u16string> values;
    Utilities::ReadRegistryValues(HKEY_CURRENT_USER, kStore, &values);
    return values;
}

// A 0x404 record: the id, then the text's bytes as given (terminated only
// when the text holds its zero).
std::vector<char> OlmRecord(int32_t id, const std::string& bytes) {
    std::vector<char> data(sizeof id + bytes.size());
    std::memcpy(data.data(), &id, sizeof id);
    std::memcpy(data.data() + sizeof id, bytes.data(), bytes.size());
    return data;
}

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kStore);
        runtime_.SetOSTypeSource([] { return 4; });
        ASSERT_EQ(runtime_.Initialize(), 0);
    }
    void TearDown() override { runtime_.Destroy(); }

    void SendRecord(uint32_t kind, std::vector<char> data, DWORD size) {
        COPYDATASTRUCT record{kind, size, data.empty() ? nullptr : data.data()};
        EventArgs args{kind, 0, reinterpret_cast<intptr_t>(&record)};
        runtime_.OnEvent(&args);
    }
    void Send(uint32_t kind, const std::vector<char>& data) { SendRecord(kind, data, static_cast<DWORD>(data.size())); }

    Runtime::Notifications runtime_;
};

TEST_F(NotificationsTest, CopyDataBecomesAToastAStoredValueAndAListEntry) {
    const size_t toasts = Toasts().size();
    Send(0x404, OlmRecord(201, std::string("\0", 1)));
    const std::vector<nlohmann::json> shown = Toasts();
    ASSERT_EQ(shown.size(), toasts + 1);
    EXPECT_EQ(shown.back()["texts"], nlohmann::json::array({"Error", "Low disk space detected "}));
    EXPECT_EQ(shown.back()["aumid"], "QkEventWindowClass");
    ASSERT_EQ(Stored().count(u"201"), 1u);

    // Before Preload only the arrival time is kept; Preload lists it.
    EXPECT_TRUE(runtime_.GetNotifications().isEmpty());
    ASSERT_TRUE(runtime_.Preload());
    const QList<NotificationRecord> list = runtime_.GetNotifications();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].msgId, 201);
    EXPECT_FALSE(list[0].isRead);

    // The same id again leaves one entry and one stored value.
    Send(0x404, OlmRecord(201, std::string("\0", 1)));
    EXPECT_EQ(runtime_.GetNotifications().size(), 1);
    EXPECT_EQ(Stored().size(), 1u);

    ASSERT_TRUE(runtime_.MarkAsRead(201));
    EXPECT_TRUE(QString::fromStdU16String(Stored()[u"201"]).endsWith(QStringLiteral("_read")));
    EXPECT_FALSE(runtime_.MarkAsRead(201));
}

TEST_F(NotificationsTest, RecordsWithoutTerminatorOrTooShortChangeNothing) {
    ASSERT_TRUE(runtime_.Preload());
    const size_t toasts = Toasts().size();
    struct Case {
        const char* what;
        uint32_t kind;
        std::vector<char> data;
        DWORD size;
    };
    std::vector<char> olm = OlmRecord(201, "abc");
    std::vector<char> terminatedBeyond = OlmRecord(201, std::string("abc\0", 4));
    std::vector<char> dvr(4 + 4, 0);
    const int32_t id = 213;
    std::memcpy(dvr.data(), &id, 4);
    dvr[4] = 'a';
    dvr[6] = 'b';
    const Case cases[] = {
        {"no text terminator", 0x404, olm, static_cast<DWORD>(olm.size())},
        {"terminator past the byte count", 0x404, terminatedBeyond, 7},
        {"shorter than the id", 0x404, olm, 3},
        {"no data", 0x404, {}, 0},
        {"wide text without terminator", 0x405, dvr, static_cast<DWORD>(dvr.size())},
        {"half a wide character", 0x405, dvr, 5},
    };
    for (const Case& c : cases) {
        SendRecord(c.kind, c.data, c.size);
        EXPECT_TRUE(runtime_.GetNotifications().isEmpty()) << c.what;
        EXPECT_TRUE(Stored().empty()) << c.what;
        EXPECT_EQ(Toasts().size(), toasts) << c.what;
    }
}

TEST_F(NotificationsTest, ParameterTextIsCutAtItsBuffer) {
    ASSERT_TRUE(runtime_.Preload());
    for (size_t length : {510u, 511u, 512u, 900u}) {
        Send(0x404, OlmRecord(101, std::string(length, 'g') + std::string("\0", 1)));
        const QString text = runtime_.GetMessageText(101);
        const QString kept = QString(static_cast<int>(std::min<size_t>(length, 511)), QLatin1Char('g'));
        EXPECT_TRUE(text.contains(QStringLiteral("The application %1 uses").arg(kept))) << length;
        EXPECT_FALSE(text.contains(kept + QLatin1Char('g'))) << length;
    }
    // The pieces between ";" are the parameters: two make 101 unknown.
    Send(0x404, OlmRecord(101, std::string("a;;b\0", 5)));
    EXPECT_FALSE(runtime_.IsKnownMessage(101));
}

TEST_F(NotificationsTest, RecorderTextComesWithItsMessage) {
    ASSERT_TRUE(runtime_.Preload());
    std::u16string text = u"clip.mp4";
    std::vector<char> data(4 + (text.size() + 1) * 2, 0);
    const int32_t id = 213;
    std::memcpy(data.data(), &id, 4);
    std::memcpy(data.data() + 4, text.data(), text.size() * 2);
    Send(0x405, data);
    NotificationRecord r;
    ASSERT_TRUE(runtime_.FindLatest(213, &r));
    EXPECT_EQ(r.message, QStringLiteral("clip.mp4 File saved "));
}

TEST_F(NotificationsTest, PreloadRestoresReadStateSkipsMalformedAndForgetsExpired) {
    const QDateTime now = QDateTime::currentDateTime();
    const std::u16string fresh = now.addSecs(-60).toString(Qt::TextDate).toStdU16String();
    const std::u16string old = now.addSecs(-11 * 3600).toString(Qt::TextDate).toStdU16String();
    Utilities::WriteRegistryString(kStore, u"203", (fresh + u"_read").c_str());
    Utilities::WriteRegistryString(kStore, u"204", fresh.c_str());
    Utilities::WriteRegistryString(kStore, u"205", old.c_str()); // past the 10 hours
    Utilities::WriteRegistryString(kStore, u"206", (fresh + u"_read_again").c_str());
    Utilities::WriteRegistryString(kStore, u"207", u"not a time");
    Utilities::WriteRegistryString(kStore, u"x", fresh.c_str());
    ASSERT_TRUE(runtime_.Preload());
    const QList<NotificationRecord> list = runtime_.GetNotifications();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].msgId, 203);
    EXPECT_TRUE(list[0].isRead);
    EXPECT_EQ(list[1].msgId, 204);
    EXPECT_FALSE(list[1].isRead);
    EXPECT_EQ(Stored().count(u"205"), 0u);

    NotificationRecord latest;
    ASSERT_TRUE(runtime_.GetLatestToastNotification(&latest, true));
    EXPECT_EQ(latest.msgId, 204);
    EXPECT_TRUE(runtime_.GetNotifications()[1].isRead);
    runtime_.DeleteAllNotifications();
    EXPECT_TRUE(runtime_.GetNotifications().isEmpty());
    EXPECT_EQ(Stored().count(u"204"), 0u);
}

TEST_F(NotificationsTest, HiddenToastsAreStillStoredAndListed) {
    runtime_.SetToastEnabled(false);
    ASSERT_TRUE(runtime_.Preload());
    const size_t toasts = Toasts().size();
    Send(0x404, OlmRecord(202, std::string("\0", 1)));
    EXPECT_EQ(Toasts().size(), toasts);
    EXPECT_EQ(Stored().count(u"202"), 1u);
    EXPECT_EQ(runtime_.GetNotifications().size(), 1);
    EXPECT_FALSE(runtime_.IsToastEnabled(true));
    runtime_.SetToastEnabled(true);
    EXPECT_TRUE(runtime_.IsToastEnabled(true));

    // Messages outside the toast set are listed but neither toasted nor stored.
    EventArgs owb{0x8486, 0, 71};
    runtime_.OnEvent(&owb);
    EXPECT_EQ(Toasts().size(), toasts);
    EXPECT_EQ(Stored().count(u"71"), 0u);
    EXPECT_EQ(runtime_.GetNotifications().size(), 2);
}

TEST_F(NotificationsTest, SystemsWithoutToastsShowABalloon) {
    QStringList balloons;
    runtime_.SetOSTypeSource([] { return 1; });
    runtime_.SetBalloon([&](const QString& title, const QString& text) { balloons << title << text; });
    const size_t toasts = Toasts().size();
    Send(0x404, OlmRecord(203, std::string("\0", 1)));
    EXPECT_EQ(Toasts().size(), toasts);
    EXPECT_EQ(balloons, (QStringList{QStringLiteral("Error"), QStringLiteral("No network detected ")}));
}

} // namespace
