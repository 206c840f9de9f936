#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "registry/ValueCache.h"
#include "win32/errors.h"
#include "win32/registry.h"

namespace {

using win32::registry::ValueCache;

// Two caches of the same hive stand for two processes: they share the
// hive's write generation.
constexpr uint32_t kHive = 2;

TEST(ValueCache, EntryServesUntilAnyWriterMovesTheGeneration) {
  ValueCache reader(kHive), writer(kHive);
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

TEST(ValueCache, WriterThatNeverFinishesTurnsCachingOffUntilTheNextWrite) {
  ValueCache reader(kHive);
  {
    ValueCache dying(kHive);
    dying.BeginWrite();  // and never EndWrite: the process died after its commit
  }
  const uint64_t odd = reader.Generation();
  ASSERT_EQ(1u, odd & 1);
  const DWORD value = 7;
  reader.Store(1, "V", odd, REG_DWORD, &value, 4);
  DWORD type = 0;
  EXPECT_EQ(nullptr, reader.Find(1, "V", reader.Generation(), &type));

  ValueCache next(kHive);
  next.BeginWrite();
  next.EndWrite();
  EXPECT_EQ(0u, reader.Generation() & 1);
  EXPECT_GT(reader.Generation(), odd);
}

TEST(ValueCache, OverlappingWritersLeaveItOddUntilTheLastOneEnds) {
  ValueCache first(kHive), second(kHive), reader(kHive);
  first.BeginWrite();
  second.BeginWrite();  // began after the first committed, before it ended
  first.EndWrite();
  EXPECT_EQ(1u, reader.Generation() & 1);
  second.EndWrite();
  EXPECT_EQ(0u, reader.Generation() & 1);
}

TEST(ValueCache, ReadsSeeWritesAndDeletesOfAnotherProcess) {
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
  ASSERT_EQ(ERROR_SUCCESS, read(&value));  // now warm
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

}  // namespace
