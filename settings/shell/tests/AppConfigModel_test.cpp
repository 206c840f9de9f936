#include "AppConfigModel.h"
#include "FakeShellServices.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

namespace {

using UI_Common::AppConfigModel;

TEST(AppConfigModel, BenchmarkModeFollowsRegistryAndIsReadOnce) {
    FakeShellServices services;
    AppConfigModel absent(services);
    EXPECT_FALSE(absent.benchmarkMode());

    services.benchmark = true;
    services.benchmarkReads = 0;
    AppConfigModel model(services);
    EXPECT_TRUE(model.benchmarkMode());
    services.benchmark = false;
    EXPECT_TRUE(model.benchmarkMode()) << "a registry change is seen only by the next UI thread run";
    EXPECT_EQ(services.benchmarkReads, 1);
}

TEST(AppConfigModel, DebugModeMissingValueIsFalse) {
    FakeShellServices services;
    EXPECT_FALSE(AppConfigModel(services).debugMode());
    services.debug = true;
    EXPECT_TRUE(AppConfigModel(services).debugMode());
}

TEST(AppConfigModel, AnimationWorkaroundOnlyOnWindows7WithDefaultRenderer) {
    struct Case {
        int osType;
        bool dx9Forced;
        bool expected;
    };
    const Case cases[] = {{1, false, true}, {1, true, false}, {4, false, false}, {4, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        FakeShellServices services;
        services.osType = c.osType;
        services.win7Dx9Forced = c.dx9Forced;
        EXPECT_EQ(AppConfigModel(services).useAnimationWorkaround(), c.expected) << "os " << c.osType;
    }
}

TEST(AppConfigModel, LanguageIsLowerCasedAndDecidesLargerFont) {
    struct Case {
        const char* code;
        const char* language;
        bool larger;
    };
    const Case cases[] = {{"zh_CN", "zh_cn", true}, {"zh_TW", "zh_tw", true}, {"ja", "ja", true},
                          {"ko_kr", "ko_kr", true}, {"ko", "ko", false},      {"en_US", "en_us", false},
                          {"", "", false}};
    for (const Case& c : cases) {
        FakeShellServices services;
        services.languageCode = QString::fromLatin1(c.code);
        AppConfigModel model(services);
        EXPECT_EQ(model.language(), QString::fromLatin1(c.language));
        EXPECT_EQ(model.useLargerFont(), c.larger) << c.code;
    }
}

TEST(AppConfigModel, LanguageIsAskedAndLoggedOnce) {
    FakeShellServices services;
    services.languageCode = QStringLiteral("zh_CN");
    AppConfigModel model(services);
    model.language();
    model.useLargerFont();
    model.language();
    EXPECT_EQ(services.languageReads, 1);
    EXPECT_EQ(services.debugLines, QStringList{QStringLiteral("AppConfig language zh_cn")});
}

TEST(AppConfigModel, PropertiesAreConstantAndInMetaObjectOrder) {
    FakeShellServices services;
    AppConfigModel model(services);
    const QMetaObject* meta = model.metaObject();
    const char* names[] = {"benchmarkMode", "useAnimationWorkaround", "useLargerFont", "debugMode", "language"};
    for (int i = 0; i < 5; ++i) {
        const QMetaProperty property = meta->property(meta->propertyOffset() + i);
        EXPECT_STREQ(property.name(), names[i]);
        EXPECT_TRUE(property.isConstant());
        EXPECT_FALSE(property.isWritable());
    }
}

} // namespace
