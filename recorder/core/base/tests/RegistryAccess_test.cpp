/*
 * Checks the registry helpers against values the tests write themselves: which types and sizes the
 * readers accept, which root wins, and where the writers and the tree deletion act. Each test
 * starts with the recorder's key removed from both roots, so a value that is found was written by
 * that test. The driver key is different: it is resolved once per process through the display
 * library, so its two tests depend on what ran before and either skip or resolve it anew.
 */
#include "core/base/RegistryAccess.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestRegistry.h"
#include "core/base/DisplayLibrary.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"

using namespace recordertest;

namespace {

const char16_t* const kKey = u"SOFTWARE\\Qvx\\DVR";

class RegistryAccessTest : public ::testing::Test {
protected:
    void SetUp() override { ClearRecorderKeys(); }
};

TEST_F(RegistryAccessTest, DwordReadersAcceptOnlyDwordsOfTheirRoot) {
    SetDword(HKEY_CURRENT_USER, kKey, u"A", 7);
    SetDword(HKEY_LOCAL_MACHINE, kKey, u"A", 9);
    SetText(HKEY_CURRENT_USER, kKey, u"B", u"7");
    DWORD value = 0;
    EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kKey, u"A", &value));
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(Utilities::ReadRegistryDwordMachine(kKey, u"A", &value));
    EXPECT_EQ(value, 9u);
    // The text "7" is not converted to a number; a value of another type makes the read fail.
    EXPECT_FALSE(Utilities::ReadRegistryDwordUser(kKey, u"B", &value));
    EXPECT_FALSE(Utilities::ReadRegistryDwordUser(kKey, u"Missing", &value));
    // A null key path or name is refused with false.
    EXPECT_FALSE(Utilities::ReadRegistryDwordUser(nullptr, u"A", &value));
    EXPECT_FALSE(Utilities::ReadRegistryDwordUser(kKey, nullptr, &value));
}

TEST_F(RegistryAccessTest, FirstFoundDwordPrefersTheUserThenTheMachine) {
    SetDword(HKEY_CURRENT_USER, kKey, u"Both", 0);
    SetDword(HKEY_LOCAL_MACHINE, kKey, u"Both", 9);
    SetText(HKEY_CURRENT_USER, kKey, u"UserText", u"7");
    SetDword(HKEY_LOCAL_MACHINE, kKey, u"UserText", 5);
    struct Case {
        const char16_t* name;
        bool found;
        DWORD value;
    } cases[] = {
        {u"Both", true, 0}, // a 0 under the user hides the machine's value
        {u"UserText", true, 5}, // a value of the wrong type counts as absent
        {u"Missing", false, 77},
    };
    for (const Case& c : cases) {
        // 77 is a marker: a lookup that finds nothing must leave the caller's value alone, so a
        // caller can preset its default.
        DWORD value = 77;
        EXPECT_EQ(Utilities::ReadRegistryDwordFirstFound(kKey, c.name, &value), c.found);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(RegistryAccessTest, StringReadersTakeOnlyPlainStringsThatFit) {
    SetText(HKEY_CURRENT_USER, kKey, u"Plain", u"hello");
    SetText(HKEY_CURRENT_USER, kKey, u"Expand", u"%TEMP%", REG_EXPAND_SZ);
    SetText(HKEY_CURRENT_USER, kKey, u"Long", std::u16string(300, u'x'));
    // 261 units are 522 bytes while the readers are told 520, so the last unit stays zero and ends
    // the text even when the value fills the rest.
    char16_t buffer[261] = {};
    EXPECT_TRUE(Utilities::ReadRegistryStringUser(kKey, u"Plain", buffer, 520));
    EXPECT_EQ(std::u16string(buffer), u"hello");
    // An expandable string is refused, not expanded.
    EXPECT_FALSE(Utilities::ReadRegistryStringUser(kKey, u"Expand", buffer, 520));
    // 300 units with the terminator take 602 bytes, more than the 520 offered.
    EXPECT_FALSE(Utilities::ReadRegistryStringUser(kKey, u"Long", buffer, 520));
}

TEST_F(RegistryAccessTest, BinaryReadersStopAt520Bytes) {
    // The pair sits on both sides of the limit: exactly 520 bytes are still read, one more makes
    // the read fail.
    std::vector<BYTE> fits(520, 0xAB), tooLong(521, 0xCD);
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"Fits", REG_BINARY, fits.data(), 520);
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"TooLong", REG_BINARY, tooLong.data(), 521);
    BYTE buffer[520] = {};
    DWORD size = 0;
    EXPECT_TRUE(Utilities::ReadRegistryBinaryRecorderUser(u"Fits", buffer, &size));
    EXPECT_EQ(size, 520u);
    EXPECT_EQ(buffer[519], 0xAB);
    EXPECT_FALSE(Utilities::ReadRegistryBinaryRecorderUser(u"TooLong", buffer, &size));
}

