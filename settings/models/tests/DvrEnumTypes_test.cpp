// The recording enum types as QML pages see them: values by name, the
// spellings the pages use, and a second registration that changes nothing.
#include <gtest/gtest.h>

#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml>

#include <memory>

#include "DvrEnumTypes.h"
#include "TestApp.h"

namespace {

std::unique_ptr<QObject> Evaluate(QQmlEngine* engine, const QByteArray& properties) {
    QQmlComponent component(engine);
    component.setData("import QtQml 2.15\nimport QkQml 1.0\nQtObject {\n" + properties + "\n}", QUrl());
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
}

TEST(DvrEnumTypes, PagesReadTheValuesByTheirRegisteredNames) {
    TestApp();
    UI_Dvr::RegisterDvrQmlTypes();
    QQmlEngine engine;
    std::unique_ptr<QObject> object = Evaluate(&engine, R"(
        property var mic: DvrGlobalSettingID.MicVolumeLevel
        property var audience: DvrStreamingSettingID.FacebookAudience
        property var fps: DvrRecordingSettingID.RecordingFPS
        property var purpple: DvrChromaKeyColor.Purpple
        property var purple: DvrChromaKeyColor.Purple
        property var high: DvrChromaKeyStrength.High
        property var custom: DvrOverlayLocation.CustomLocation
        property var chatCustom: DvrChatSize.CustomSize
        property var overlayPage: DvrPageIndex.OverlayPageIndex
        property var inGame: RecordingWarningID.InGameEncoderCapWarning
        property var large: DvrCameraSize.Large)");
    ASSERT_TRUE(object);
    const struct {
        const char* name;
        QVariant value;
    } cases[] = {
        {"mic", 22},   {"audience", 35},  {"fps", 6},         {"purpple", 2}, {"purple", QVariant()}, {"high", 0},
        {"custom", 4}, {"chatCustom", 3}, {"overlayPage", 3}, {"inGame", 2},  {"large", 2},
    };
    for (const auto& c : cases) {
        const QVariant value = object->property(c.name);
        if (c.value.isValid())
            EXPECT_EQ(value.toInt(), c.value.toInt()) << c.name;
        else
            EXPECT_FALSE(value.isValid()) << c.name;
    }
}

TEST(DvrEnumTypes, ASecondRegistrationChangesNothing) {
    TestApp();
    UI_Dvr::RegisterDvrQmlTypes();
    const char* names[] = {"RecordingWarningID",
                           "DvrCameraSize",
                           "DvrOverlayLocation",
                           "DvrChatSize",
                           "DvrPageIndex",
                           "DvrGlobalSettingID",
                           "DvrRecordingSettingID",
                           "DvrStreamingSettingID",
                           "DvrChromaKeyColor",
                           "DvrChromaKeyStrength",
                           "HotkeyID",
                           "QkApplicationItem"};
    std::vector<int> ids;
    for (const char* name : names) {
        ids.push_back(qmlTypeId("QkQml", 1, 0, name));
        EXPECT_GE(ids.back(), 0) << name;
    }
    UI_Dvr::RegisterDvrQmlTypes();
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(qmlTypeId("QkQml", 1, 0, names[i]), ids[i]) << names[i];
}

TEST(DvrEnumTypes, EachClassHoldsOnePlainEnumeration) {
    const QMetaObject* classes[] = {
        &UI_Dvr::RecordingWarningIDClass::staticMetaObject, &UI_Dvr::CameraSizeClass::staticMetaObject,
        &UI_Dvr::OverlayLocationClass::staticMetaObject,    &UI_Dvr::ChatSizeClass::staticMetaObject,
        &UI_Dvr::PageIndexClass::staticMetaObject,          &UI_Dvr::GlobalSettingIDClass::staticMetaObject,
        &UI_Dvr::RecordingSettingIDClass::staticMetaObject, &UI_Dvr::StreamingSettingIDClass::staticMetaObject,
        &UI_Dvr::ChromaKeyColorClass::staticMetaObject,     &UI_Dvr::ChromaKeyStrengthClass::staticMetaObject,
    };
    const int keyCounts[] = {3, 4, 5, 4, 4, 31, 9, 36, 4, 3};
    for (size_t i = 0; i < std::size(classes); ++i) {
        const QMetaObject* meta = classes[i];
        ASSERT_EQ(meta->enumeratorCount() - meta->enumeratorOffset(), 1) << meta->className();
        const QMetaEnum enumeration = meta->enumerator(meta->enumeratorOffset());
        EXPECT_FALSE(enumeration.isFlag()) << meta->className();
        EXPECT_EQ(enumeration.keyCount(), keyCounts[i]) << meta->className();
        // Values run from 0 without a gap, so every number a page sends has a name.
        for (int k = 0; k < enumeration.keyCount(); ++k) EXPECT_EQ(enumeration.value(k), k) << meta->className();
    }
}

// QML reads no enumeration key that starts in lower case, so pages cannot
// name `low`; it keeps its spelling for the models, which pass the number.
TEST(DvrEnumTypes, TheSpellingsThePagesAndModelsUse) {
    const QMetaEnum color = QMetaEnum::fromType<UI_Dvr::ChromaKeyColorClass::EnumChromaKeyColor>();
    EXPECT_EQ(color.keyToValue("Purpple"), 2);
    EXPECT_EQ(color.keyToValue("Purple"), -1);
    const QMetaEnum strength = QMetaEnum::fromType<UI_Dvr::ChromaKeyStrengthClass::EnumChromaKeyStrength>();
    EXPECT_EQ(strength.keyToValue("low"), 2);
    EXPECT_EQ(strength.keyToValue("Low"), -1);
}

} // namespace
