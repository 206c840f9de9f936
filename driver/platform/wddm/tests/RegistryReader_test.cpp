/*
 * Seeds a display adapter key under HKEY_LOCAL_MACHINE with values of several types, then checks
 * what two RegistryReader objects return for them. Both readers are built over the same key: one
 * answers from what it loaded at creation, the other queries the registry on each read. A value
 * the cached reader should see therefore has to be written before MakeReaders runs. Reads select a
 * subkey by index and convert the stored text to the requested type, and a failed read must leave
 * the caller's buffer alone. The last test checks the name filter by itself, without the registry.
 */
#include "WddmFixture.h"
#include "wddm/RegistryReader.h"

#include <cstring>
#include <string>
#include <windows.h>

namespace {

using namespace wddmtest;

const char* kAdapterKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000";
// The same key as kAdapterKey, spelled from the registry root instead of relative to
// HKEY_LOCAL_MACHINE. The two must change together, or the readers look at a key the fixture never
// filled.
const char* kReportedPath =
    "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000";

// RegCreateKeyExA opens an existing key or creates the whole missing path, so subkeys can be
// seeded in any order. A failed ASSERT leaves only this helper; the calling test carries on.
void SetValue(const std::string& subkey, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    const std::string path = std::string(kAdapterKey) + subkey;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void SetText(const std::string& subkey, const char* name, const std::string& text) {
    // The size counts the terminator, so "5" is stored as two bytes.
    SetValue(subkey, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

void SetWideText(const std::string& subkey, const char* name, DWORD type, const std::u16string& text) {
    // Sizes are in bytes, two per UTF-16 unit plus the terminator: u"1" takes four. Callers pass
    // REG_BINARY, which the ANSI registry call stores unconverted.
    SetValue(subkey, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
}

class RegistryReaderTest : public WddmTest {
protected:
    void SetUp() override {
        SetText("", "DriverDesc", "Valtor RX 9700");
        SetText("\\UMD", "UmdOnly", "5");
        // The number texts exercise base detection: "0x10" must read as 16 and "010" as 8.
        SetText("\\UMD\\BRV\\", "#1749656748", "0x10");
        SetText("\\UMD\\BRV\\", "Octal", "010");
        // The same name goes into the base key and the OMBRIX subkey with different text, so a
        // read shows which key answered.
        SetText("\\UMD\\BRV\\", "Both", "base");
        SetText("\\UMD\\BRV\\OMBRIX", "Both", "ombrix");
        SetText("\\UMD\\BRV\\OMBRIX", "OmbrixOnly", "-3");
        SetText("\\UMD\\BRV\\OMBRIX\\ARDO4", "Ratio", "0.25");
        SetText("\\UMD\\BRV\\", "Hidden_DEF", "1");
        SetText("\\UMD\\BRV\\", "Shown_DEFX", "1");
        SetText("\\UMD\\BRV\\", "Lower_def", "1");
        SetText("\\UMD\\BRV\\", "Gone_NA", "1");
        SetWideText("\\UMD\\BRV\\", "WideFlag", REG_BINARY, u"1");
        // One DWORD is stored at two levels. Only the copy in the adapter key itself, read
        // directly with index 5, is expected to be found.
        const DWORD dword = 75;
        SetValue("", "KMD_ACFIGPMemBandwidthFactor", REG_DWORD, &dword, 4);
        SetValue("\\UMD\\BRV\\", "AsDword", REG_DWORD, &dword, 4);
        UseAdapters({R"({"gpus": [{}]})"});
        MakePlatform();
        ASSERT_EQ(OpenAll(), 0);
    }
    void TearDown() override {
        // In tests that never call MakeReaders both pointers are still null here, so Destroy has
        // to accept null.
        RegistryReader::Destroy(cached);
        RegistryReader::Destroy(direct);
    }
    void MakeReaders(const char* path = kReportedPath) {
        ASSERT_EQ(RegistryReader::Create(platform.get(), path, "BRV", &cached, false, nullptr), 0);
        ASSERT_EQ(RegistryReader::Create(platform.get(), path, "BRV", &direct, true, platform->GetAdapter(0)), 0);
    }
    using RegistryReader = Wddm::RegistryReader;
    RegistryReader* cached = nullptr;
    RegistryReader* direct = nullptr;
};

// In these tests keyIndex 0 reaches UMD, 1 UMD\BRV, 2 its OMBRIX subkey, 4 OMBRIX\ARDO4 and 5 the
// adapter key itself.
struct ReadCase {
    const char* name;
    ::Platform::SettingType type;
    uint32_t keyIndex;
    bool cachedFound;
    bool directFound;
    uint64_t value; // expected for both when found (bool, integers)
};

TEST_F(RegistryReaderTest, ReadsByModeKeyIndexAndType) {
    MakeReaders();
    const ReadCase cases[] = {
        {"#1749656748", ::Platform::SettingUint32, 1, true, true, 16},
        {"#1749656748", ::Platform::SettingUint32, 2, true, false, 16}, // cached: base key first
        {"OCTAL", ::Platform::SettingUint32, 1, true, true, 8}, // names ignore case
        {"Octal", ::Platform::SettingInt32, 1, true, true, 8},
        {"OmbrixOnly", ::Platform::SettingInt32, 2, true, true, static_cast<uint64_t>(-3)},
        {"OmbrixOnly", ::Platform::SettingInt32, 1, false, false, 0},
        {"UmdOnly", ::Platform::SettingUint64, 0, true, true, 5}, // direct: binary first, then text
        {"Hidden_DEF", ::Platform::SettingBool, 1, false, false, 0},
        {"Gone_NA", ::Platform::SettingBool, 1, false, false, 0},
        {"Shown_DEFX", ::Platform::SettingBool, 1, true, true, 1},
        {"Lower_def", ::Platform::SettingBool, 1, true, true, 1},
        {"WideFlag", ::Platform::SettingBool, 1, true, false, 1},
        {"AsDword", ::Platform::SettingUint32, 1, false, false, 0},
        {"KMD_ACFIGPMemBandwidthFactor", ::Platform::SettingUint32, 5, false, true, 75},
        {"Missing", ::Platform::SettingUint32, 3, false, false, 0},
    };
    for (const ReadCase& c : cases) {
        for (bool isDirect : {false, true}) {
            // The marker shows whether a failed read touched the buffer.
            uint64_t out = 0xAAAA;
            const bool found =
                (isDirect ? direct : cached)->ReadSetting(c.name, c.type, &out, c.keyIndex, isDirect, sizeof out);
            const bool expected = isDirect ? c.directFound : c.cachedFound;
            EXPECT_EQ(found, expected) << c.name << (isDirect ? " direct" : " cached");
            if (!found) {
                EXPECT_EQ(out, 0xAAAAu) << c.name;
                continue;
            }
            // A read may fill only as many bytes as its type needs, leaving marker bytes above
            // them. If a bool read wrote one byte, out would hold 0xAA01, so only the low bytes
            // are compared. For Int32 the cast sign-extends, so -3 matches the table's 64-bit
            // form.
            bool b = false;
            int32_t i = 0;
            uint32_t u = 0;
            std::memcpy(&b, &out, 1);
            std::memcpy(&i, &out, 4);
            std::memcpy(&u, &out, 4);
            const uint64_t got = c.type == ::Platform::SettingBool     ? b
                                 : c.type == ::Platform::SettingInt32  ? static_cast<uint64_t>(i)
                                 : c.type == ::Platform::SettingUint64 ? out
                                                                       : u;
            EXPECT_EQ(got, c.value) << c.name << (isDirect ? " direct" : " cached");
        }
    }
}

TEST_F(RegistryReaderTest, StringsAndFloats) {
    MakeReaders();
    // Room for seven characters and the terminator, so the trailing space of "Valtor " is part of
    // the expected text.
    char text[8] = {};
    ASSERT_TRUE(direct->ReadSetting("DriverDesc", ::Platform::SettingString, text, 5, true, sizeof text));
    EXPECT_STREQ(text, "Valtor "); // cut to the caller's capacity
    float ratio = 0;
    ASSERT_TRUE(cached->ReadSetting("Ratio", ::Platform::SettingFloat, &ratio, 4, false, 4));
    EXPECT_FLOAT_EQ(ratio, 0.25f);
    char both[16] = {};
    ASSERT_TRUE(direct->ReadSetting("Both", ::Platform::SettingString, both, 2, true, sizeof both));
    EXPECT_STREQ(both, "ombrix"); // direct: the key index alone decides
}

TEST_F(RegistryReaderTest, WideBinaryTextBecomesUtf8WhenWellFormedAndItFits) {
    // 170 three-byte characters and one or two letters: 511 bytes of text
    // fill the 512-byte record with its terminator, 512 do not fit.
    const std::u16string wideRun(170, u'\u65E5');
    const std::string narrowRun = [] {
        std::string run;
        for (int i = 0; i < 170; ++i) {
            run += "\xE6\x97\xA5";
        }
        return run;
    }();
    SetWideText("\\UMD\\BRV\\", "WideName", REG_BINARY, u"Gr\u00FC\u00DF \U0001F3AE");
    // The lone surrogate is added by a cast because a string literal may not name one.
    SetWideText("\\UMD\\BRV\\", "WideBroken", REG_BINARY, std::u16string(u"a") + static_cast<char16_t>(0xD800));
    SetWideText("\\UMD\\BRV\\", "WideFull", REG_BINARY, wideRun + u"a");
    SetWideText("\\UMD\\BRV\\", "WideOver", REG_BINARY, wideRun + u"ab");
    MakeReaders();
    const struct {
        const char* name;
        std::string text; // empty: not read
    } cases[] = {
        {"widename", "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xAE"}, // names ignore case
        {"WideBroken", ""}, // an unpaired surrogate
        {"WideFull", narrowRun + "a"},
        {"WideOver", ""},
    };
    for (const auto& c : cases) {
        // Zeroed so that after a refused read the buffer still compares equal to the empty
        // expected text. Text that is too long must be refused whole, not cut.
        char text[Wddm::RegistryTextSize] = {};
        const bool found = cached->ReadSetting(c.name, ::Platform::SettingString, text, 1, false, sizeof text);
        EXPECT_EQ(found, !c.text.empty()) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST_F(RegistryReaderTest, CacheIsTakenOnceAtCreation) {
    MakeReaders();
    // Written after both readers exist, so only the direct one can find it.
    SetText("\\UMD\\BRV\\", "Late", "1");
    bool flag = false;
    EXPECT_FALSE(cached->ReadSetting("Late", ::Platform::SettingBool, &flag, 1, false, 1));
    EXPECT_TRUE(direct->ReadSetting("Late", ::Platform::SettingBool, &flag, 1, true, 1));
    EXPECT_TRUE(flag);
}

// Creation succeeds here, yet a name that the normal path resolves to 16 is not found and v keeps
// its 9.
TEST_F(RegistryReaderTest, AdapterKeyPathWithoutTheRootWordGivesAnEmptyReader) {
    RegistryReader* reader = nullptr;
    ASSERT_EQ(RegistryReader::Create(platform.get(), "\\REGISTRY\\ELSEWHERE", "BRV", &reader, false, nullptr), 0);
    uint32_t v = 9;
    EXPECT_FALSE(reader->ReadSetting("#1749656748", ::Platform::SettingUint32, &v, 1, false, 4));
    EXPECT_EQ(v, 9u);
    // TearDown releases only the two member readers, so this local one is destroyed here.
    RegistryReader::Destroy(reader);
}

TEST_F(RegistryReaderTest, MissingAdapterKeyFailsCreation) {
    // Starts as a bogus non-null pointer, so the final check proves that a failed Create resets
    // it. It must never be dereferenced.
    RegistryReader* reader = reinterpret_cast<RegistryReader*>(1);
    EXPECT_EQ(
        RegistryReader::Create(platform.get(), "\\REGISTRY\\MACHINE\\SYSTEM\\Nowhere", "BRV", &reader, false, nullptr),
        ::Platform::ErrorInitializationFailed);
    EXPECT_EQ(reader, nullptr);
}

// A suffix counts only with something before it, so "_NA" alone is kept. Matching is
// case-sensitive, unlike value lookup: "A_def" is kept too.
TEST(RegistryNames, SkippedSuffixesMatchOnlyAtTheEnd) {
    struct Case {
        const char* name;
        bool skipped;
    } cases[] = {{"A_DEF", true}, {"A_SET", true},   {"A_TBL", true},  {"A_NA", true},  {"_NA", false},
                 {"_DEF", false}, {"A_DEFX", false}, {"A_def", false}, {"A_NAB", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Wddm::IsSkippedValueName(static_cast<uint32_t>(std::strlen(c.name)), c.name), c.skipped) << c.name;
    }
}

} // namespace