TEST_F(RegistryAccessTest, DriverKeyReadsFailWithoutTheDisplayLibrary) {
    // A binding lasts beyond the test that made it, so the unbound case can only be checked in a
    // process where nothing has loaded the library yet.
    if (Core::DisplayLibrary::IsBound()) GTEST_SKIP() << "an earlier test of this process bound the display library";
    DWORD value = 0;
    char16_t buffer[261] = {};
    EXPECT_FALSE(Utilities::ResolveDriverRegistryKey());
    EXPECT_FALSE(Utilities::ReadRegistryDwordDriver(u"A", &value));
    EXPECT_FALSE(Utilities::ReadRegistryStringDriver(u"A", buffer, 520));
}

// The driver key comes from the first record of the extended adapter list,
// whose records are longer than the older form's: an external GPU listed
// second changes nothing of it.
TEST_F(RegistryAccessTest, DriverKeyFromTheExtendedAdapterList) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(
        valtor::machine::MachineJsonPath(),
        R"({"driver": {"version": "26.12.1", "registryPath": "SYSTEM\\Qvx\\Class\\0001"},
            "gpus": [{"name": "Inside", "vendorId": 7861, "bus": 3},
                     {"name": "Outside", "vendorId": 7861, "bus": 9, "external": true}], "displays": []})"));
    // The probe sits under the path that the machine description names as registryPath, so reading
    // 7 back proves that this very key was opened.
    SetDword(HKEY_LOCAL_MACHINE, u"SYSTEM\\Qvx\\Class\\0001", u"KinrecProbe", 7);
    // Resolved from this machine, not one an earlier test of the process had.
    Utilities::ForgetDriverRegistryKeyForTesting();
    ASSERT_TRUE(Core::DisplayLibrary::Load());
    // Makes sure the extended list is available; without it the test would say nothing about the
    // longer records.
    ASSERT_NE(Core::DisplayLibrary::GetEntryPoint(Core::DisplayLibrary::kAdapterInfoX4), nullptr);
    DWORD value = 0;
    EXPECT_TRUE(Utilities::ResolveDriverRegistryKey());
    EXPECT_TRUE(Utilities::ReadRegistryDwordDriver(u"KinrecProbe", &value));
    EXPECT_EQ(value, 7u);
}

TEST_F(RegistryAccessTest, WritersCreateTheRecorderKey) {
    DWORD value = 42;
    ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"Written", &value));
    std::u16string text = u"abc";
    // Six bytes are the three units of "abc" without a terminator; the zeroed buffer below ends
    // the text when it is read back.
    ASSERT_TRUE(Utilities::WriteRegistryStringRecorder(u"Caps", text.c_str(), 6));
    DWORD read = 0;
    // Reading back through the user's reader shows that the writers work under the current user's
    // root.
    EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kKey, u"Written", &read));
    EXPECT_EQ(read, 42u);
    char16_t buffer[261] = {};
    EXPECT_TRUE(Utilities::ReadRegistryStringUser(kKey, u"Caps", buffer, 520));
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_FALSE(Utilities::WriteRegistryDwordRecorder(nullptr, &value));
}

TEST_F(RegistryAccessTest, DeleteTreeRemovesASubkeyAndFailsForAMissingOne) {
    SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR\\IDs\\Deep", u"X", 1);
    // The name is relative to the recorder's key, and the nested Deep key goes with it.
    EXPECT_TRUE(Utilities::DeleteRegistryTree(u"IDs"));
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR\\IDs", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Deleting is not repeatable: the second call finds no key and returns false.
    EXPECT_FALSE(Utilities::DeleteRegistryTree(u"IDs"));
}

TEST_F(RegistryAccessTest, EncoderOverridesComeFromTheUsersNamesWithFallbackTexts) {
    const char16_t* encoder = u"SOFTWARE\\Qvx\\DVR\\Encoder";
    std::map<std::u16string, std::u16string> overrides;
    // A missing Encoder key is no failure; it gives success and an empty map.
    EXPECT_TRUE(Utilities::ReadEncoderOverrides(&overrides));
    EXPECT_TRUE(overrides.empty());
    SetText(HKEY_CURRENT_USER, encoder, u"GOPSize", u"60");
    SetText(HKEY_CURRENT_USER, encoder, u"BFrames", u"");
    SetText(HKEY_LOCAL_MACHINE, encoder, u"BFrames", u"2");
    SetText(HKEY_LOCAL_MACHINE, encoder, u"MachineOnly", u"5");
    SetDword(HKEY_CURRENT_USER, encoder, u"NotText", 3);
    EXPECT_TRUE(Utilities::ReadEncoderOverrides(&overrides));
    // The user's names decide what is listed. GOPSize keeps its own 60, and the empty BFrames
    // takes the machine's 2. MachineOnly is left out because the user's key lacks it, and NotText
    // because it is no string.
    std::map<std::u16string, std::u16string> expected{{u"GOPSize", u"60"}, {u"BFrames", u"2"}};
    EXPECT_EQ(overrides, expected);
}

} // namespace
