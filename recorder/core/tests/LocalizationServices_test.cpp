#include "core/LocalizationServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

#include <windows.h>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/ExecutableDirectory.h"
#include "core/base/WideText.h"
#include "core/base/tests/TestRegistry.h"
#include "win32/stringresources.h"

using namespace Core;

namespace {

const char16_t* const kLanguageKey = u"SOFTWARE\\Vkq\\OLM\\Settings\\Runtime";

class LocalizationServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kLanguageKey);
        std::string brand = (std::filesystem::path(std::getenv("VALTOR_ROOT")) / "brand").string() + "/";
        recordertest::SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx\\Qk", u"QkBrandingInstallDir", ToWide(brand));
        folder = brand + "DvrLocalisation";
        Write("en_US", {{1, u"Record"}, {2, u"Stream"}});
        Write("de_DE", {{1, u"Aufnahme"}, {3, u""}});
        Write("fr_FR", {{1, u"Enregistrer"}});
    }
    void TearDown() override {
        if (loop.joinable()) {
            PostMessageW(ServiceLocator::GetEventManager()->GetWindowHandle(), DVR_CMD_EXIT, 0, 0);
            loop.join();
        }
        texts.reset();
        ServiceLocator::Teardown();
    }
    void Write(const std::string& code, std::vector<std::pair<UINT, std::u16string>> entries, std::string dir = "") {
        std::vector<UINT> ids;
        std::vector<LPCWSTR> strings;
        for (auto& [id, text] : entries) {
            ids.push_back(id);
            strings.push_back(text.c_str());
        }
        std::u16string path = ToWide((dir.empty() ? folder : dir) + "/kinrecres_" + code + ".dll");
        ASSERT_TRUE(ValtorWriteStringTable(path.c_str(), ids.data(), strings.data(), static_cast<UINT>(ids.size())));
    }
    void SetLanguage(const char16_t* code) {
        recordertest::SetText(HKEY_CURRENT_USER, kLanguageKey, u"Language", code);
    }

    std::string folder;
    std::unique_ptr<LocalizationServices> texts;
    std::thread loop;
};

TEST_F(LocalizationServicesTest, TextsComeFromTheLanguageWithEnglishAsFallback) {
    struct Case {
        const char16_t* language; // null: no value at all
        const char16_t* loaded;
        std::u16string id1, id2, id3, id9;
    } cases[] = {
        {u"de_DE", u"de_DE", u"Aufnahme", u"Stream", u"", u""}, // an empty text falls back too
        {u"en_US", u"en_US", u"Record", u"Stream", u"", u""},
        {nullptr, u"", u"Record", u"Stream", u"", u""},
        {u"xx_XX", u"", u"Record", u"Stream", u"", u""},
        {u"de_DE_LONGER", u"", u"Record", u"Stream", u"", u""}, // more than 9 characters is not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.language ? c.language : u"(none)"));
        RegDeleteTreeW(HKEY_CURRENT_USER, kLanguageKey);
        if (c.language) SetLanguage(c.language);
        texts = std::make_unique<LocalizationServices>();
        EXPECT_EQ(texts->CurrentLanguage(), c.loaded);
        EXPECT_EQ(texts->GetString(1), c.id1);
        EXPECT_EQ(texts->GetString(2), c.id2);
        EXPECT_EQ(texts->GetString(3), c.id3);
        EXPECT_EQ(texts->GetString(9), c.id9);
        char16_t buffer[LocalizationServices::kStringBufferSize];
        texts->GetStringBuffer(1, buffer);
        EXPECT_EQ(std::u16string(buffer), c.id1);
        texts.reset();
    }
}

TEST_F(LocalizationServicesTest, LanguageChangeSwitchesWithoutRestart) {
    SetLanguage(u"de_DE");
    texts = std::make_unique<LocalizationServices>();
    ASSERT_EQ(texts->GetString(1), u"Aufnahme");
    EventManager* events = ServiceLocator::GetEventManager();
    loop = std::thread([events] { events->Run(nullptr); });
    for (int i = 0; i < 500 && !events->GetWindowHandle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    SetLanguage(u"fr_FR");
    for (int i = 0; i < 1000 && texts->CurrentLanguage() != u"fr_FR"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(texts->GetString(1), u"Enregistrer");
    EXPECT_EQ(texts->GetString(2), u"Stream");
}

TEST_F(LocalizationServicesTest, LibraryBesideTheProgramIsFoundSecond) {
    std::string beside = ToUtf8(GetExecutableDirectory());
    ASSERT_FALSE(beside.empty());
    // A code of this process alone, as tests share the program's folder.
    std::string code = "t" + std::to_string(getpid() % 100000000);
    Write(code, {{1, u"beside"}}, beside);
    SetLanguage(ToWide(code).c_str());
    texts = std::make_unique<LocalizationServices>();
    EXPECT_EQ(texts->GetString(1), u"beside");
    EXPECT_EQ(texts->GetString(2), u"Stream");
    std::filesystem::remove(beside + "/kinrecres_" + code + ".dll");
}

} // namespace
