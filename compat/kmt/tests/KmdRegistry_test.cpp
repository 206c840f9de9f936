// The kernel driver's registry values under the adapter's key of the machine
// root, asked in two steps: the size query hands out a token, the read with
// that token fills the caller's buffer.
#include "KmtFixture.h"

#include "win32/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kmttest::SendEscape;

const char* kPath = "\\\\?\\PCI#VEN_1EB5&DEV_7000#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";
const char* kAdapterKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000";

uint32_t At(const std::vector<uint8_t>& p, size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, p.data() + offset, 4);
    return v;
}
void Put(std::vector<uint8_t>* p, size_t offset, const void* v, size_t n) { std::memcpy(p->data() + offset, v, n); }
void Put32(std::vector<uint8_t>* p, size_t offset, uint32_t v) { Put(p, offset, &v, 4); }

std::vector<uint8_t> Header(uint32_t code, size_t size) {
    std::vector<uint8_t> p(size, 0);
    Put32(&p, 0, 128);
    Put32(&p, 4, 0x10000);
    Put32(&p, 8, code);
    Put32(&p, 12, 3);
    return p;
}

// Stores a value of the registry type under the adapter key's subkey.
void SetValue(const std::string& subkey, const std::string& value, DWORD type, const std::vector<uint8_t>& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kAdapterKey) + "\\" + subkey).c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, value.empty() ? nullptr : value.c_str(), 0, type, bytes.data(),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class KmtRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        kmttest::UseCatalogue(std::string(R"({"adapters": [{"path": ")") + kmttest::EscapeJson(kPath) +
                              R"(", "gpus": [{"familyId": 141}]}]})");
        o = kmttest::OpenDevice(kPath);
    }
    // The size query: its reply status, the size and the token.
    uint32_t AskSize(const std::u16string& key, const std::u16string& value, uint32_t kind, uint32_t* size,
                     uint64_t* token) const {
        std::vector<uint8_t> p = Header(0x3002903, 1352);
        Put32(&p, 128, 1152);
        Put32(&p, 132, 1152);
        Put(&p, 136, key.data(), 2 * key.size());
        Put(&p, 648, value.data(), 2 * value.size());
        Put32(&p, 1208, kind);
        const uint32_t status = SendEscape(o.adapter, o.device, &p);
        *size = At(p, 1292);
        std::memcpy(token, p.data() + 1296, 8);
        return status;
    }
    uint32_t Read(uint32_t size, uint64_t token, std::vector<uint8_t>* out) const {
        std::vector<uint8_t> p = Header(0x3002a03, 264);
        Put32(&p, 136, size);
        Put(&p, 140, &token, 8);
        const uint64_t address = reinterpret_cast<uint64_t>(out->data());
        Put(&p, 148, &address, 8);
        return SendEscape(o.adapter, o.device, &p);
    }
    kmttest::Opened o;
};

TEST_F(KmtRegistry, AValueIsSizedThenReadWithItsToken) {
    SetValue("Profiles\\Game (Brovel)", "C:\\Games\\game.exe", REG_BINARY, {1, 0, 0, 0, 3, 0, 0, 0});
    SetValue("Profiles\\Other", "", REG_BINARY, {2, 0, 0, 0, 9, 0, 0, 0, 7});
    uint32_t size = 0;
    uint64_t token = 0;
    ASSERT_EQ(AskSize(u"Profiles\\Game (Brovel)", u"C:\\Games\\game.exe", REG_BINARY, &size, &token), 0u);
    ASSERT_EQ(size, 8u);
    std::vector<uint8_t> out(8, 0xEE);
    ASSERT_EQ(Read(size, token, &out), 0u);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 0, 0, 0, 3, 0, 0, 0}));
    // A token serves one read.
    EXPECT_EQ(Read(size, token, &out), 3u);

    // No value name: the subkey's default value.
    ASSERT_EQ(AskSize(u"Profiles\\Other", u"", REG_BINARY, &size, &token), 0u);
    EXPECT_EQ(size, 9u);
}

TEST_F(KmtRegistry, MissingValuesWrongKindsAndStaleReadsAreRefused) {
    SetValue("Profiles\\Game", "", REG_BINARY, {1, 0, 0, 0});
    uint32_t size = 0;
    uint64_t token = 0;
    EXPECT_EQ(AskSize(u"Profiles\\Nothing", u"", REG_BINARY, &size, &token), 1u);
    EXPECT_EQ(AskSize(u"Profiles\\Game", u"other", REG_BINARY, &size, &token), 1u);
    EXPECT_EQ(AskSize(u"Profiles\\Game", u"", REG_DWORD, &size, &token), 1u);
    std::vector<uint8_t> out(16, 0);
    EXPECT_EQ(Read(4, 12345, &out), 3u);

    // The value grew between its size query and its read: nothing is written.
    ASSERT_EQ(AskSize(u"Profiles\\Game", u"", REG_BINARY, &size, &token), 0u);
    SetValue("Profiles\\Game", "", REG_BINARY, {1, 0, 0, 0, 5, 0, 0, 0});
    EXPECT_EQ(Read(size, token, &out), 3u);
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0));
}

TEST_F(KmtRegistry, NamesAreReadUpToTheirFullFieldWithoutATerminator) {
    SetValue("Profiles", std::string(256, 'v'), REG_BINARY, {4});
    uint32_t size = 0;
    uint64_t token = 0;
    EXPECT_EQ(AskSize(u"Profiles", std::u16string(256, u'v'), REG_BINARY, &size, &token), 0u);
    EXPECT_EQ(size, 1u);
}

} // namespace
