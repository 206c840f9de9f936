// Application profiles as the Windows device reads them from the simulated
// kernel driver's registry values: the profile name is the key, the
// executable's path the value, and the record starts {kind, value}.
#include "DeviceFixture.h"
#include "core/ApplicationProfile.h"
#include "kmt/KmtControl.h"
#include "wddm/Device.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace wddmtest;

const char* kAdapterKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000";

void SetProfile(const std::string& name, const char* path, const std::vector<uint32_t>& words,
                DWORD type = REG_BINARY) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kAdapterKey) + "\\" + name).c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, path, 0, type, reinterpret_cast<const BYTE*>(words.data()),
                             static_cast<DWORD>(words.size() * 4)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class ApplicationProfileTest : public RealDeviceTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true)}), ::Platform::Success);
        ASSERT_NE(Dev(0), nullptr);
    }
    ::Platform::Result Query(const char* name, const char* path, ::Platform::ApplicationProfile* out) const {
        const ::Platform::ApplicationProfileQuery query{name, path};
        return real->QueryApplicationProfile(&query, out);
    }
};

TEST_F(ApplicationProfileTest, AProfileIsFoundByNameAndPath) {
    SetProfile("game.exe", "C:\\Games\\game.exe", {3, 4, 99});
    SetProfile("Game (Brovel)", nullptr, {1, 0});
    const uint32_t first = KmtEscapeCount();
    ::Platform::ApplicationProfile out{};
    ASSERT_EQ(Query("game.exe", "C:\\Games\\game.exe", &out), ::Platform::Success);
    EXPECT_EQ(out.kind, 3u);
    EXPECT_EQ(out.value, 4u);

    // The size query carries both names widened, and the binary kind.
    KmtEscape e{};
    ASSERT_TRUE(KmtGetEscape(first, &e));
    EXPECT_EQ(e.code, 0x3002903u);
    std::u16string key(reinterpret_cast<const char16_t*>(e.packet + 136), 8);
    EXPECT_EQ(key, u"game.exe");
    EXPECT_EQ(At<uint16_t>(e.packet, 648), u'C');
    EXPECT_EQ(At<uint32_t>(e.packet, 1208), static_cast<uint32_t>(REG_BINARY));
    ASSERT_TRUE(KmtGetEscape(first + 1, &e));
    EXPECT_EQ(e.code, 0x3002a03u);

    ASSERT_EQ(Query("Game (Brovel)", nullptr, &out), ::Platform::Success);
    EXPECT_EQ(out.kind, 1u);
    EXPECT_EQ(out.value, 0u);
}

TEST_F(ApplicationProfileTest, MissingMistypedAndShortProfilesAreNotFound) {
    SetProfile("Short (Brovel)", nullptr, {2});
    SetProfile("Words (Brovel)", nullptr, {2, 1}, REG_DWORD);
    ::Platform::ApplicationProfile out{7, 7};
    EXPECT_EQ(Query("Nothing (Brovel)", nullptr, &out), ::Platform::Unsupported);
    EXPECT_EQ(Query("Words (Brovel)", nullptr, &out), ::Platform::Unsupported);
    EXPECT_EQ(Query("Short (Brovel)", nullptr, &out), ::Platform::ErrorInvalidValue);
    EXPECT_EQ(out.kind, 7u);
    EXPECT_EQ(out.value, 7u);
    EXPECT_EQ(Query(nullptr, nullptr, &out), ::Platform::ErrorInvalidPointer);
}

TEST_F(ApplicationProfileTest, ReadValuesAreKeptUntilTheNextRead) {
    SetProfile("A", nullptr, {5, 6});
    const void* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(Dev(0)->ReadKmdRegistryValue("A", nullptr, REG_BINARY, &buffer, &size), ::Platform::Success);
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(At<uint32_t>(static_cast<const uint8_t*>(buffer), 4), 6u);
    // A failed read frees the last one too; the destructor frees nothing twice.
    EXPECT_EQ(Dev(0)->ReadKmdRegistryValue("B", nullptr, REG_BINARY, &buffer, &size), ::Platform::Unsupported);
    EXPECT_EQ(Dev(0)->ReadKmdRegistryValue("A", nullptr, REG_BINARY, &buffer, &size), ::Platform::Success);
}

} // namespace
