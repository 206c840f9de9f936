// The message table: which ids are listed and toasted, their categories,
// pages and texts, and how parameters choose a text.
#include <gtest/gtest.h>

#include "NotificationMessages.h"

namespace {

using namespace Runtime;
using namespace Runtime::NotificationMessages;

MessageInputs With(QByteArrayList parameters) {
    MessageInputs in;
    in.parameters = std::move(parameters);
    return in;
}

TEST(NotificationMessages, SetsCategoriesAndPages) {
    struct Case {
        int id;
        bool listed;
        bool toast;
        const char* category;
        int appId;
    };
    const Case cases[] = {
        {28, false, false, "General", 0},  {29, true, true, "Error", 0},      {35, true, false, "Warning", 0},
        {60, true, false, "General", 0},   {71, true, false, "Error", 0},     {102, true, false, "Warning", 0},
        {105, true, true, "General", 47},  {106, true, true, "General", 47},  {107, false, false, "General", 0},
        {111, false, false, "General", 0}, {200, false, false, "General", 0}, {201, true, true, "Error", 0},
        {202, true, true, "Warning", 0},   {214, true, true, "General", 52},  {216, true, true, "General", 0},
        {217, false, false, "General", 0}, {502, true, true, "Warning", 13},  {504, true, false, "General", 0},
        {505, true, true, "General", 0},   {506, false, false, "General", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsListed(c.id), c.listed) << c.id;
        EXPECT_EQ(IsInToastSet(c.id), c.toast) << c.id;
        EXPECT_EQ(GetCategory(c.id), QString::fromLatin1(c.category)) << c.id;
        EXPECT_EQ(GetAppId(c.id), c.appId) << c.id;
    }
}

TEST(NotificationMessages, ParametersChooseTheText) {
    struct Case {
        int id;
        QByteArrayList parameters;
        const char* startsWith; // null: empty text, the id is not known
    };
    const Case cases[] = {
        {100, {}, nullptr},
        {100, {"0"}, "Qvx Tandemrix cannot be enabled"},
        {100, {"1"}, "Qvx Valtor Ambrel cannot be enabled"},
        {100, {"2"}, nullptr},
        {100, {"x"}, "Invalid OLM message from Zvv(Expected 0/1)"},
        {100, {"4294967296"}, "Invalid OLM message from Zvv(Expected 0/1)"},
        {101, {"game.exe"}, "The application game.exe uses 3D graphics"},
        {101, {"a", "b"}, nullptr},
        {101, {}, nullptr},
        {102, {"0"}, "You have disabled a display"},
        {216, {"1"}, "You have successfully installed"},
        {216, {"2"}, "Failed to install"},
        {216, {"x"}, nullptr},
        {505, {"3"}, "AutoOC requires a system reboot to disable."},
        {505, {"4"}, nullptr},
        {201, {}, "Low disk space detected "},
        {107, {}, nullptr},
    };
    for (const Case& c : cases) {
        const MessageInputs in = With(c.parameters);
        const QString text = GetMessageText(c.id, in);
        if (!c.startsWith) {
            EXPECT_TRUE(text.isEmpty()) << c.id << " " << text.toStdString();
            EXPECT_FALSE(IsKnown(c.id, in)) << c.id;
        } else {
            EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.startsWith))) << c.id << " " << text.toStdString();
            EXPECT_TRUE(IsKnown(c.id, in)) << c.id;
        }
    }
}

TEST(NotificationMessages, ProductAndRecorderTexts) {
    MessageInputs in;
    in.recorderText = QStringLiteral("clip.mp4");
    EXPECT_EQ(GetMessageText(213, in), QStringLiteral("clip.mp4 File saved "));
    EXPECT_TRUE(GetMessageText(105, in).startsWith(QStringLiteral("Valtor Settings has detected")));
    in.workstation = true;
    EXPECT_TRUE(GetMessageText(105, in).startsWith(QStringLiteral("Valtor Pro and Qvx Halvorn Settings has")));
    EXPECT_TRUE(GetMessageText(214, in).endsWith(QStringLiteral("can be enabled in Valtor Pro Settings.")));
    EXPECT_EQ(GetMessageText(209, in), QStringLiteral("webcam disconnected  "));
    in.hasGpu = false;
    EXPECT_TRUE(GetMessageText(59, in).isEmpty());
    in.hasGpu = true;
    in.adapterName = QStringLiteral("Valtor RX");
    in.adapterBus = 3;
    EXPECT_EQ(GetMessageText(59, in), QStringLiteral("A new error has been detected for <Valtor RX 3>."));
}

} // namespace
