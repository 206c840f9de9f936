// The recording settings models as pages see them: option models keep their
// identity across refreshes, choices are looked up by text and by number,
// plain properties signal only on a change, and the stored size texts.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include "DvrGlobalSettingsModel.h"
#include "DvrIntSettingModel.h"
#include "DvrRecordingSettingsModel.h"
#include "DvrStreamingSettingsModel.h"
#include "DvrStringSettingModel.h"
#include "DvrValueModel.h"
#include "TestApp.h"

namespace {

using UI_Dvr::DvrIntSettingModel;
using UI_Dvr::DvrValueModel;

// Every choice is created with the given parent, and its one text goes in for both string
// arguments, so a test using this helper cannot tell the two strings apart.
QList<QObject*> Choices(QObject* parent, std::initializer_list<std::pair<int, const char*>> values) {
    QList<QObject*> list;
    for (const auto& [number, text] : values)
        list.append(new DvrValueModel(parent, number, QString::fromLatin1(text), QString::fromLatin1(text)));
    return list;
}

// Objects handed to deleteLater go only when their DeferredDelete event is delivered. No event
// loop runs inside these tests, so this delivers those events by hand, for all receivers of the
// calling thread.
void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(DvrIntSettingModel, ConstructorsChooseByTextNumberOrPosition) {
    TestApp();
    QObject owner;
    // Builds a fresh set of choices on each call, so no two models share them. The number 60 sits
    // at positions 1 and 2 and the text "60" at 1 and 3, so a lookup by text ends at 3, one by
    // number at 2, and a first-match search would give 1 for both.
    const auto list = [&] { return Choices(&owner, {{30, "30"}, {60, "60"}, {60, "sixty"}, {90, "60"}}); };
    const struct {
        const char* name;
        int expected;
        // Construction is put off until the loop calls it, which lets one table cover three
        // constructors that differ in argument types and order.
        std::function<DvrIntSettingModel*()> make;
    } cases[] = {
        {"text, last of equals", 3,
         [&] { return new DvrIntSettingModel(&owner, 6, "FPS", list(), QStringLiteral("60"), true); }},
        {"text, none", 0, [&] { return new DvrIntSettingModel(&owner, 6, "FPS", list(), QStringLiteral("45"), true); }},
        {"text, case differs", 0,
         [&] { return new DvrIntSettingModel(&owner, 6, "FPS", list(), QStringLiteral("SIXTY"), true); }},
        {"number, last of equals", 2, [&] { return new DvrIntSettingModel(&owner, 6, "FPS", list(), 60, true); }},
        {"number, none", 0, [&] { return new DvrIntSettingModel(&owner, 6, "FPS", list(), 45, true); }},
        {"position, negative kept", -1, [&] { return new DvrIntSettingModel(&owner, 6, "FPS", -1, list(), false); }},
    };
    for (const auto& c : cases) {
        DvrIntSettingModel* model = c.make();
        EXPECT_EQ(model->currentIndex(), c.expected) << c.name;
    }
    // The model lives on the stack yet has a parent. It is declared after owner, so it is
    // destroyed first and leaves owner's child list before owner deletes its children.
    DvrIntSettingModel model(&owner, 6, "FPS", list(), QStringLiteral("45"), true);
    // A lookup reports a missing choice as -1, whereas the constructor given that same missing
    // text settles on position 0. That is why the current value below is 30.
    EXPECT_EQ(model.IndexOfString(QStringLiteral("45")), -1);
    EXPECT_EQ(model.IndexOfString(QStringLiteral("60")), 3);
    EXPECT_EQ(model.IndexOfValue(60), 2);
    EXPECT_EQ(model.IndexOfValue(7), -1);
    EXPECT_EQ(model.CurrentValue(), 30);
    EXPECT_EQ(model.CurrentString(), QStringLiteral("30"));
    // With no choices and position -1 there is nothing current, so callers have HasCurrent to ask
    // before they read the current value.
    DvrIntSettingModel empty(&owner, 6, "FPS", -1, {}, true);
    EXPECT_FALSE(empty.HasCurrent());
}

TEST(DvrIntSettingModel, ReplacingChoicesSignalsAlwaysAndDropsTheOldOnesLater) {
    TestApp();
    QObject owner;
    DvrIntSettingModel model(&owner, 1, "Profile", Choices(&owner, {{0, "Low"}, {1, "High"}}), 1, true);
    // A QPointer turns null when its object is destroyed, so the test can see when deletion
    // happens without touching freed memory.
    QPointer<QObject> old = model.availableValues().first();
    QPointer<QObject> kept = model.availableValues().last();
    QSignalSpy values(&model, &DvrIntSettingModel::availableValuesChanged);
    QSignalSpy index(&model, &DvrIntSettingModel::currentIndexChanged);
    QList<QObject*> fresh = Choices(&owner, {{0, "Low"}});
    // The kept choice goes in at position 1, where it already was. The current position therefore
    // still fits, and only the list signal is expected.
    fresh.append(kept.data());
    model.ReplaceAvailableValues(fresh);
    EXPECT_EQ(values.count(), 1);
    EXPECT_EQ(index.count(), 0);
    EXPECT_EQ(model.currentIndex(), 1);
    EXPECT_EQ(model.IndexOfString(QStringLiteral("High")), 1);
    // The dropped choice outlives the call and goes with the deferred deletes, so whoever still
    // holds the old list while the change is signalled does not meet a dead object.
    EXPECT_TRUE(old);
    RunDeferredDeletes();
    EXPECT_FALSE(old);
    // A choice that is in both lists is not deleted under the model.
    EXPECT_TRUE(kept);
    // Handing the model its own list is the extreme case of overlap: nothing may be deleted, yet
    // the list signal fires again and brings the count to 2.
    model.ReplaceAvailableValues(model.availableValues());
    RunDeferredDeletes();
    EXPECT_TRUE(kept);
    EXPECT_EQ(values.count(), 2);
}

TEST(DvrSettingsModels, AHeldOptionModelTakesTheFreshOnesValues) {
    TestApp();
    QObject page;
    UI_Dvr::DvrRecordingSettingsModel model(&page);
    QSignalSpy property(&model, &UI_Dvr::DvrRecordingSettingsModel::recordingFPSChanged);
    auto* first = new DvrIntSettingModel(&page, 6, "FPS", Choices(&page, {{30, "30"}, {60, "60"}}), 60, true);
    // Nothing is held yet, so the object itself is adopted and the property signals. Later calls
    // pour their values into this object instead.
    model.SetRecordingFPS(first);
    EXPECT_EQ(model.recordingFPS(), first);
    EXPECT_EQ(property.count(), 1);

    QSignalSpy values(first, &DvrIntSettingModel::availableValuesChanged);
    QSignalSpy index(first, &DvrIntSettingModel::currentIndexChanged);
    QSignalSpy visible(first, &DvrIntSettingModel::visibleChanged);
    QPointer<QObject> oldChoice = first->availableValues().first();
    // Equal in content to the held model but made of new objects, which separates a change of
    // identity from a change of value.
    QPointer<DvrIntSettingModel> same =
        new DvrIntSettingModel(&page, 6, "FPS", Choices(&page, {{30, "30"}, {60, "60"}}), 60, true);
    model.SetRecordingFPS(same);
    EXPECT_EQ(model.recordingFPS(), first);
    // The page's pointer has not changed, so the property stays silent. The list signal on the
    // held model still fires, because its choices are new objects even though they read the same.
    EXPECT_EQ(property.count(), 1);
    EXPECT_EQ(values.count(), 1);
    EXPECT_EQ(index.count(), 0);
    EXPECT_EQ(visible.count(), 0);
    RunDeferredDeletes();
    EXPECT_FALSE(oldChoice);
    // The setter disposes of the fresh model once its values are taken, so a caller must not go on
    // using the pointer it passed in.
    EXPECT_FALSE(same);
    ASSERT_EQ(first->availableValues().size(), 2);
    EXPECT_EQ(first->CurrentValue(), 60);

    // Position goes from 1 to 0 and the last argument, visibility, from true to false, so each of
    // the two signals fires exactly once.
    model.SetRecordingFPS(new DvrIntSettingModel(&page, 6, "FPS", 0, Choices(&page, {{30, "30"}}), false));
    EXPECT_EQ(index.count(), 1);
    EXPECT_EQ(visible.count(), 1);
    EXPECT_EQ(first->currentIndex(), 0);
    RunDeferredDeletes();
    // The moved choices live on with the model that holds them.
    ASSERT_EQ(first->availableValues().size(), 1);
    EXPECT_EQ(first->CurrentString(), QStringLiteral("30"));

    // An object of another type is not taken, and the held option model stays in place.
    QObject stranger;
    model.SetRecordingFPS(&stranger);
    EXPECT_EQ(model.recordingFPS(), first);
}

TEST(DvrSettingsModels, PropertyWritesSignalOnlyOnAChange) {
    TestApp();
    UI_Dvr::DvrGlobalSettingsModel global;
    UI_Dvr::DvrRecordingSettingsModel recording;
    UI_Dvr::DvrStreamingSettingsModel streaming;
    QObject hotkey;
    // From QML (the property system) and from C++ (the setters) alike.
    const struct {
        QObject* model;
        const char* property;
        // Must differ from the property's initial value, or the first write would not signal. The
        // camera, for one, starts out shown, so its case writes false.
        QVariant value;
        std::function<void()> setter;
    } cases[] = {
        {&streaming, "streamingService", QStringLiteral("twitch"),
         [&] { streaming.SetStreamingService(QStringLiteral("twitch")); }},
        {&global, "cameraShownOnScreen", false, [&] { global.SetCameraShownOnScreen(false); }},
        {&global, "chromaKeyCustom", QStringLiteral("FF00FF"),
         [&] { global.SetChromaKeyCustom(QStringLiteral("FF00FF")); }},
        {&global, "pushToTalkHotkey", QVariant::fromValue<QObject*>(&hotkey),
         [&] { global.SetPushToTalkHotkey(&hotkey); }},
        {&recording, "recordingBitrate", 25000, [&] { recording.SetRecordingBitrate(25000); }},
        {&streaming, "chatCustomHeight", 300, [&] { streaming.SetChatCustomHeight(300); }},
        {&streaming, "facebookDescription", QStringLiteral("live"),
         [&] { streaming.SetFacebookDescription(QStringLiteral("live")); }},
    };
    for (const auto& c : cases) {
        const QMetaObject* meta = c.model->metaObject();
        // A misspelt name gives index -1 and an invalid property, which the assertion catches
        // before the spy is built on it.
        const QMetaProperty property = meta->property(meta->indexOfProperty(c.property));
        ASSERT_TRUE(property.isValid()) << c.property;
        // Taking the notify signal from the meta-object lets one loop watch properties of three
        // different classes.
        QSignalSpy spy(c.model, property.notifySignal());
        EXPECT_TRUE(c.model->setProperty(c.property, c.value)) << c.property;
        // The repeated write still returns true, since setProperty reports that the property
        // exists and took the value's type, not that anything changed.
        EXPECT_TRUE(c.model->setProperty(c.property, c.value)) << c.property;
        EXPECT_EQ(spy.count(), 1) << c.property;
        // The value is already in place, so the setter must stay silent too and the count remains
        // 1.
        c.setter();
        EXPECT_EQ(spy.count(), 1) << c.property;
        EXPECT_EQ(c.model->property(c.property), c.value) << c.property;
    }
}

TEST(DvrSettingsModels, InitialValuesAndSizeTexts) {
    TestApp();
    UI_Dvr::DvrGlobalSettingsModel global;
    UI_Dvr::DvrStreamingSettingsModel streaming;
    EXPECT_TRUE(global.cameraShownOnScreen());
    EXPECT_EQ(streaming.streamingService(), QStringLiteral("none"));
    EXPECT_TRUE(streaming.twitchStreamingAllowed());
    EXPECT_FALSE(streaming.stageTenStreamingAllowed());
    EXPECT_EQ(global.MicVolumeMax(), 0);
    // Four different numbers, so that a mix-up of width with height, or of camera with chat, would
    // show in the texts below.
    global.SetCameraCustomWidth(500);
    global.SetCameraCustomHeight(400);
    streaming.SetChatCustomWidth(7);
    streaming.SetChatCustomHeight(9);
    const struct {
        // Sizes 0 to 2 have fixed texts, the same for camera and chat. Size 3 gives the custom
        // width and height, and so does -1, which is outside the known sizes.
        int size;
        const char* camera;
        const char* chat;
    } cases[] = {{0, "240,180", "240,180"},
                 {1, "320,240", "320,240"},
                 {2, "480,360", "480,360"},
                 {3, "500,400", "7,9"},
                 {-1, "500,400", "7,9"}};
    for (const auto& c : cases) {
        global.SetCameraSize(c.size);
        streaming.SetChatSize(c.size);
        EXPECT_EQ(global.CameraRectText(), QLatin1String(c.camera)) << c.size;
        EXPECT_EQ(streaming.ChatRectText(), QLatin1String(c.chat)) << c.size;
    }
    // This constructor takes no visibility argument, and the row starts out visible.
    UI_Dvr::DvrStringSettingModel hotkey(nullptr, 9, QStringLiteral("Push to Talk"), QStringLiteral("Ctrl+T"));
    EXPECT_TRUE(hotkey.visible());
    EXPECT_EQ(hotkey.strValue(), QStringLiteral("Ctrl+T"));
}

} // namespace
