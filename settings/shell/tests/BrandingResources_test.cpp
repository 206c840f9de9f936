#include "BrandingModel.h"
#include "BrandingResources.h"
#include "FakeShellServices.h"
#include "FakeSkinRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Core::BrandingResources;

const QString kAppSkins = QStringLiteral("SOFTWARE\\Qvx\\Qk\\Skins");
const QString kBrandingSkins = QStringLiteral("SOFTWARE\\QvxBranding\\Skins");
const QString kCurrent = QStringLiteral("CurrentSkin");

class BrandingResourcesTest : public ::testing::Test {
protected:
    FakeShellServices services;
    FakeSkinRegistry registry;

    void AddSkin(const QString& skinsKey, const QString& skin) {
        registry.AddMachineKey(skinsKey + QLatin1Char('\\') + skin);
    }
};

TEST_F(BrandingResourcesTest, NoSkinsAnywhere) {
    BrandingResources resources(registry, services);
    EXPECT_TRUE(resources.GetSupportedSkins().isEmpty());
    EXPECT_EQ(resources.GetCurrentSkinIndex(), 0);
    for (int index : {-1, 0, 3}) EXPECT_EQ(resources.GetSkinImage(index), QStringLiteral("qrc:/img/default.png"));
    for (int index : {-1, 0, 1}) EXPECT_FALSE(resources.SetSkin(index));
    EXPECT_TRUE(resources.GetCurrentSkin().isEmpty());
    EXPECT_EQ(resources.GetColor(QStringLiteral("ThemeColor"), QStringLiteral("#e0ea3d1b")),
              QStringLiteral("#e0ea3d1b"));
    EXPECT_EQ(registry.writes, 0);
}

TEST_F(BrandingResourcesTest, BrandingListHidesApplicationList) {
    for (const char* skin : {"one", "two", "three", "four", "five"}) AddSkin(kAppSkins, QString::fromLatin1(skin));
    AddSkin(kBrandingSkins, QStringLiteral("RED"));
    AddSkin(kBrandingSkins, QStringLiteral("Custom"));
    BrandingResources resources(registry, services);
    QStringList names = resources.GetSupportedSkins();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Scarvel"), QStringLiteral("custom")}));
}

