#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "registry/ReadCache.h"
#include "win32/errors.h"
#include "win32/registry.h"

namespace {

using win32::registry::ReadCache;

// Two caches of the same hive stand for two processes: they share the
// hive's write generation.
constexpr uint32_t kHive = 2;

TEST(ReadCache, EntryServesUntilAnyWriterMovesTheGeneration) {
    ReadCache reader(kHive), writer(kHive);
    const uint64_t noted = reader.Generation();
    ASSERT_EQ(0u, noted & 1);
    const DWORD value = 7;
    reader.Store(1, "V", noted, REG_DWORD, &value, 4);
    DWORD type = 0;
    ASSERT_NE(nullptr, reader.Find(1, "V", reader.Generation(), &type));
    EXPECT_EQ(REG_DWORD, type);
    EXPECT_EQ(nullptr, reader.Find(1, "W", reader.Generation(), &type));

    writer.BeginWrite();
    EXPECT_EQ(1u, reader.Generation() & 1);
    EXPECT_EQ(nullptr, reader.Find(1, "V", reader.Generation(), &type));
    writer.EndWrite();
    EXPECT_EQ(0u, reader.Generation() & 1);
    EXPECT_EQ(nullptr, reader.Find(1, "V", reader.Generation(), &type));
}

TEST(ReadCache, WriterThatNeverFinishesTurnsCachingOffUntilTheNextWrite) {
    ReadCache reader(kHive);
    {
        ReadCache dying(kHive);
        dying.BeginWrite(); // and never EndWrite: the process died after its commit
    }
    const uint64_t odd = reader.Generation();
    ASSERT_EQ(1u, odd & 1);
    const DWORD value = 7;
    reader.Store(1, "V", odd, REG_DWORD, &value, 4);
    DWORD type = 0;
    EXPECT_EQ(nullptr, reader.Find(1, "V", reader.Generation(), &type));

    ReadCache next(kHive);
    next.BeginWrite();
    next.EndWrite();
    EXPECT_EQ(0u, reader.Generation() & 1);
    EXPECT_GT(reader.Generation(), odd);
}

TEST(ReadCache, OverlappingWritersLeaveItOddUntilTheLastOneEnds) {
    ReadCache first(kHive), second(kHive), reader(kHive);
    first.BeginWrite();
    second.BeginWrite(); // began after the first committed, before it ended
    first.EndWrite();
    EXPECT_EQ(1u, reader.Generation() & 1);
    second.EndWrite();
    EXPECT_EQ(0u, reader.Generation() & 1);
}

TEST(ReadCache, ReadsSeeWritesAndDeletesOfAnotherProcess) {
    const char16_t* path = u"Software\\CacheTest";
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    auto read = [&](DWORD* value) {
        DWORD size = 4;
        return RegQueryValueExW(key, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    };
    DWORD value = 0;
    ASSERT_EQ(ERROR_SUCCESS, read(&value));
    ASSERT_EQ(ERROR_SUCCESS, read(&value)); // now warm
    EXPECT_EQ(1u, value);

    EXPECT_EQ(0, win32::test::RunInChild([path] {
                  const DWORD two = 2;
                  return RegSetKeyValueW(HKEY_CURRENT_USER, path, u"V", REG_DWORD, &two, 4);
              }));
    ASSERT_EQ(ERROR_SUCCESS, read(&value));
    EXPECT_EQ(2u, value);

    EXPECT_EQ(0, win32::test::RunInChild([path] { return RegDeleteKeyValueW(HKEY_CURRENT_USER, path, u"V"); }));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, read(&value));
    EXPECT_EQ(0, win32::test::RunInChild([path] { return RegDeleteTreeW(HKEY_CURRENT_USER, path); }));
    EXPECT_EQ(ERROR_KEY_DELETED, read(&value));
    RegCloseKey(key);
}

} // namespace

namespace {

TEST(ReadCache, OpensFollowKeysDeletedAndRecreatedByAnotherProcess) {
    const char16_t* path = u"Software\\CacheTest\\Opened";
    auto open = [path](HKEY* key) { return RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, key); };
    const DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, path, u"V", REG_DWORD, &one, 4));
    for (int warm = 0; warm < 2; ++warm) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, open(&key));
        RegCloseKey(key);
    }
    EXPECT_EQ(0, win32::test::RunInChild([path] { return RegDeleteTreeW(HKEY_CURRENT_USER, path); }));
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, open(&key));

    EXPECT_EQ(0, win32::test::RunInChild([path] {
                  const DWORD two = 2;
                  return RegSetKeyValueW(HKEY_CURRENT_USER, path, u"V", REG_DWORD, &two, 4);
              }));
    ASSERT_EQ(ERROR_SUCCESS, open(&key));
    DWORD value = 0, size = 4;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(2u, value);
    RegCloseKey(key);
}

} // namespace
