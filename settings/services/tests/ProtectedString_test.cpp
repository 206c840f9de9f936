// Secret texts encrypted at rest: round trips, what the stored block must
// not reveal, and blocks that must not open.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ProtectedString.h"
#include "RegistryUtils.h"

namespace {

// Encrypts texts with ProtectStringData, opens them again, and checks that damaged, shortened or
// foreign blocks are refused. Block owns the buffer that the call allocates and hands back through
// data and size, and releases it with free. The registry test runs the same protection through the
// helpers that store a text as a binary value, for the user and for the machine.
struct Block {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ~Block() { std::free(data); }
};

TEST(ProtectedString, RoundTripsAndHidesTheText) {
    // The input is wchar_t text and the result UTF-16, so both are spelled out: U+1D11E takes two
    // UTF-16 units.
    struct Case {
        std::wstring text;
        std::u16string expected;
    } cases[] = {
        {L"", u""},
        {L"access-token-0123456789", u"access-token-0123456789"},
        {L"\u00e9t\u00e9 \U0001D11E", u"\u00e9t\u00e9 \U0001D11E"},
        {std::wstring(500, L'k'), std::u16string(500, u'k')},
    };
    for (const Case& c : cases) {
        Block b;
        ASSERT_TRUE(Utilities::ProtectStringData(c.text, &b.data, &b.size));
        ASSERT_NE(b.data, nullptr);
        // An empty text is found at position 0 of any block, so the search would prove nothing.
        if (!c.expected.empty()) {
            std::string raw(reinterpret_cast<char*>(b.data), b.size);
            // Two bytes per UTF-16 unit: the search looks for the text's memory image, not for its
            // characters.
            std::string plain(reinterpret_cast<const char*>(c.expected.data()), c.expected.size() * 2);
            EXPECT_EQ(raw.find(plain), std::string::npos) << "the block holds the text in the clear";
        }
        // Starts with other content, so the empty case passes only if the output is really
        // written.
        std::u16string back = u"x";
        ASSERT_TRUE(Utilities::UnprotectStringData(b.data, b.size, &back));
        EXPECT_EQ(back, c.expected);
    }
}

TEST(ProtectedString, BlocksThatMustNotOpen) {
    Block b;
    ASSERT_TRUE(Utilities::ProtectStringData(L"stream-key", &b.data, &b.size));

    std::u16string out;
    // One flipped bit in the middle must be enough to refuse the block. The second flip restores
    // it, so the next refusal is due to the missing last byte alone.
    b.data[b.size / 2] ^= 1;
    EXPECT_FALSE(Utilities::UnprotectStringData(b.data, b.size, &out));
    b.data[b.size / 2] ^= 1;
    EXPECT_FALSE(Utilities::UnprotectStringData(b.data, b.size - 1, &out));

    // Same block, other entropy.
    BYTE other[16] = {1};
    DATA_BLOB in{b.size, b.data}, extra{sizeof other, other}, plain{0, nullptr};
    EXPECT_FALSE(CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, 0, &plain));

    uint32_t size = 0;
    // Both outputs are required; without either one the call fails.
    EXPECT_FALSE(Utilities::ProtectStringData(L"x", nullptr, &size));
    uint8_t* data = nullptr;
    EXPECT_FALSE(Utilities::ProtectStringData(L"x", &data, nullptr));
}

TEST(ProtectedString, RegistryValuesAreStoredEncrypted) {
    const WCHAR key[] = u"SOFTWARE\\Qvx\\Qk\\Secrets";
    ASSERT_TRUE(Utilities::WriteProtectedRegistryString(key, u"Token", L"refresh-token"));
    BYTE raw[1024];
    // On return bytes holds the stored size. It and raw are used again below to store the same
    // block for the machine.
    DWORD bytes = sizeof raw, type = 0;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key, u"Token", RRF_RT_ANY, &type, raw, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

    WCHAR text[32] = {};
    ASSERT_TRUE(Utilities::ReadProtectedRegistryString(key, u"Token", text, 32));
    EXPECT_EQ(std::u16string(text), u"refresh-token");
    // 13 characters and the terminating zero need 14.
    EXPECT_FALSE(Utilities::ReadProtectedRegistryString(key, u"Token", text, 13));
    EXPECT_TRUE(Utilities::ReadProtectedRegistryString(key, u"Token", text, 14));
    // A plain text value is not a protected one.
    RegSetKeyValueW(HKEY_CURRENT_USER, key, u"Plain", REG_SZ, u"abc", 8);
    EXPECT_FALSE(Utilities::ReadProtectedRegistryString(key, u"Plain", text, 32));
    // The machine's value is found when the user has none.
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, u"Machine", REG_BINARY, raw, bytes);
    ASSERT_TRUE(Utilities::ReadProtectedRegistryString(key, u"Machine", text, 32));
    EXPECT_EQ(std::u16string(text), u"refresh-token");
}

} // namespace
