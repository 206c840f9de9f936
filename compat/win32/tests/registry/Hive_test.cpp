#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <vector>

#include "testsupport/ForkedChild.h"
#include "machine/MachineRoot.h"
#include "win32/base.h"
#include "win32/errors.h"
#include "win32/registry.h"

namespace {

namespace fs = std::filesystem;
using valtor::test::ForkedChild;
using valtor::test::RunInChild;

TEST(Hive, ConcurrentWritersInTwoProcessesLoseNothing) {
    constexpr int kRounds = 150;
    const char16_t* path = u"Software\\HiveTest\\Race";
    RegDeleteTreeW(HKEY_CURRENT_USER, path);
    auto writer = [path](char16_t tag) {
        return [path, tag] {
            int failures = 0;
            for (int i = 0; i < kRounds; ++i) {
                HKEY key = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)) {
                    ++failures;
                    continue;
                }
                const std::u16string name = std::u16string(1, tag) + u"_" +
                                            std::u16string(1, char16_t(u'0' + i / 100)) + char16_t(u'0' + i / 10 % 10) +
                                            char16_t(u'0' + i % 10);
                const DWORD value = static_cast<DWORD>(i);
                failures +=
                    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) != 0;
                failures += RegSetValueExW(key, u"Last", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) != 0;
                // Both writers create and delete the same subkey too.
                HKEY temp = nullptr;
                LONG made = RegCreateKeyExW(key, u"Temp", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &temp, nullptr);
                failures += made != 0;
                if (made == 0) RegCloseKey(temp);
                LONG deleted = RegDeleteKeyW(key, u"Temp");
                failures += deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND;
                RegCloseKey(key);
            }
            return failures > 100 ? 100 : failures;
        };
    };
    ForkedChild a(writer(u'a'));
    ForkedChild b(writer(u'b'));
    EXPECT_EQ(0, a.Wait());
    EXPECT_EQ(0, b.Wait());

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key));
    DWORD values = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                              nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(2u * kRounds + 1, values);
    DWORD last = 0, size = 4;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Last", nullptr, nullptr, reinterpret_cast<BYTE*>(&last), &size));
    EXPECT_EQ(DWORD(kRounds - 1), last);
    RegCloseKey(key);
}

TEST(Hive, ProcessesCreatingANewHiveAtOnceAllSucceed) {
    const fs::path hive = valtor::machine::Folder("registry") / "HKU.db";
    for (int round = 0; round < 3; ++round) {
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(hive.string() + suffix, ec);
        std::vector<std::unique_ptr<ForkedChild>> children;
        for (char16_t tag = u'a'; tag < u'e'; ++tag)
            children.push_back(std::make_unique<ForkedChild>([tag] {
                const DWORD value = 1;
                const std::u16string name(1, tag);
                const LONG r = RegSetKeyValueW(HKEY_USERS, u"Race\\Created", name.c_str(), REG_DWORD, &value, 4);
                return r == ERROR_SUCCESS ? 0 : r > 250 ? 250 : static_cast<int>(r);
            }));
        for (auto& child : children) EXPECT_EQ(0, child->Wait()) << "round " << round;
    }
    EXPECT_EQ(0, RunInChild([] {
                  DWORD values = 0;
                  HKEY key = nullptr;
                  if (RegOpenKeyExW(HKEY_USERS, u"Race\\Created", 0, KEY_READ, &key)) return 1;
                  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                                   nullptr, nullptr);
                  return values == 4 ? 0 : 2;
              }));
}

