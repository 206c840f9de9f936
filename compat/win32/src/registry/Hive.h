#pragma once
// One registry hive: a SQLite database under <root>/registry that every
// process of the machine root opens. Each process keeps one connection per
// hive with its statements prepared once; every write is one IMMEDIATE
// transaction, so writers in several processes queue on SQLite's lock (with a
// busy timeout) instead of failing or losing an update.
//
// Keys are rows with a parent; ids are never reused, so a handle whose key was
// deleted (even if a key of the same path came back) reads ERROR_KEY_DELETED.
// Names keep their case; lookups use a folded copy stored big-endian so that
// SQLite's byte order is the order of UTF-16 code units, which is the order
// in which subkeys enumerate.
//
// Warm reads and opens are served from a ReadCache without touching SQLite,
// and enumeration past the first few indexes from an EnumSnapshots.
//
// Every method returns a Windows error code (ERROR_SUCCESS on success).
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "registry/EnumSnapshot.h"
#include "registry/KeyChange.h"
#include "registry/ReadCache.h"
#include "win32/base.h"

struct sqlite3;
struct sqlite3_stmt;

namespace win32::registry {

constexpr KeyId kRootKey = 1;

enum class HiveId : uint32_t { CurrentUser = 0, LocalMachine = 1, Users = 2 };
constexpr uint32_t kHiveCount = 3;

struct KeyInfo {
    std::u16string className;
    uint64_t lastWrite = 0; // FILETIME ticks
    uint32_t subKeys = 0;
    uint32_t maxSubKeyLen = 0; // UTF-16 units, no terminator
    uint32_t maxClassLen = 0;
    uint32_t values = 0;
    uint32_t maxValueNameLen = 0;
    uint32_t maxValueLen = 0; // bytes
};

struct EnumeratedKey {
    std::u16string name;
    std::u16string className;
    uint64_t lastWrite = 0;
};

struct EnumeratedValue {
    std::u16string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

class Hive {
public:
    // The hive of this process, opened on first use. After fork() the child
    // opens connections of its own.
    static Hive& Get(HiveId id);

    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    // Walks `path` (components) down from `from`.
    LONG Open(KeyId from, const std::vector<std::u16string>& path, KeyId* result);
    // Opens or creates every component of `path`; `className` goes to a key
    // that is created last. `created` tells whether the final key is new.
    // The keys it creates are volatile when asked (an existing key stays as
    // it is); a key that is not cannot be made under one that is
    // (ERROR_CHILD_MUST_BE_VOLATILE).
    LONG Create(KeyId from, const std::vector<std::u16string>& path, std::u16string_view className, KeyId* result,
                bool* created, std::vector<KeyChange>* changes, bool isVolatile = false);

    // The raw form of RegQueryValueExW: size query with a null buffer,
    // ERROR_MORE_DATA with the needed size when the buffer is short.
    LONG QueryValue(KeyId key, std::u16string_view name, DWORD* type, uint8_t* data, DWORD* size);
    LONG ReadValue(KeyId key, std::u16string_view name, DWORD* type, std::vector<uint8_t>* data);
    LONG SetValue(KeyId key, std::u16string_view name, DWORD type, const uint8_t* data, DWORD size,
                  std::vector<KeyChange>* changes);
    LONG DeleteValue(KeyId key, std::u16string_view name, std::vector<KeyChange>* changes);

    // Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some, as
    // the platform answers).
    LONG DeleteKey(KeyId key, std::vector<KeyChange>* changes);
    // Gives `key` a new name under the same parent; handles to it stay valid.
    // ERROR_ACCESS_DENIED for the root or a name already taken.
    LONG Rename(KeyId key, std::u16string_view name, std::vector<KeyChange>* changes);
    // Deletes everything below `key`, and the key itself when `includeSelf`.
    LONG DeleteTree(KeyId key, bool includeSelf, std::vector<KeyChange>* changes);

    LONG EnumKey(KeyId key, uint32_t index, EnumeratedKey* out);
    LONG EnumValue(KeyId key, uint32_t index, EnumeratedValue* out);
    LONG QueryInfo(KeyId key, KeyInfo* out);
    LONG Exists(KeyId key);
    // Moves committed writes from the log into the database file and syncs it.
    LONG Flush();

private:
    enum Stmt : int;
    class Query;

    explicit Hive(HiveId id);
    void MakeStandardKeys();
    static void PrepareFork();
    static void ParentAfterFork();
    static void ChildAfterFork();

    LONG EnsureOpen();
    void CloseConnection();
    LONG OpenConnection();
    sqlite3_stmt* Statement(Stmt which);
    LONG Begin();
    // `changed`: every key whose cached facts the transaction changed (values,
    // subkeys, existence, or the last-write time its parent lists); null for
    // all of the hive.
    LONG Commit(const std::vector<KeyId>* changed);
    void Rollback();
    LONG KeyExists(KeyId key);
    LONG FindChild(KeyId parent, std::u16string_view name, KeyId* child);
    LONG Chain(KeyId key, std::vector<KeyId>* chain);
    LONG Touch(KeyId key);
    LONG SubtreeIds(KeyId key, std::vector<KeyId>* ids);
    LONG Failure(int sqliteCode);
    template <class Row>
    LONG Enumerate(KeyId key, uint32_t index, Stmt one, Stmt all, EnumSnapshots<Row>* snapshots,
                   void (*read)(sqlite3_stmt*, Row*), Row* out);

    HiveId id_;
    std::mutex mutex_;
    // The folded name of the value a read looks up, kept so that a read of a
    // long name allocates nothing (guarded by mutex_).
    std::string readFold_;
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
    bool reportedFailure_ = false;
    bool broken_ = false; // close and reopen before the next call
    ReadCache cache_;
    EnumSnapshots<EnumeratedKey> keySnapshots_;
    EnumSnapshots<EnumeratedValue> valueSnapshots_;
};

} // namespace win32::registry
