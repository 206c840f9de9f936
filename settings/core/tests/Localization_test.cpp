// The language of the interface: the system's or the user's choice matched
// to the translation folders beside the executable, with its fallbacks; the
// help site's code, the list to choose from, the stored choice and the
// fonts by language.
#include <gtest/gtest.h>
#include <windows.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "Localization.h"

namespace {

using Core::Localization;

const WCHAR kKey[] = u"SOFTWARE\\Qvx\\Qk";

// Returns void because ASSERT_EQ needs that, and a failure ends this helper but not the calling
// test. The size includes the terminator: "zh_TW" takes (5 + 1) * 2 = 12 bytes.
void SetUserText(const WCHAR* name, const std::u16string& text) {
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2)),
        ERROR_SUCCESS);
}

// Any failure to read, a value of another type included, comes back as "<absent>", so a missing
// value differs from one that is present but empty.
std::u16string UserText(const WCHAR* name) {
    WCHAR buffer[300] = {};
    DWORD bytes = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS)
        return u"<absent>";
    return buffer;
}

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, u"SOFTWARE");
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // folder that was not created.
        ASSERT_TRUE(folder_.isValid());
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, u"SOFTWARE"); }

    // A language folder under "localisation", with its translation file or
    // without.
    void AddFolder(const QString& name, bool withFile = true) {
        const QString path = folder_.filePath(QStringLiteral("localisation/") + name);
        ASSERT_TRUE(QDir().mkpath(path));
        // The file is closed by its destructor and stays empty. That is enough for choosing a
        // language, where its presence counts; loading a translation from it fails.
        if (withFile) {
            QFile file(path + QStringLiteral("/Qkorb_") + name + QStringLiteral(".qm"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // Replaces what the class would ask the system with fixed answers. The plain values are
    // captured by copy, but two of the functions hold a pointer to the fixture, so a Localization
    // built from them must not outlive the test.
    Localization::Sources Sources(const QString& locale, int osType = 0, QStringList uiLanguages = {}) {
        Localization::Sources sources;
        sources.systemLocale = [locale] { return locale; };
        sources.uiLanguages = [uiLanguages] { return uiLanguages; };
        sources.osType = [osType] { return osType; };
        sources.applicationDir = [this] { return folder_.path(); };
        sources.brandingDir = [] { return QString(); };
        sources.reportLanguage = [this](const QString& code) { reported_.push_back(code); };
        return sources;
    }

    QTemporaryDir folder_;
    // Collects the codes in the order they were reported, so a test can also see which calls
    // reported nothing.
    std::vector<QString> reported_;
};

TEST_F(LocalizationTest, TheLanguageComesFromTheChoiceOrTheSystemAndItsFolder) {
    struct Case {
        const char* what;
        const char* locale;
        const char16_t* choice; // LanguageOverride, or null
        std::vector<const char*> folders;
        const char* language;
        const char* file; // the translation file's folder, or null
    } cases[] = {
        {"the user's choice wins", "de_DE", u"fr_FR", {"fr_FR", "de"}, "fr_FR", "fr_FR"},
        {"the language part's folder", "de_DE", nullptr, {"de"}, "de", "de"},
        {"the region reaches a folder", "nb_NO", nullptr, {"no"}, "no", "no"},
        {"Singapore's Chinese", "zh_SG", nullptr, {"zh_CN", "zh_TW"}, "zh_CN", "zh_CN"},
        {"Hong Kong's Chinese", "zh_HK", nullptr, {"zh_CN", "zh_TW"}, "zh_TW", "zh_TW"},
        {"English needs no file", "en_GB", nullptr, {"de"}, "en_US", nullptr},
        {"no language at all", "", nullptr, {"de"}, "en_US", nullptr},
        {"a folder named like the locale", "de_DE", nullptr, {"de_DE"}, "de_DE", "de_DE"},
        {"no matching folder", "it_IT", nullptr, {"de"}, "en_US", nullptr},
    };
    for (const Case& c : cases) {
        // The fixture is set up once for the whole table, so each round has to clean up itself. A
        // LanguageOverride left from the first row would win in the rows after it, and a leftover
        // folder could match the wrong locale.
        QDir(folder_.filePath(QStringLiteral("localisation"))).removeRecursively();
        RegDeleteTreeW(HKEY_CURRENT_USER, u"SOFTWARE");
        for (const char* name : c.folders) AddFolder(QLatin1String(name));
        if (c.choice) SetUserText(u"LanguageOverride", c.choice);
        Localization localization(Sources(QLatin1String(c.locale)));
        EXPECT_EQ(localization.GetLanguage(), QLatin1String(c.language)) << c.what;
        if (c.file) {
            const QString expected = QDir(folder_.filePath(QStringLiteral("localisation/") + c.file))
                                         .filePath(QStringLiteral("Qkorb_%1.qm").arg(QLatin1String(c.file)));
            EXPECT_EQ(localization.GetTranslationFilePath(), expected) << c.what;
            // Finding a file also records its name, and that record is the fallback the next test
            // relies on.
            EXPECT_EQ(UserText(u"LastUsedQmFileName"),
                      QStringLiteral("Qkorb_%1.qm").arg(QLatin1String(c.file)).toStdU16String())
                << c.what;
        } else {
            EXPECT_TRUE(localization.GetTranslationFilePath().isEmpty()) << c.what;
        }
    }
}

TEST_F(LocalizationTest, FallbacksOfTheDetermination) {
    {
        // No folder has been added yet, so there is nothing to match and no file from an earlier
        // start to fall back to.
        Localization localization(Sources(QStringLiteral("de_DE")));
        EXPECT_EQ(localization.GetLanguage(), QStringLiteral("en_US")) << "no localisation folder";
    }
    // A folder without its file: English, even with a file used last time.
    AddFolder(QStringLiteral("de"), false);
    SetUserText(u"LastUsedQmFileName", u"Qkorb_it_IT.qm");
    {
        Localization localization(Sources(QStringLiteral("de_DE")));
        EXPECT_EQ(localization.GetLanguage(), QStringLiteral("en_US"));
        EXPECT_TRUE(localization.GetTranslationFilePath().isEmpty());
    }
    // No folder matches: the file used last time, from the localisation folder.
    Localization last(Sources(QStringLiteral("sv_SE")));
    // The code is what remains of "Qkorb_it_IT.qm" without its prefix and extension. Swedish
    // matches no folder, and no it_IT folder exists either, so the stored name alone decides.
    EXPECT_EQ(last.GetLanguage(), QStringLiteral("it_IT"));
    // The file is expected directly in the localisation folder, not in a subfolder named after the
    // language.
    EXPECT_EQ(last.GetTranslationFilePath(), QDir(folder_.filePath(QStringLiteral("localisation"))).absolutePath() +
                                                 QStringLiteral("/Qkorb_it_IT.qm"));
}

TEST_F(LocalizationTest, WindowsSevenTakesTheInterfaceLanguage) {
    AddFolder(QStringLiteral("zh_TW"));
    AddFolder(QStringLiteral("pt_BR"));
    // With OS type 1 the interface language list replaces the locale. Its codes use a hyphen, and
    // zh-HK still goes through the Chinese mapping to zh_TW.
    Localization hongKong(Sources(QStringLiteral("en_US"), 1, {QStringLiteral("zh-HK")}));
    EXPECT_EQ(hongKong.GetLanguage(), QStringLiteral("zh_TW"));
    // There is no pt_PT folder, so the match goes by language alone and lands on pt_BR.
    Localization portuguese(Sources(QStringLiteral("en_US"), 1, {QStringLiteral("pt-PT")}));
    EXPECT_EQ(portuguese.GetLanguage(), QStringLiteral("pt_BR")) << "the first code of the language";
    Localization later(Sources(QStringLiteral("en_US"), 4, {QStringLiteral("zh-HK")}));
    EXPECT_EQ(later.GetLanguage(), QStringLiteral("en_US")) << "only Windows 7 asks";
}

TEST_F(LocalizationTest, HelpSiteCodesListIndexAndFonts) {
    const struct {
        const char* folder;
        const char* help;
        int index;
    } cases[] = {
        {"zh_CN", "CN", 20}, {"zh_TW", "", 21}, {"ja", "jp", 10}, {"de", "de", 3}, {"it_IT", "", 9},
    };
    for (const auto& c : cases) {
        AddFolder(QLatin1String(c.folder));
        Localization localization(Sources(QLatin1String(c.folder)));
        // The index stays at -1 until the language is determined, which the call for the help code
        // on the next line does. Swapping the two would fail the check.
        EXPECT_EQ(localization.GetCurrentLanguageIndex(), -1) << "not determined yet";
        // An empty code is a valid answer, given here for zh_TW and it_IT.
        EXPECT_EQ(localization.GetHelpLanguageCode(), QLatin1String(c.help)) << c.folder;
        EXPECT_EQ(localization.GetCurrentLanguageIndex(), c.index) << c.folder;
    }
    Localization localization(Sources(QStringLiteral("en_US")));
    const QStringList names = localization.GetSupportedLanguages();
    // ASSERT, because the checks below index up to 21, the last of the 22 entries.
    ASSERT_EQ(names.size(), 22);
    EXPECT_EQ(names[0], QStringLiteral("English"));
    EXPECT_EQ(names[1], QStringLiteral("Ceština"));
    EXPECT_EQ(names[21], QStringLiteral("中文（繁体）"));
    EXPECT_EQ(localization.FontFor(QStringLiteral("ja"), 3), QStringLiteral("Meiryo UI"));
    EXPECT_EQ(localization.FontFor(QStringLiteral("ja"), 4), QStringLiteral("Yu Gothic UI"));
    EXPECT_EQ(localization.FontFor(QStringLiteral("zh_TW"), 4), QStringLiteral("Microsoft JhengHei"));
    // An empty name means that the language has no font of its own.
    EXPECT_EQ(localization.FontFor(QStringLiteral("de"), 4), QString());
    // Case does not matter, and the script tag hant counts as well as a region does. A bare zh
    // becomes zh_CN, while an unknown region is handed back unchanged.
    EXPECT_EQ(Localization::NormalizeChineseLocale(QStringLiteral("ZH_hant")), QStringLiteral("zh_TW"));
    EXPECT_EQ(Localization::NormalizeChineseLocale(QStringLiteral("zh_MO")), QStringLiteral("zh_TW"));
    EXPECT_EQ(Localization::NormalizeChineseLocale(QStringLiteral("zh")), QStringLiteral("zh_CN"));
    EXPECT_EQ(Localization::NormalizeChineseLocale(QStringLiteral("zh_XX")), QStringLiteral("zh_XX"));
}

TEST_F(LocalizationTest, TheStoredChoiceTakesEffectAtTheNextStart) {
    Localization localization(Sources(QStringLiteral("de_DE")));
    EXPECT_FALSE(localization.IsLanguageOverridden());
    localization.SetLanguage(21);
    EXPECT_EQ(UserText(u"LanguageOverride"), u"zh_TW");
    EXPECT_TRUE(localization.IsLanguageOverridden());
    // The list has 22 entries, 0 to 21, so this is the first index past its end. The earlier
    // choice stays, and nothing is reported for it.
    localization.SetLanguage(22);
    EXPECT_EQ(UserText(u"LanguageOverride"), u"zh_TW") << "an index past the list stores nothing";
    localization.SetLanguage(0);
    EXPECT_EQ(UserText(u"LanguageOverride"), u"en_US");
    EXPECT_EQ(reported_, (std::vector<QString>{QStringLiteral("zh_TW"), QStringLiteral("en_US")}));
    EXPECT_EQ(localization.GetLanguage(), QStringLiteral("en_US")) << "determined after the choice was stored";
    // -1 removes the stored value altogether instead of writing an empty one, and the override
    // counts as gone at once.
    localization.SetLanguage(-1);
    EXPECT_EQ(UserText(u"LanguageOverride"), u"<absent>");
    EXPECT_FALSE(localization.IsLanguageOverridden());
    EXPECT_EQ(localization.GetLanguage(), QStringLiteral("en_US")) << "fixed for the process";
}

TEST_F(LocalizationTest, WithoutTranslationsTheSourceTextsShow) {
    AddFolder(QStringLiteral("de")); // an empty file: nothing to translate with
    Localization localization(Sources(QStringLiteral("de_DE")));
    EXPECT_FALSE(localization.InstallTranslator(nullptr));
    EXPECT_FALSE(localization.IsTranslationLoaded());
    // The arguments are context, source text, disambiguation and count, where -1 means that no
    // plural form is asked for. With no translation loaded the source text comes back, so the
    // interface never shows an empty label here.
    EXPECT_EQ(localization.Translate("SystemTray", "Open Valtor Settings", nullptr, -1),
              QStringLiteral("Open Valtor Settings"));
}

} // namespace