TEST(Hive, WritesOfAChildAreSeenByTheParentAndTheReverse) {
    const char16_t* path = u"Software\\HiveTest\\Shared";
    const DWORD mine = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, path, u"Parent", REG_DWORD, &mine, 4));
    EXPECT_EQ(0, RunInChild([path] {
                  DWORD read = 0, size = 4;
                  if (RegGetValueW(HKEY_CURRENT_USER, path, u"Parent", RRF_RT_REG_DWORD, nullptr, &read, &size) ||
                      read != 1)
                      return 1;
                  const DWORD theirs = 2;
                  return RegSetKeyValueW(HKEY_CURRENT_USER, path, u"Child", REG_DWORD, &theirs, 4) ? 2 : 0;
              }));
    DWORD read = 0, size = 4;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, path, u"Child", RRF_RT_REG_DWORD, nullptr, &read, &size));
    EXPECT_EQ(2u, read);
}

TEST(Hive, FilesAreReadableByTheUserAlone) {
    const DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\HiveTest", u"v", REG_DWORD, &one, 4));
    const fs::path file = valtor::machine::Folder("registry") / "HKLM.db";
    ASSERT_TRUE(fs::exists(file));
    const auto perms = fs::status(file).permissions();
    EXPECT_EQ(fs::perms::none, perms & (fs::perms::group_all | fs::perms::others_all));
}

// A hive file that is not what this layer wrote gives a clear error on every
// call and never a crash. HKEY_USERS is the hive these cases spoil, in a child
// process each, and the file is removed afterwards.
class CorruptHive : public ::testing::Test {
protected:
    void TearDown() override { RemoveHive(); }