TEST_F(BrandingResourcesTest, DisplayNamesOfKnownAndUnknownKeys) {
    for (const char* skin : {"red", "Blue", "YELLOW", "default", "Ocean"})
        AddSkin(kAppSkins, QString::fromLatin1(skin));
    BrandingResources resources(registry, services);
    const QStringList names = resources.GetSupportedSkins();
    ASSERT_EQ(names.size(), 5);
    for (const char* expected : {"Scarvel", "Blue", "Yellow", "Default", "ocean"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected;
    // Indices, names and preview images follow one order.
    for (int i = 0; i < names.size(); ++i) {
        const QString image = resources.GetSkinImage(i);
        const QString key = image.mid(9, image.size() - 13);
        EXPECT_EQ(names[i].toLower() == QLatin1String("scarvel") ? QStringLiteral("red") : names[i].toLower(), key);
    }
}

TEST_F(BrandingResourcesTest, CurrentSkinUserChoiceWinsAndIsLowerCased) {
    AddSkin(kAppSkins, QStringLiteral("default"));
    AddSkin(kAppSkins, QStringLiteral("blue"));
    registry.SetUser(kAppSkins, kCurrent, QStringLiteral("Blue"));
    registry.SetMachine(kAppSkins, kCurrent, QStringLiteral("default"));
    BrandingResources resources(registry, services);
    EXPECT_EQ(resources.GetCurrentSkin(), QStringLiteral("blue"));
    EXPECT_EQ(resources.GetSkinImage(resources.GetCurrentSkinIndex()), QStringLiteral("qrc:/img/blue.png"));
}

TEST_F(BrandingResourcesTest, CurrentSkinFallsBackToBrandingThenApplicationDefault) {
    registry.SetUser(kAppSkins, kCurrent, QString());
    registry.SetMachine(kBrandingSkins, kCurrent, QStringLiteral("Yellow"));
    registry.SetMachine(kAppSkins, kCurrent, QStringLiteral("default"));
    EXPECT_EQ(BrandingResources(registry, services).GetCurrentSkin(), QStringLiteral("yellow"));

    FakeSkinRegistry appOnly;
    appOnly.SetMachine(kAppSkins, kCurrent, QStringLiteral("Default"));
    EXPECT_EQ(BrandingResources(appOnly, services).GetCurrentSkin(), QStringLiteral("default"));
}

TEST_F(BrandingResourcesTest, OverlongCurrentSkinCountsAsAbsent) {
    registry.SetUser(kAppSkins, kCurrent, QString(260, QLatin1Char('a')));
    registry.SetMachine(kAppSkins, kCurrent, QStringLiteral("blue"));
    EXPECT_EQ(BrandingResources(registry, services).GetCurrentSkin(), QStringLiteral("blue"));

    registry.SetUser(kAppSkins, kCurrent, QString(259, QLatin1Char('a')));
    EXPECT_EQ(BrandingResources(registry, services).GetCurrentSkin(), QString(259, QLatin1Char('a')));
}

TEST_F(BrandingResourcesTest, ColoursComeFromSkinValuesWithDefaults) {
    registry.SetMachine(kAppSkins, kCurrent, QStringLiteral("blue"));
    registry.SetMachine(kAppSkins + QStringLiteral("\\blue"), QStringLiteral("ThemeColor"),
                        QStringLiteral("#ff0000ff"));
    registry.SetMachine(kAppSkins + QStringLiteral("\\blue"), QStringLiteral("BgColor"), QStringLiteral("#ff111111"));
    registry.SetMachine(kAppSkins + QStringLiteral("\\blue"), QStringLiteral("Empty"), QString());
    registry.SetMachine(kBrandingSkins + QStringLiteral("\\blue"), QStringLiteral("bgcolor"),
                        QStringLiteral("#ff222222"));
    registry.SetMachine(kBrandingSkins + QStringLiteral("\\blue"), QStringLiteral("LightColor"),
                        QStringLiteral("#ff333333"));
    registry.SetUser(kBrandingSkins + QStringLiteral("\\blue"), QStringLiteral("LightColor"),
                     QStringLiteral("#ff444444"));
    // A user value without a machine value of that name is not a skin value.
    registry.SetUser(kAppSkins + QStringLiteral("\\blue"), QStringLiteral("HoverColor"), QStringLiteral("#ff555555"));
    BrandingResources resources(registry, services);

    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {{"ThemeColor", "#ff0000ff"}, {"THEMECOLOR", "#ff0000ff"}, {"BgColor", "#ff222222"},
                          {"LightColor", "#ff444444"}, {"Empty", "#def"},           {"HoverColor", "#def"},
                          {"Missing", "#def"}};
    for (const Case& c : cases)
        EXPECT_EQ(resources.GetColor(QString::fromLatin1(c.name), QStringLiteral("#def")),
                  QString::fromLatin1(c.expected))
            << c.name;

    Branding::BrandingModel model(resources, services);
    EXPECT_EQ(model.GetColor(QStringLiteral("themecolor"), QStringLiteral("#def")), QStringLiteral("#ff0000ff"));
}

TEST_F(BrandingResourcesTest, FontNameIsASkinValue) {
    BrandingResources none(registry, services);
    EXPECT_TRUE(none.GetFontName().isEmpty());
    registry.SetMachine(kAppSkins, kCurrent, QStringLiteral("blue"));
    registry.SetMachine(kAppSkins + QStringLiteral("\\blue"), QStringLiteral("Font_Name"), QStringLiteral("Noto Sans"));
    EXPECT_EQ(BrandingResources(registry, services).GetFontName(), QStringLiteral("Noto Sans"));
}

TEST_F(BrandingResourcesTest, SetSkinWritesUserChoiceAndReloadsValues) {
    AddSkin(kAppSkins, QStringLiteral("red"));
    AddSkin(kAppSkins, QStringLiteral("blue"));
    registry.SetMachine(kAppSkins, kCurrent, QStringLiteral("red"));
    registry.SetMachine(kAppSkins + QStringLiteral("\\blue"), QStringLiteral("ThemeColor"),
                        QStringLiteral("#ff0000ff"));
    BrandingResources resources(registry, services);
    const QStringList names = resources.GetSupportedSkins();
    const int blue = names.indexOf(QStringLiteral("Blue"));
    const int red = names.indexOf(QStringLiteral("Scarvel"));
    EXPECT_EQ(resources.GetCurrentSkinIndex(), red);

    EXPECT_FALSE(resources.SetSkin(red)) << "the current skin is not written again";
    EXPECT_FALSE(resources.SetSkinByName(QStringLiteral("RED")));
    EXPECT_EQ(registry.writes, 0);

    EXPECT_TRUE(resources.SetSkin(blue));
    EXPECT_EQ(registry.User(kAppSkins, kCurrent), QStringLiteral("blue"));
    EXPECT_EQ(resources.GetCurrentSkinIndex(), blue);
    EXPECT_EQ(resources.GetColor(QStringLiteral("ThemeColor"), QStringLiteral("#def")), QStringLiteral("#ff0000ff"));
}

TEST_F(BrandingResourcesTest, FailedWriteKeepsSkin) {
    AddSkin(kAppSkins, QStringLiteral("red"));
    AddSkin(kAppSkins, QStringLiteral("blue"));
    registry.SetMachine(kAppSkins, kCurrent, QStringLiteral("red"));
    registry.failWrites = true;
    BrandingResources resources(registry, services);
    EXPECT_FALSE(resources.SetSkinByName(QStringLiteral("blue")));
    EXPECT_EQ(resources.GetCurrentSkin(), QStringLiteral("red"));
}

TEST_F(BrandingResourcesTest, ResetSkinDeletesUserChoice) {
    registry.SetMachine(kAppSkins, kCurrent, QStringLiteral("default"));
    BrandingResources resources(registry, services);
    EXPECT_FALSE(resources.ResetSkin()) << "nothing to delete";
    EXPECT_EQ(resources.GetCurrentSkin(), QStringLiteral("default"));

    EXPECT_TRUE(resources.SetSkinByName(QStringLiteral("Blue")));
    EXPECT_EQ(resources.GetCurrentSkin(), QStringLiteral("blue"));
    EXPECT_TRUE(resources.ResetSkin());
    EXPECT_FALSE(registry.HasUser(kAppSkins, kCurrent));
    EXPECT_EQ(resources.GetCurrentSkin(), QStringLiteral("default"));
}

class BrandingPackagesTest : public BrandingResourcesTest {
protected:
    QTemporaryDir appDir;
    QTemporaryDir brandingDir;

    void SetUp() override {
        ASSERT_TRUE(appDir.isValid() && brandingDir.isValid());
        services.applicationDir = appDir.path();
        services.brandingInstallDir = brandingDir.path() + QLatin1Char('/');
    }
    QStringList LoadingLines() const { return services.debugLines.filter(QStringLiteral("loading failed")); }
};

TEST_F(BrandingPackagesTest, MissingPackagesAreLoggedInOrder) {
    {
        BrandingResources resources(registry, services);
        resources.RegisterResources();
        EXPECT_EQ(LoadingLines(), (QStringList{QStringLiteral("Resource(.rcc) loading failed."),
                                               QStringLiteral("Resource(branding.rcc) loading failed."),
                                               QStringLiteral("Resource(resources.rcc) loading failed.")}));
    }
    EXPECT_EQ(services.debugLines.filter(QStringLiteral("unloading failed")).size(), 3)
        << "the destructor unregisters the same packages";
}

TEST_F(BrandingPackagesTest, WorkstationPackageOnlyForWorkstationProduct) {
    registry.SetMachine(kAppSkins, kCurrent, QStringLiteral("red"));
    services.productType = 2;
    BrandingResources resources(registry, services);
    resources.RegisterResources();
    EXPECT_EQ(LoadingLines(), (QStringList{QStringLiteral("Resource(red.rcc) loading failed."),
                                           QStringLiteral("Resource(branding.rcc) loading failed."),
                                           QStringLiteral("Resource(workstation.rcc) loading failed."),
                                           QStringLiteral("Resource(resources.rcc) loading failed.")}));
}

TEST_F(BrandingPackagesTest, CorruptPackageIsSkippedAndValidOneServes) {
    QFile corrupt(brandingDir.filePath(QStringLiteral("branding.rcc")));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    static const char corruptData[] = "qres\x00\x00\x00\x03\xff\xff\xff\xff garbage that is no resource tree";
    corrupt.write(corruptData, sizeof(corruptData) - 1);
    corrupt.close();
    ASSERT_TRUE(QDir().mkpath(brandingDir.filePath(QStringLiteral("Skins"))));
    QFile empty(brandingDir.filePath(QStringLiteral("Skins/.rcc")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ASSERT_TRUE(QFile::copy(QStringLiteral(VALTOR_TEST_PACKAGE), appDir.filePath(QStringLiteral("resources.rcc"))));

    BrandingResources resources(registry, services);
    resources.RegisterResources();
    EXPECT_EQ(LoadingLines(), (QStringList{QStringLiteral("Resource(.rcc) loading failed."),
                                           QStringLiteral("Resource(branding.rcc) loading failed.")}));
    QFile marker(QStringLiteral(":/packagetest/marker.txt"));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), QByteArray("from the application package\n"));
}

} // namespace
