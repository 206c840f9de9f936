/*
 * Checks that cached registry values are served only as long as nobody has written what they came
 * from. The first tests drive ReadCache directly: a reader notes a generation, stores a value
 * under it and looks it up with the current one, while a writer brackets its change with
 * BeginWrite and EndWrite, which make the number odd and then even again. The later tests go
 * through the Reg functions and let a child process do the writing, warming the value or the open
 * beforehand where the test depends on it. They work on keys below Software\CacheTest in the
 * current user's hive.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <string>

#include "testsupport/ForkedChild.h"
#include "machine/MachineRoot.h"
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
    // An even number means that no write is under way, so a value stored under it may be served
    // later.
    ASSERT_EQ(0u, noted & 1);
    const DWORD value = 7;
    reader.Store(1, "V", noted, REG_DWORD, &value, 4);
    DWORD type = 0;
    ASSERT_NE(nullptr, reader.Find(1, "V", reader.Generation(), &type));
    EXPECT_EQ(REG_DWORD, type);
    // A name that was never stored misses even though the generation still matches.
    EXPECT_EQ(nullptr, reader.Find(1, "W", reader.Generation(), &type));

    writer.BeginWrite();
    EXPECT_EQ(1u, reader.Generation() & 1);
    EXPECT_EQ(nullptr, reader.Find(1, "V", reader.Generation(), &type));
    writer.EndWrite();
    EXPECT_EQ(0u, reader.Generation() & 1);
    // The number is even again but must differ from the one noted. If it came back to the same
    // number, the value from before the write would be served again.
    EXPECT_EQ(nullptr, reader.Find(1, "V", reader.Generation(), &type));
}

TEST(ReadCache, WriterThatNeverFinishesTurnsCachingOffUntilTheNextWrite) {
    ReadCache reader(kHive);
    {
        // The inner scope destroys this cache between its BeginWrite and any EndWrite. The
        // assertion below needs the number to stay odd after that, so destruction must not finish
        // the write.
        ReadCache dying(kHive);
        dying.BeginWrite(); // and never EndWrite: the process died after its commit
    }
    const uint64_t odd = reader.Generation();
    ASSERT_EQ(1u, odd & 1);
    const DWORD value = 7;
    // The lookup passes the same odd number the value was stored under and must still miss: equal
    // numbers are not enough, they have to be even too.
    reader.Store(1, "V", odd, REG_DWORD, &value, 4);
    DWORD type = 0;
    EXPECT_EQ(nullptr, reader.Find(1, "V", reader.Generation(), &type));

    // A complete write has to recover from the leftover odd number. Simply adding one at each end
    // would turn 5 into 6 and then 7, which is odd again and would keep caching off.
    ReadCache next(kHive);
    next.BeginWrite();
    next.EndWrite();
    EXPECT_EQ(0u, reader.Generation() & 1);
    EXPECT_GT(reader.Generation(), odd);
}

TEST(ReadCache, WriteToSomeKeysLeavesWhatWasReadOfOthersValid) {
    ReadCache reader(kHive), writer(kHive);
    const DWORD value = 7;
    // Each entry is stored under the generation of its own key, so a write that names key 2 can
    // end one entry and spare the other.
    for (win32::registry::KeyId key : {1, 2}) reader.Store(key, "V", reader.Generation(key), REG_DWORD, &value, 4);
    DWORD type = 0;
    writer.BeginWrite({2});
    EXPECT_NE(nullptr, reader.Find(1, "V", reader.Generation(1), &type));
    EXPECT_EQ(1u, reader.Generation(2) & 1);
    writer.EndWrite();
    EXPECT_NE(nullptr, reader.Find(1, "V", reader.Generation(1), &type));
    EXPECT_EQ(nullptr, reader.Find(2, "V", reader.Generation(2), &type));

    // A write over a whole subtree ends everything kept of the hive.
    writer.BeginWrite();
    writer.EndWrite();
    EXPECT_EQ(nullptr, reader.Find(1, "V", reader.Generation(1), &type));
}

TEST(ReadCache, OverlappingWritersLeaveItOddUntilTheLastOneEnds) {
    ReadCache first(kHive), second(kHive), reader(kHive);
    first.BeginWrite();
    second.BeginWrite(); // began after the first committed, before it ended
    first.EndWrite();
    // The first writer's end must not make the number even while the second is still writing, or a
    // reader could keep data that the second is about to replace.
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
    // Reads go through the handle opened above, while the children below write by path. A child's
    // change therefore has to reach a handle it never used.
    auto read = [&](DWORD* value) {
        // The size goes in as the buffer's capacity and comes back as the data's length, so it is
        // set anew for each read.
        DWORD size = 4;
        return RegQueryValueExW(key, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    };
    DWORD value = 0;
    ASSERT_EQ(ERROR_SUCCESS, read(&value));
    ASSERT_EQ(ERROR_SUCCESS, read(&value)); // now warm
    EXPECT_EQ(1u, value);

    // The child's result is the registry error code, so 0 stands for ERROR_SUCCESS.
    EXPECT_EQ(0, valtor::test::RunInChild([path] {
                  const DWORD two = 2;
                  return RegSetKeyValueW(HKEY_CURRENT_USER, path, u"V", REG_DWORD, &two, 4);
              }));
    ASSERT_EQ(ERROR_SUCCESS, read(&value));
    EXPECT_EQ(2u, value);

    EXPECT_EQ(0, valtor::test::RunInChild([path] { return RegDeleteKeyValueW(HKEY_CURRENT_USER, path, u"V"); }));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, read(&value));
    EXPECT_EQ(0, valtor::test::RunInChild([path] { return RegDeleteTreeW(HKEY_CURRENT_USER, path); }));
    // The handle outlives its key, so the error is now that the key was deleted, not that the
    // value was not found.
    EXPECT_EQ(ERROR_KEY_DELETED, read(&value));
    RegCloseKey(key);
}

} // namespace

namespace {

// The hive file is changed behind the layer's back, so a read that still
// answers the old value shows it came from what this process kept.
TEST(ReadCache, AnotherProcessWritingOneKeyLeavesTheValuesReadOfOthersWarm) {
    const char16_t* kept = u"Software\\CacheTest\\Kept";
    const char16_t* other = u"Software\\CacheTest\\Other";
    const DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, kept, u"Kept", REG_DWORD, &one, 4));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, other, u"Other", REG_DWORD, &one, 4));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kept, 0, KEY_READ, &key));
    auto read = [&] {
        DWORD value = 0, size = 4;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegQueryValueExW(key, u"Kept", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
        return value;
    };
    // This read has to come before the file is changed, because it is what puts the value 1 into
    // the cache.
    ASSERT_EQ(1u, read());

    sqlite3* db = nullptr;
    const std::string hive = (valtor::machine::Folder("registry") / "HKCU.db").string();
    // The update goes straight to the database without a registry call, so no generation moves.
    // The blob x'09000000' is the DWORD 9 in little-endian order, and a later read answering 9
    // would have gone to the file.
    ASSERT_EQ(SQLITE_OK, sqlite3_open(hive.c_str(), &db));
    // "KEPT" folded: UTF-16 code units, big-endian.
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "UPDATE vals SET data=x'09000000' WHERE fold=x'004B004500500054'", nullptr,
                                      nullptr, nullptr));
    sqlite3_close(db);

    EXPECT_EQ(0, valtor::test::RunInChild([other] {
                  const DWORD two = 2;
                  return RegSetKeyValueW(HKEY_CURRENT_USER, other, u"Other", REG_DWORD, &two, 4);
              }));
    // The answer is still 1 and not 9, although another key of the same hive has just been
    // written.
    EXPECT_EQ(1u, read());

    EXPECT_EQ(0, valtor::test::RunInChild([kept] {
                  const DWORD three = 3;
                  return RegSetKeyValueW(HKEY_CURRENT_USER, kept, u"Kept", REG_DWORD, &three, 4);
              }));
    // Now the key itself was written, so the kept value must give way to the 3 in the hive.
    EXPECT_EQ(3u, read());
    RegCloseKey(key);
}

TEST(ReadCache, OpensFollowKeysDeletedAndRecreatedByAnotherProcess) {
    const char16_t* path = u"Software\\CacheTest\\Opened";
    auto open = [path](HKEY* key) { return RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, key); };
    const DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, path, u"V", REG_DWORD, &one, 4));
    // The second open can be answered from what the first one found, which is the state the
    // deletion below has to undo.
    for (int warm = 0; warm < 2; ++warm) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, open(&key));
        RegCloseKey(key);
    }
    EXPECT_EQ(0, valtor::test::RunInChild([path] { return RegDeleteTreeW(HKEY_CURRENT_USER, path); }));
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, open(&key));

    EXPECT_EQ(0, valtor::test::RunInChild([path] {
                  const DWORD two = 2;
                  return RegSetKeyValueW(HKEY_CURRENT_USER, path, u"V", REG_DWORD, &two, 4);
              }));
    // The child's write recreated the missing key. The open must reach the new key with its 2, and
    // neither repeat the failure just seen nor return to the deleted key with its 1.
    ASSERT_EQ(ERROR_SUCCESS, open(&key));
    DWORD value = 0, size = 4;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(2u, value);
    RegCloseKey(key);
}

// Another process rewrites one value again and again, with data of every
// size the cache treats apart (inline, beside the records, too large to
// keep), and this one reads it right after each write, with a value of the
// same key the writer never touches: every read answers what is in the hive.
TEST(ReadCache, EachReadRightAfterAnotherProcessRewroteTheValueSeesTheNewData) {
    const char16_t* path = u"Software\\CacheTest\\Rewritten";
    const DWORD fixed = 42;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, path, u"Fixed", REG_DWORD, &fixed, 4));
    // The round selects size and filler, and its low four bytes replace the start, so the data of
    // different rounds differs. Round 5 gives 30 bytes: 5, 0, 0, 0 and then 26 times 'f'. Round 40
    // gives just its four number bytes.
    auto bytesOf = [](uint64_t round) {
        static constexpr size_t kSizes[] = {4, 30, 200, 5000};
        std::string bytes(kSizes[round % 4], static_cast<char>('a' + round % 26));
        std::memcpy(bytes.data(), &round, 4);
        return bytes;
    };
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, path, u"V", REG_BINARY, bytesOf(0).data(), 4));
    valtor::test::ForkedChild writer([&](valtor::test::ForkedChild& self) {
        // Each number received is one write to make. Zero or kNoValue ends the loop and the child.
        for (uint64_t round; (round = self.Await()) != valtor::test::ForkedChild::kNoValue && round != 0;) {
            const std::string bytes = bytesOf(round);
            if (RegSetKeyValueW(HKEY_CURRENT_USER, path, u"V", REG_BINARY, bytes.data(),
                                static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
                return 1;
            // The number goes back only after the write has returned, so the parent's next read
            // must already see the new data.
            self.Send(round);
        }
        return 0;
    });
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key));
    auto read = [key](const char16_t* name) {
        // The buffer is larger than the longest data of 5000 bytes, so each size fits, and the
        // returned size cuts the string to the real length.
        std::string out(8192, '\0');
        DWORD size = static_cast<DWORD>(out.size());
        if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(out.data()), &size) != ERROR_SUCCESS)
            return std::string("(failed)");
        out.resize(size);
        return out;
    };
    const std::string fixedBytes(reinterpret_cast<const char*>(&fixed), 4);
    for (int warm = 0; warm < 2; ++warm) ASSERT_EQ(bytesOf(0).substr(0, 4), read(u"V"));
    for (uint64_t round = 1; round <= 40; ++round) {
        writer.Go(round);
        ASSERT_EQ(round, writer.Receive()) << "the writer did not write";
        EXPECT_EQ(bytesOf(round), read(u"V")) << round;
        EXPECT_EQ(fixedBytes, read(u"Fixed")) << round;
        // Nothing was written since the last read of V, so this one may be served from the cache
        // and must give the same bytes.
        EXPECT_EQ(bytesOf(round), read(u"V")) << round << " (kept)";
    }
    // Zero makes the child leave its loop. It has to be sent before Wait, since the child would
    // otherwise still be waiting for a round.
    writer.Go(0);
    EXPECT_EQ(0, writer.Wait());
    RegCloseKey(key);
}

} // namespace