    static fs::path HivePath() { return valtor::machine::Folder("registry") / "HKU.db"; }
    static void RemoveHive() {
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(HivePath().string() + suffix, ec);
    }
    // Replaces the hive with `bytes` as a new file.
    static void Replace(const std::string& bytes) {
        const fs::path temp = HivePath().string() + ".new";
        std::ofstream(temp, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        RemoveHive();
        fs::rename(temp, HivePath());
    }
    static std::string Read() {
        std::ifstream in(HivePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A real hive with enough keys to span several pages, moved fully into
    // the database file.
    static int FillHive() {
        RemoveHive();
        for (int i = 0; i < 200; ++i) {
            const std::u16string path = u"Filler\\Key" + std::u16string(1, char16_t(u'A' + i % 26)) +
                                        std::u16string(1, char16_t(u'a' + i / 26));
            const DWORD value = static_cast<DWORD>(i);
            if (RegSetKeyValueW(HKEY_USERS, path.c_str(), u"value", REG_DWORD, &value, 4)) return 1;
        }
        return RegFlushKey(HKEY_USERS) ? 2 : 0;
    }
    // Opening, reading and enumerating the keys FillHive made report the damage.
    static int ExpectFillerCorrupt() {
        HKEY key = nullptr;
        LONG open = RegOpenKeyExW(HKEY_USERS, u"Filler\\KeyAa", 0, KEY_READ, &key);
        DWORD size = 4;
        LONG query = RegGetValueW(HKEY_USERS, u"Filler\\KeyBb", u"value", RRF_RT_ANY, nullptr, nullptr, &size);
        WCHAR name[64];
        DWORD chars = 64;
        LONG enumerate = RegEnumKeyExW(HKEY_USERS, 0, name, &chars, nullptr, nullptr, nullptr, nullptr);
        return open == ERROR_REGISTRY_CORRUPT && query == ERROR_REGISTRY_CORRUPT && enumerate == ERROR_REGISTRY_CORRUPT
                   ? 0
                   : 1;
    }

    // Every call on the hive fails with the corruption error.
    static int ExpectCorrupt() {
        int wrong = 0;
        HKEY key = nullptr;
        wrong += RegOpenKeyExW(HKEY_USERS, u"Some\\Key", 0, KEY_READ, &key) != ERROR_REGISTRY_CORRUPT;
        wrong += RegCreateKeyExW(HKEY_USERS, u"Some\\Key", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
                 ERROR_REGISTRY_CORRUPT;
        const DWORD value = 1;
        wrong += RegSetKeyValueW(HKEY_USERS, nullptr, u"v", REG_DWORD, &value, 4) != ERROR_REGISTRY_CORRUPT;
        DWORD size = 4;
        wrong += RegQueryValueExW(HKEY_USERS, u"v", nullptr, nullptr, nullptr, &size) != ERROR_REGISTRY_CORRUPT;
        // Other hives are unaffected.
        wrong += RegSetKeyValueW(HKEY_CURRENT_USER, u"Software\\HiveTest", u"v", REG_DWORD, &value, 4) != ERROR_SUCCESS;
        return wrong;
    }
};

TEST_F(CorruptHive, NotADatabase) {
    EXPECT_EQ(0, RunInChild([] {
                  Replace(std::string(8192, '\x5A'));
                  return ExpectCorrupt();
              }));
}

TEST_F(CorruptHive, HiveOfAnUnknownLayoutVersion) {
    ASSERT_EQ(0, RunInChild([] {
                  RemoveHive();
                  const DWORD value = 1;
                  if (RegSetKeyValueW(HKEY_USERS, u"K", u"v", REG_DWORD, &value, 4)) return 1;
                  return RegFlushKey(HKEY_USERS) ? 2 : 0;
              }));
    std::string bytes = Read();
    ASSERT_GT(bytes.size(), 100u);
    bytes[63] = 77; // the database header's user version, which holds the layout
    EXPECT_EQ(0, RunInChild([bytes] {
                  Replace(bytes);
                  return ExpectCorrupt();
              }));
}

TEST_F(CorruptHive, DamagedPagesBehindAValidHeader) {
    ASSERT_EQ(0, RunInChild(FillHive));
    std::string bytes = Read();
    ASSERT_GT(bytes.size(), 3 * 4096u);
    for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    EXPECT_EQ(0, RunInChild([bytes] {
                  Replace(bytes);
                  return ExpectFillerCorrupt();
              }));
}

// Pages whose headers are sound but whose cells are said to lie past the
// page's end: every lookup through them reports the damage.
TEST_F(CorruptHive, CellsPointingPastTheirPage) {
    ASSERT_EQ(0, RunInChild(FillHive));
    std::string bytes = Read();
    const size_t pageSize = static_cast<uint8_t>(bytes[16]) << 8 | static_cast<uint8_t>(bytes[17]);
    ASSERT_GE(pageSize, 512u);
    ASSERT_GT(bytes.size(), 3 * pageSize);
    int damaged = 0;
    for (size_t page = pageSize; page + pageSize <= bytes.size(); page += pageSize) {
        const uint8_t kind = static_cast<uint8_t>(bytes[page]);
        if (kind != 0x02 && kind != 0x05 && kind != 0x0A && kind != 0x0D) continue; // b-tree pages only
        const size_t header = kind == 0x0A || kind == 0x0D ? 8 : 12;
        const size_t cells = static_cast<uint8_t>(bytes[page + 3]) << 8 | static_cast<uint8_t>(bytes[page + 4]);
        for (size_t c = 0; c < cells; ++c) {
            bytes[page + header + 2 * c] = static_cast<char>(0xFF);
            bytes[page + header + 2 * c + 1] = static_cast<char>(0xF0);
        }
        damaged += cells > 0;
    }
    ASSERT_GT(damaged, 1);
    EXPECT_EQ(0, RunInChild([bytes] {
                  Replace(bytes);
                  return ExpectFillerCorrupt();
              }));
}

TEST_F(CorruptHive, RepairedFileIsUsedAgain) {
    EXPECT_EQ(0, RunInChild([] {
                  Replace("garbage");
                  HKEY key = nullptr;
                  if (RegCreateKeyExW(HKEY_USERS, u"K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
                      ERROR_REGISTRY_CORRUPT)
                      return 1;
                  RemoveHive();
                  if (RegCreateKeyExW(HKEY_USERS, u"K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
                      return 2;
                  return RegCloseKey(key) ? 3 : 0;
              }));
}

} // namespace
