#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/ForkedChild.h"
#include "win32/base.h"
#include "win32/errors.h"
#include "win32/registry.h"

// Enumeration by index answers from one read of the key for a whole pass; a
// write from this or another process between two calls must show in the
// next call, as each call on Windows reads the key as it is.
namespace {

class Enumeration : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("Software\\EnumerationTest\\") + info->name();
        path_ = std::u16string(name.begin(), name.end());
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key_, nullptr));
    }
    void TearDown() override { RegCloseKey(key_); }

    static std::u16string Name(int i) {
        const std::string n = "Item" + std::to_string(1000 + i);
        return std::u16string(n.begin(), n.end());
    }

    void Fill(int count, bool subKeys) {
        for (int i = 0; i < count; ++i) {
            if (subKeys) {
                HKEY sub = nullptr;
                ASSERT_EQ(ERROR_SUCCESS,
                          RegCreateKeyExW(key_, Name(i).c_str(), 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr));
                RegCloseKey(sub);
            } else {
                const DWORD value = static_cast<DWORD>(i);
                ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, Name(i).c_str(), 0, REG_DWORD,
                                                        reinterpret_cast<const BYTE*>(&value), sizeof value));
            }
        }
    }

    LONG At(bool subKeys, DWORD index, std::u16string* name, DWORD* value = nullptr) {
        WCHAR buffer[64];
        DWORD chars = 64, data = 0, size = sizeof data;
        LONG r = subKeys ? RegEnumKeyExW(key_, index, buffer, &chars, nullptr, nullptr, nullptr, nullptr)
                         : RegEnumValueW(key_, index, buffer, &chars, nullptr, nullptr, reinterpret_cast<BYTE*>(&data),
                                         &size);
        if (r == ERROR_SUCCESS) {
            name->assign(buffer, chars);
            if (value) *value = data;
        }
        return r;
    }

    std::u16string path_;
    HKEY key_ = nullptr;
};

// Enough items to pass the index where answers start to come from one read.
constexpr int kItems = 100;

TEST_F(Enumeration, WholePassListsEveryItemInOrderAndEndsAtTheCount) {
    for (bool subKeys : {false, true}) {
        SCOPED_TRACE(subKeys ? "subkeys" : "values");
        Fill(kItems, subKeys);
        std::u16string name;
        for (int i = 0; i < kItems; ++i) {
            DWORD value = 0;
            ASSERT_EQ(ERROR_SUCCESS, At(subKeys, static_cast<DWORD>(i), &name, &value)) << i;
            EXPECT_EQ(Name(i), name);
            if (!subKeys) {
                EXPECT_EQ(static_cast<DWORD>(i), value);
            }
        }
        EXPECT_EQ(ERROR_NO_MORE_ITEMS, At(subKeys, kItems, &name));
        EXPECT_EQ(ERROR_NO_MORE_ITEMS, At(subKeys, kItems + 1000, &name));
    }
}

TEST_F(Enumeration, WritesBetweenCallsShowInTheNextCall) {
    for (bool subKeys : {false, true}) {
        SCOPED_TRACE(subKeys ? "subkeys" : "values");
        Fill(kItems, subKeys);
        std::u16string name;
        ASSERT_EQ(ERROR_SUCCESS, At(subKeys, 60, &name));
        ASSERT_EQ(Name(60), name);
        // Deleted here: the item after it moves up.
        if (subKeys)
            ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(key_, Name(60).c_str()));
        else
            ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(key_, Name(60).c_str()));
        ASSERT_EQ(ERROR_SUCCESS, At(subKeys, 60, &name));
        EXPECT_EQ(Name(61), name);
        // Added by another process: it is there at the end of the pass.
        const std::u16string path = path_;
        const std::u16string added = Name(kItems);
        ASSERT_EQ(0, valtor::test::RunInChild([&] {
                      HKEY key = nullptr;
                      if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
                          return 1;
                      const DWORD value = 7;
                      HKEY sub = nullptr;
                      LONG r =
                          subKeys ? RegCreateKeyExW(key, added.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr)
                                  : RegSetValueExW(key, added.c_str(), 0, REG_DWORD,
                                                   reinterpret_cast<const BYTE*>(&value), 4);
                      return r == ERROR_SUCCESS ? 0 : 2;
                  }));
        ASSERT_EQ(ERROR_SUCCESS, At(subKeys, kItems - 1, &name));
        EXPECT_EQ(added, name);
        EXPECT_EQ(ERROR_NO_MORE_ITEMS, At(subKeys, kItems, &name));
    }
}

TEST_F(Enumeration, DeletedKeyAnswersKeyDeletedPastTheFirstIndexes) {
    Fill(kItems, false);
    std::u16string name;
    ASSERT_EQ(ERROR_SUCCESS, At(false, 70, &name));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()));
    EXPECT_EQ(ERROR_KEY_DELETED, At(false, 71, &name));
    EXPECT_EQ(ERROR_KEY_DELETED, At(false, 0, &name));
}

} // namespace
