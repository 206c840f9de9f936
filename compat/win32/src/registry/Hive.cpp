#include "registry/Hive.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <optional>
#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include "machine/MachineRoot.h"
#include "registry/RegistryTime.h"
#include "registry/VolatileKeys.h"
#include "win32/errors.h"

namespace win32::registry {

namespace {

// Bumped when the tables change shape; a hive of an unknown version is
// reported as corrupt rather than misread.
constexpr int kLayoutVersion = 1;
constexpr int kBusyTimeoutMs = 30000;

const char* const kHiveFiles[kHiveCount] = {"HKCU.db", "HKLM.db", "HKU.db"};

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  fold BLOB NOT NULL,"
    "  class BLOB,"
    "  last_write INTEGER NOT NULL,"
    "  UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  key INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  fold BLOB NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold, class, last_write) VALUES(1, 0, x'', x'', NULL, 0);";

// Values enumerate in the order they were made: without this index every step
// by index sorts all the values of the key. Hives made before it get it on
// their next open; an older build reading the hive simply ignores it.
const char* const kIndexes = "CREATE INDEX IF NOT EXISTS vals_order ON vals(key);";

} // namespace

enum Hive::Stmt : int {
    kBegin,
    kCommit,
    kRollback,
    kFindChild,
    kInsertKey,
    kKeyExists,
    kParent,
    kTouch,
    kGetValue,
    kSetValue,
    kDeleteValue,
    kDeleteValues,
    kDeleteKey,
    kChildCount,
    kSubtree,
    kEnumKey,
    kEnumValue,
    kKeyRow,
    kSubKeyStats,
    kValueStats,
    kEnumKeys,
    kEnumValues,
    kRename,
    kStmtCount
};

namespace {

const char* const kStatements[] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT id FROM keys WHERE parent=?1 AND fold=?2",
    "INSERT INTO keys(parent, name, fold, class, last_write) VALUES(?1, ?2, ?3, ?4, ?5)",
    "SELECT 1 FROM keys WHERE id=?1",
    "SELECT parent FROM keys WHERE id=?1",
    "UPDATE keys SET last_write=?2 WHERE id=?1",
    "SELECT type, data FROM vals WHERE key=?1 AND fold=?2",
    "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data",
    "DELETE FROM vals WHERE key=?1 AND fold=?2",
    "DELETE FROM vals WHERE key=?1",
    "DELETE FROM keys WHERE id=?1",
    "SELECT count(*) FROM keys WHERE parent=?1",
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent=t.id) "
    "SELECT id FROM t",
    "SELECT name, class, last_write FROM keys WHERE parent=?1 ORDER BY fold LIMIT 1 OFFSET ?2",
    "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY rowid LIMIT 1 OFFSET ?2",
    "SELECT class, last_write FROM keys WHERE id=?1",
    "SELECT count(*), ifnull(max(length(name)), 0), ifnull(max(length(class)), 0) FROM keys WHERE parent=?1",
    "SELECT count(*), ifnull(max(length(name)), 0), ifnull(max(length(data)), 0) FROM vals WHERE key=?1",
    "SELECT name, class, last_write FROM keys WHERE parent=?1 ORDER BY fold",
    "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY rowid",
    "UPDATE keys SET name=?2, fold=?3 WHERE id=?1",
};

// Upper case of the scripts names are written in (Latin, Greek, Cyrillic),
// as the platform compares key and value names.
char16_t Upper(char16_t c) {
    if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return static_cast<char16_t>(c & ~1u);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1u) ? c : static_cast<char16_t>(c - 1);
    if (c == 0x3C2) return 0x3A3;
    if ((c >= 0x3B1 && c <= 0x3C9) || (c >= 0x430 && c <= 0x44F)) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

// Folded names are stored big-endian: SQLite compares blobs bytewise, and
// big-endian bytes compare in the order of the code units.
void FoldKeyInto(std::u16string_view name, std::string* out) {
    out->resize(name.size() * 2);
    char* bytes = out->data();
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = Upper(name[i]);
        bytes[2 * i] = static_cast<char>(c >> 8);
        bytes[2 * i + 1] = static_cast<char>(c & 0xFF);
    }
}

std::string FoldKey(std::u16string_view name) {
    std::string out;
    FoldKeyInto(name, &out);
    return out;
}

std::u16string BlobText(sqlite3_stmt* stmt, int column) {
    const void* bytes = sqlite3_column_blob(stmt, column);
    int size = sqlite3_column_bytes(stmt, column);
    std::u16string out(static_cast<size_t>(size) / 2, u'\0');
    if (bytes && !out.empty()) std::memcpy(out.data(), bytes, out.size() * 2);
    return out;
}

void BindText(sqlite3_stmt* stmt, int index, std::u16string_view text) {
    sqlite3_bind_blob(stmt, index, text.empty() ? "" : static_cast<const void*>(text.data()),
                      static_cast<int>(text.size() * 2), SQLITE_STATIC);
}

void BindBlob(sqlite3_stmt* stmt, int index, const std::string& bytes) {
    sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

bool IsBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

// SQLite's busy handler covers waiting for another writer, but some steps
// (a hive being created or recovered by another process, a switch to the
// write-ahead log) answer "busy" at once. Those are retried here with short
// sleeps, up to the same patience, so they never reach the caller.
template <class Attempt> int Patiently(Attempt attempt) {
    int rc = attempt();
    for (int waited = 0; IsBusy(rc) && waited < kBusyTimeoutMs; waited += 2) {
        ::usleep(2000);
        rc = attempt();
    }
    return rc;
}

// Every hive object of this process, for the fork handlers.
Hive* g_hives[kHiveCount];
std::mutex g_hivesMutex;
// The same hives once their standard keys exist: every registry call asks
// for its hive, and after the first it needs no lock to find it.
std::atomic<Hive*> g_readyHives[kHiveCount];

} // namespace

// A cached statement in use: reset (and its bindings dropped) when the scope
// ends, so no statement keeps a read transaction open between calls.
class Hive::Query {
public:
    Query(Hive& hive, Stmt which) : stmt_(hive.Statement(which)) {}
    ~Query() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    sqlite3_stmt* operator*() const { return stmt_; }
    int Step() {
        return Patiently([this] {
            int rc = sqlite3_step(stmt_);
            if (IsBusy(rc)) sqlite3_reset(stmt_);
            return rc;
        });
    }

private:
    sqlite3_stmt* stmt_;
};

Hive& Hive::Get(HiveId id) {
    const uint32_t index = static_cast<uint32_t>(id);
    if (Hive* ready = g_readyHives[index].load(std::memory_order_acquire)) return *ready;
    std::lock_guard<std::mutex> lock(g_hivesMutex);
    if (!g_hives[index]) {
        static std::once_flag once;
        std::call_once(once, [] { pthread_atfork(&Hive::PrepareFork, &Hive::ParentAfterFork, &Hive::ChildAfterFork); });
        // Never destroyed: other threads and exit handlers may still use the
        // registry while static destructors run.
        g_hives[index] = new Hive(id);
        g_hives[index]->MakeStandardKeys();
        g_readyHives[index].store(g_hives[index], std::memory_order_release);
    }
    return *g_hives[index];
}

void Hive::MakeStandardKeys() {
    // The keys every installation has and programs open without creating.
    // Reads alone once they exist; a hive that cannot open reports that on
    // the first real call.
    static const std::vector<std::vector<std::u16string>> kLocalMachine = {
        {u"SOFTWARE"}, {u"SOFTWARE", u"Classes"}, {u"SYSTEM"}, {u"HARDWARE"}};
    static const std::vector<std::vector<std::u16string>> kCurrentUser = {
        {u"Software"}, {u"Environment"}, {u"Control Panel"}};
    const auto* paths = id_ == HiveId::LocalMachine  ? &kLocalMachine
                        : id_ == HiveId::CurrentUser ? &kCurrentUser
                                                     : nullptr;
    if (!paths) return;
    for (const auto& path : *paths) {
        KeyId made = 0;
        bool created = false;
        std::vector<KeyChange> changes;
        Create(kRootKey, path, u"", &made, &created, &changes);
    }
}

Hive::Hive(HiveId id) : id_(id), cache_(static_cast<uint32_t>(id)) {}

// No statement may be half-run when the process forks, so the fork waits for
// every hive to be idle.
void Hive::PrepareFork() {
    g_hivesMutex.lock();
    for (Hive* hive : g_hives)
        if (hive) hive->mutex_.lock();
}

void Hive::ParentAfterFork() {
    for (Hive* hive : g_hives)
        if (hive) hive->mutex_.unlock();
    g_hivesMutex.unlock();
}

// A SQLite connection must not be used across fork(). The child lets go of
// the parent's connections (the parent's own locks keep the files safe while
// it does) and opens its own when it next touches the registry.
void Hive::ChildAfterFork() {
    for (Hive* hive : g_hives)
        if (hive) {
            hive->CloseConnection();
            hive->mutex_.unlock();
        }
    g_hivesMutex.unlock();
}

void Hive::CloseConnection() {
    for (sqlite3_stmt*& stmt : statements_) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    statements_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

LONG Hive::Failure(int code) {
    switch (code & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_FORMAT:
        if (!reportedFailure_) {
            std::fprintf(stderr, "registry: hive %s is corrupt (%s)\n", kHiveFiles[static_cast<uint32_t>(id_)],
                         (code & 0xFF) == SQLITE_FORMAT ? "unknown layout version" : sqlite3_errstr(code));
            reportedFailure_ = true;
        }
        // Reopened on the next call (statements of this one may still be in
        // use), in case the file was repaired meanwhile.
        broken_ = true;
        return ERROR_REGISTRY_CORRUPT;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    default:
        if (!reportedFailure_) {
            std::fprintf(stderr, "registry: hive %s failed (%s)\n", kHiveFiles[static_cast<uint32_t>(id_)],
                         sqlite3_errstr(code));
            reportedFailure_ = true;
        }
        return ERROR_REGISTRY_IO_FAILED;
    }
}

LONG Hive::OpenConnection() {
    const std::filesystem::path path = valtor::machine::Folder("registry") / kHiveFiles[static_cast<uint32_t>(id_)];
    // Created user-only here; SQLite gives its log files the database's mode.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "registry: cannot open %s\n", path.c_str());
        return ERROR_REGISTRY_IO_FAILED;
    }
    ::close(fd);

    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return Failure(rc);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

    rc = Patiently([this] {
        // A small page cache: reads are served from the ReadCache, and every
        // write of another process makes SQLite drop all of it, page by page,
        // before the next read. No extra check of every cell of each page
        // read: after such a write every page of the lookup is read again, and
        // in a hive of 100,000 values the checks doubled the read. SQLite
        // still checks each cell it uses and the free space of each page it
        // changes, so a damaged hive still answers ERROR_REGISTRY_CORRUPT.
        return sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-256;", nullptr,
                            nullptr, nullptr);
    });
    if (rc != SQLITE_OK) return Failure(rc);

    sqlite3_stmt* version = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &version, nullptr);
    if (rc != SQLITE_OK) return Failure(rc);
    rc = Patiently([version] {
        int step = sqlite3_step(version);
        if (IsBusy(step)) sqlite3_reset(version);
        return step;
    });
    int layout = rc == SQLITE_ROW ? sqlite3_column_int(version, 0) : -1;
    sqlite3_finalize(version);
    if (rc != SQLITE_ROW) return Failure(rc);
    if (layout == 0) {
        // A new hive (or one another process is creating right now: the
        // statements are idempotent and run under the write lock).
        std::string script = std::string("BEGIN IMMEDIATE;") + kSchema +
                             "PRAGMA user_version=" + std::to_string(kLayoutVersion) + ";COMMIT;";
        rc = Patiently([&] {
            int result = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, nullptr);
            if (result != SQLITE_OK) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return result;
        });
        if (rc != SQLITE_OK) {
            // Tables of the same names but another shape: not a hive of ours.
            return Failure((rc & 0xFF) == SQLITE_ERROR ? SQLITE_CORRUPT : rc);
        }
    } else if (layout != kLayoutVersion) {
        return Failure(SQLITE_FORMAT);
    }
    rc = Patiently([&] { return sqlite3_exec(db_, kIndexes, nullptr, nullptr, nullptr); });
    if (rc != SQLITE_OK) return Failure(rc);

    static_assert(std::size(kStatements) == kStmtCount, "one text per statement");
    statements_.assign(kStmtCount, nullptr);
    for (int i = 0; i < kStmtCount; ++i) {
        rc = sqlite3_prepare_v3(db_, kStatements[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i], nullptr);
        // The tables do not have the shape this layer wrote.
        if (rc != SQLITE_OK) return Failure(rc == SQLITE_ERROR ? SQLITE_CORRUPT : rc);
    }
    LONG root = KeyExists(kRootKey);
    if (root == ERROR_KEY_DELETED) return Failure(SQLITE_CORRUPT);
    if (root != ERROR_SUCCESS) return root;
    // Only once the hive has shown its shape: a foreign file stays untouched.
    const uint64_t session = VolatileKeys::Session();
    rc = Patiently([&] { return VolatileKeys::Prepare(db_, session); });
    if (rc != SQLITE_OK) return Failure(rc == SQLITE_ERROR ? SQLITE_CORRUPT : rc);
    return ERROR_SUCCESS;
}

LONG Hive::EnsureOpen() {
    if (broken_) {
        CloseConnection();
        broken_ = false;
    }
    if (db_) return ERROR_SUCCESS;
    LONG result = OpenConnection();
    if (result != ERROR_SUCCESS) {
        CloseConnection();
        broken_ = false;
    }
    return result;
}

sqlite3_stmt* Hive::Statement(Stmt which) { return statements_[which]; }

LONG Hive::Begin() {
    Query q(*this, kBegin);
    int rc = q.Step();
    if (rc != SQLITE_DONE) return Failure(rc);
    cache_.EnterTransaction();
    return ERROR_SUCCESS;
}

LONG Hive::Commit(const std::vector<KeyId>* changed) {
    LONG result = ERROR_SUCCESS;
    if (changed)
        cache_.BeginWrite(*changed);
    else
        cache_.BeginWrite();
    {
        Query q(*this, kCommit);
        int rc = q.Step();
        if (rc != SQLITE_DONE) result = Failure(rc);
    }
    if (result) Rollback();
    cache_.EndWrite();
    return result;
}

void Hive::Rollback() {
    if (db_ && !sqlite3_get_autocommit(db_)) {
        Query q(*this, kRollback);
        q.Step();
    }
    cache_.EndWrite();
}

LONG Hive::KeyExists(KeyId key) {
    const uint64_t generation = cache_.Generation(key);
    if (cache_.KnownToExist(key, generation)) return ERROR_SUCCESS;
    Query q(*this, kKeyExists);
    sqlite3_bind_int64(*q, 1, key);
    int rc = q.Step();
    if (rc == SQLITE_ROW) {
        cache_.StoreExists(key, generation);
        return ERROR_SUCCESS;
    }
    if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
    return Failure(rc);
}

LONG Hive::FindChild(KeyId parent, std::u16string_view name, KeyId* child) {
    const std::string fold = FoldKey(name);
    const uint64_t generation = cache_.Generation(parent);
    if (cache_.FindChild(parent, fold, generation, child)) return ERROR_SUCCESS;
    Query q(*this, kFindChild);
    sqlite3_bind_int64(*q, 1, parent);
    BindBlob(*q, 2, fold);
    int rc = q.Step();
    if (rc == SQLITE_ROW) {
        *child = sqlite3_column_int64(*q, 0);
        cache_.StoreChild(parent, fold, generation, *child);
        return ERROR_SUCCESS;
    }
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    return Failure(rc);
}

LONG Hive::Chain(KeyId key, std::vector<KeyId>* chain) {
    chain->clear();
    for (KeyId at = key; at != 0;) {
        chain->push_back(at);
        Query q(*this, kParent);
        sqlite3_bind_int64(*q, 1, at);
        int rc = q.Step();
        if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
        if (rc != SQLITE_ROW) return Failure(rc);
        at = sqlite3_column_int64(*q, 0);
    }
    std::reverse(chain->begin(), chain->end());
    return ERROR_SUCCESS;
}

LONG Hive::Touch(KeyId key) {
    Query q(*this, kTouch);
    sqlite3_bind_int64(*q, 1, key);
    sqlite3_bind_int64(*q, 2, static_cast<sqlite3_int64>(FileTimeNow()));
    int rc = q.Step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Failure(rc);
}

LONG Hive::SubtreeIds(KeyId key, std::vector<KeyId>* ids) {
    ids->clear();
    Query q(*this, kSubtree);
    sqlite3_bind_int64(*q, 1, key);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) ids->push_back(sqlite3_column_int64(*q, 0));
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Failure(rc);
}

LONG Hive::Open(KeyId from, const std::vector<std::u16string>& path, KeyId* result) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (LONG r = EnsureOpen()) return r;
    if (LONG r = KeyExists(from)) return r;
    KeyId at = from;
    for (const auto& name : path)
        if (LONG r = FindChild(at, name, &at)) return r;
    *result = at;
    return ERROR_SUCCESS;
}

LONG Hive::Create(KeyId from, const std::vector<std::u16string>& path, std::u16string_view className, KeyId* result,
                  bool* created, std::vector<KeyChange>* changes, bool isVolatile) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (LONG r = EnsureOpen()) return r;
    *created = false;
    // Opening an existing key (the common case) needs no write lock.
    {
        if (LONG r = KeyExists(from)) return r;
        KeyId at = from;
        LONG r = ERROR_SUCCESS;
        for (const auto& name : path)
            if ((r = FindChild(at, name, &at)) != ERROR_SUCCESS) break;
        if (r == ERROR_SUCCESS) {
            *result = at;
            return ERROR_SUCCESS;
        }
        if (r != ERROR_FILE_NOT_FOUND) return r;
    }

    if (LONG r = Begin()) return r;
    std::vector<KeyId> chain;
    std::vector<KeyChange> made;
    auto fail = [&](LONG r) {
        Rollback();
        return r;
    };
    if (LONG r = Chain(from, &chain)) return fail(r);
    KeyId at = from;
    bool last = false;
    for (size_t i = 0; i < path.size(); ++i) {
        KeyId child = 0;
        LONG r = FindChild(at, path[i], &child);
        if (r == ERROR_FILE_NOT_FOUND) {
            // Only the first key made can have a parent of the other kind.
            if (!last && !isVolatile) {
                bool parentIsVolatile = false;
                if (int rc = VolatileKeys::IsVolatile(db_, at, &parentIsVolatile)) return fail(Failure(rc));
                if (parentIsVolatile) return fail(ERROR_CHILD_MUST_BE_VOLATILE);
            }
            const std::string fold = FoldKey(path[i]);
            Query q(*this, kInsertKey);
            sqlite3_bind_int64(*q, 1, at);
            BindText(*q, 2, path[i]);
            BindBlob(*q, 3, fold);
            if (i + 1 == path.size() && !className.empty())
                BindText(*q, 4, className);
            else
                sqlite3_bind_null(*q, 4);
            sqlite3_bind_int64(*q, 5, static_cast<sqlite3_int64>(FileTimeNow()));
            int rc = q.Step();
            if (rc != SQLITE_DONE) return fail(Failure(rc));
            child = sqlite3_last_insert_rowid(db_);
            if (isVolatile) {
                if (int mark = VolatileKeys::Mark(db_, child, VolatileKeys::Session())) return fail(Failure(mark));
            }
            if (LONG t = Touch(at)) return fail(t);
            made.push_back({ChangeKind::Names, chain});
            last = true;
        } else if (r != ERROR_SUCCESS) {
            return fail(r);
        } else {
            last = false;
        }
        at = child;
        chain.push_back(at);
    }
    if (LONG r = Commit(&chain)) return r;
    *result = at;
    *created = last;
    changes->insert(changes->end(), made.begin(), made.end());
    return ERROR_SUCCESS;
}

LONG Hive::QueryValue(KeyId key, std::u16string_view name, DWORD* type, uint8_t* data, DWORD* size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (LONG r = EnsureOpen()) return r;
    FoldKeyInto(name, &readFold_);
    const std::string& fold = readFold_;
    const uint64_t generation = cache_.Generation(key);
    DWORD storedType = 0;
    const void* bytes = nullptr;
    DWORD needed = 0;
    // Made only on a miss: resetting an unused statement is most of a hit's cost.
    std::optional<Query> q;
    if (const uint8_t* cached = cache_.Find(key, fold, generation, &storedType, &needed)) {
        bytes = cached;
    } else {
        q.emplace(*this, kGetValue);
        sqlite3_bind_int64(**q, 1, key);
        BindBlob(**q, 2, fold);
        int rc = q->Step();
        if (rc == SQLITE_DONE) {
            LONG exists = KeyExists(key);
            return exists == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : exists;
        }
        if (rc != SQLITE_ROW) return Failure(rc);
        storedType = static_cast<DWORD>(sqlite3_column_int64(**q, 0));
        bytes = sqlite3_column_blob(**q, 1);
        needed = static_cast<DWORD>(sqlite3_column_bytes(**q, 1));
        cache_.Store(key, fold, generation, storedType, bytes, needed);
    }
    // Read before anything is written: a caller may pass one DWORD for both.
    const DWORD capacity = size ? *size : 0;
    if (type) *type = storedType;
    LONG result = ERROR_SUCCESS;
    if (data) {
        if (!size || capacity < needed)
            result = ERROR_MORE_DATA;
        else if (needed)
            std::memcpy(data, bytes, needed);
    }
    if (size) *size = needed;
    return result;
}

LONG Hive::ReadValue(KeyId key, std::u16string_view name, DWORD* type, std::vector<uint8_t>* data) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (LONG r = EnsureOpen()) return r;
    FoldKeyInto(name, &readFold_);
    const std::string& fold = readFold_;
    const uint64_t generation = cache_.Generation(key);
    DWORD size = 0;
    if (const uint8_t* cached = cache_.Find(key, fold, generation, type, &size)) {
        data->assign(cached, cached + size);
        return ERROR_SUCCESS;
    }
    Query q(*this, kGetValue);
    sqlite3_bind_int64(*q, 1, key);
    BindBlob(*q, 2, fold);
    int rc = q.Step();
    if (rc == SQLITE_DONE) {
        LONG exists = KeyExists(key);
        return exists == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : exists;
    }
    if (rc != SQLITE_ROW) return Failure(rc);
    *type = static_cast<DWORD>(sqlite3_column_int64(*q, 0));
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(*q, 1));
    data->assign(bytes, bytes + sqlite3_column_bytes(*q, 1));
    cache_.Store(key, fold, generation, *type, data->data(), data->size());
    return ERROR_SUCCESS;
}

LONG Hive::SetValue(KeyId key, std::u16string_view name, DWORD type, const uint8_t* data, DWORD size,
                    std::vector<KeyChange>* changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (LONG r = EnsureOpen()) return r;
    if (LONG r = Begin()) return r;
    auto fail = [&](LONG r) {
        Rollback();
        return r;
    };
    std::vector<KeyId> chain;
    if (LONG r = Chain(key, &chain)) return fail(r);
    {
        const std::string fold = FoldKey(name);
        Query q(*this, kSetValue);
        sqlite3_bind_int64(*q, 1, key);
        BindText(*q, 2, name);
        BindBlob(*q, 3, fold);
        sqlite3_bind_int64(*q, 4, type);
        sqlite3_bind_blob(*q, 5, size ? static_cast<const void*>(data) : "", static_cast<int>(size), SQLITE_STATIC);
        int rc = q.Step();
        if (rc != SQLITE_DONE) return fail(Failure(rc));
    }
    if (LONG r = Touch(key)) return fail(r);
    if (LONG r = Commit(&chain)) return r;
    changes->push_back({ChangeKind::Values, std::move(chain)});
    return ERROR_SUCCESS;
}

LONG Hive::DeleteValue(KeyId key, std::u16string_view name, std::vector<KeyChange>* changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (LONG r = EnsureOpen()) return r;
    if (LONG r = Begin()) return r;
    auto fail = [&](LONG r) {
        Rollback();
        return r;
    };
    std::vector<KeyId> chain;
    if (LONG r = Chain(key, &chain)) return fail(r);
    {
        const std::string fold = FoldKey(name);
        Query q(*this, kDeleteValue);
        sqlite3_bind_int64(*q, 1, key);
        BindBlob(*q, 2, fold);
        int rc = q.Step();
        if (rc != SQLITE_DONE) return fail(Failure(rc));
        if (sqlite3_changes(db_) == 0) return fail(ERROR_FILE_NOT_FOUND);
    }
    if (LONG r = Touch(key)) return fail(r);
    if (LONG r = Commit(&chain)) return r;
    changes->push_back({ChangeKind::Values, std::move(chain)});
    return ERROR_SUCCESS;
}

LONG Hive::DeleteKey(KeyId key, std::vector<KeyChange>* changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (LONG r = EnsureOpen()) return r;
    if (key == kRootKey) return ERROR_ACCESS_DENIED;
    if (LONG r = Begin()) return r;
    auto fail = [&](LONG r) {
        Rollback();
        return r;
    };
    std::vector<KeyId> chain;
    if (LONG r = Chain(key, &chain)) return fail(r);
    {
        Query q(*this, kChildCount);
        sqlite3_bind_int64(*q, 1, key);
        int rc = q.Step();
        if (rc != SQLITE_ROW) return fail(Failure(rc));
        if (sqlite3_column_int64(*q, 0) > 0) return fail(ERROR_ACCESS_DENIED);
    }
    for (Stmt which : {kDeleteValues, kDeleteKey}) {
        Query q(*this, which);
        sqlite3_bind_int64(*q, 1, key);
        int rc = q.Step();
        if (rc != SQLITE_DONE) return fail(Failure(rc));
    }
    std::vector<KeyId> parentChain(chain.begin(), chain.end() - 1);
    if (LONG r = Touch(parentChain.back())) return fail(r);
    if (LONG r = Commit(&chain)) return r;
    changes->push_back({ChangeKind::Deleted, std::move(chain)});
    changes->push_back({ChangeKind::Names, std::move(parentChain)});
    return ERROR_SUCCESS;
}

LONG Hive::Rename(KeyId key, std::u16string_view name, std::vector<KeyChange>* changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (LONG r = EnsureOpen()) return r;
    if (key == kRootKey) return ERROR_ACCESS_DENIED;
    if (LONG r = Begin()) return r;
    auto fail = [&](LONG r) {
        Rollback();
        return r;
    };
    std::vector<KeyId> chain;
    if (LONG r = Chain(key, &chain)) return fail(r);
    std::vector<KeyId> parentChain(chain.begin(), chain.end() - 1);
    const std::string fold = FoldKey(name);
    KeyId sibling = 0;
    const LONG found = FindChild(parentChain.back(), name, &sibling);
    // A rename never merges or replaces; only the key's own name may change
    // its case.
    if (found == ERROR_SUCCESS && sibling != key) return fail(ERROR_ACCESS_DENIED);
    if (found != ERROR_SUCCESS && found != ERROR_FILE_NOT_FOUND) return fail(found);
    {
        Query q(*this, kRename);
        sqlite3_bind_int64(*q, 1, key);
        BindText(*q, 2, name);
        BindBlob(*q, 3, fold);
        int rc = q.Step();
        if (rc != SQLITE_DONE) return fail(Failure(rc));
    }
    if (LONG r = Touch(parentChain.back())) return fail(r);
    if (LONG r = Commit(&chain)) return r;
    changes->push_back({ChangeKind::Names, std::move(parentChain)});
    return ERROR_SUCCESS;
}

LONG Hive::DeleteTree(KeyId key, bool includeSelf, std::vector<KeyChange>* changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (LONG r = EnsureOpen()) return r;
    if (includeSelf && key == kRootKey) return ERROR_ACCESS_DENIED;
    if (LONG r = Begin()) return r;
    auto fail = [&](LONG r) {
        Rollback();
        return r;
    };
    std::vector<KeyId> chain, ids;
    if (LONG r = Chain(key, &chain)) return fail(r);
    if (LONG r = SubtreeIds(key, &ids)) return fail(r);
    std::vector<KeyChange> made;
    for (KeyId id : ids) {
        {
            Query q(*this, kDeleteValues);
            sqlite3_bind_int64(*q, 1, id);
            int rc = q.Step();
            if (rc != SQLITE_DONE) return fail(Failure(rc));
        }
        if (id == key && !includeSelf) continue;
        Query q(*this, kDeleteKey);
        sqlite3_bind_int64(*q, 1, id);
        int rc = q.Step();
        if (rc != SQLITE_DONE) return fail(Failure(rc));
        made.push_back({ChangeKind::Deleted, {id}});
    }
    if (includeSelf) chain.pop_back();
    if (LONG r = Touch(chain.back())) return fail(r);
    // A whole subtree: the hive's generation rather than a slot per key.
    if (LONG r = Commit(nullptr)) return r;
    changes->insert(changes->end(), made.begin(), made.end());
    changes->push_back({ChangeKind::Names, chain});
    changes->push_back({ChangeKind::Values, std::move(chain)});
    return ERROR_SUCCESS;
}

namespace {

void ReadKeyRow(sqlite3_stmt* stmt, EnumeratedKey* out) {
    out->name = BlobText(stmt, 0);
    out->className = BlobText(stmt, 1);
    out->lastWrite = static_cast<uint64_t>(sqlite3_column_int64(stmt, 2));
}

void ReadValueRow(sqlite3_stmt* stmt, EnumeratedValue* out) {
    out->name = BlobText(stmt, 0);
    out->type = static_cast<uint32_t>(sqlite3_column_int64(stmt, 1));
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, 2));
    out->data.assign(bytes, bytes + sqlite3_column_bytes(stmt, 2));
}

} // namespace

template <class Row>
LONG Hive::Enumerate(KeyId key, uint32_t index, Stmt one, Stmt all, EnumSnapshots<Row>* snapshots,
                     void (*read)(sqlite3_stmt*, Row*), Row* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (LONG r = EnsureOpen()) return r;
    const uint64_t generation = cache_.Generation(key);
    const std::vector<Row>* rows = nullptr;
    bool complete = false;
    // While the generation is odd nothing can be kept, and a full read per call
    // would cost more than the walk to the index.
    if (!(generation & 1)) {
        rows = snapshots->Find(key, generation, &complete);
        if (!rows || (!complete && index >= rows->size())) {
            const bool whole = index >= EnumSnapshots<Row>::kFirstSnapshotIndex || rows;
            const size_t limit = whole ? SIZE_MAX : EnumSnapshots<Row>::kFirstSnapshotIndex + 1;
            std::vector<Row> fresh;
            Query q(*this, all);
            sqlite3_bind_int64(*q, 1, key);
            int rc = SQLITE_DONE;
            while (fresh.size() < limit && (rc = q.Step()) == SQLITE_ROW) read(*q, &fresh.emplace_back());
            if (rc != SQLITE_DONE && rc != SQLITE_ROW) return Failure(rc);
            complete = fresh.size() < limit;
            rows = &snapshots->Store(key, generation, std::move(fresh), complete);
        }
    }
    if (rows && index < rows->size()) {
        *out = (*rows)[index];
        return ERROR_SUCCESS;
    }
    if (!rows) {
        Query q(*this, one);
        sqlite3_bind_int64(*q, 1, key);
        sqlite3_bind_int64(*q, 2, index);
        int rc = q.Step();
        if (rc == SQLITE_ROW) {
            read(*q, out);
            return ERROR_SUCCESS;
        }
        if (rc != SQLITE_DONE) return Failure(rc);
    }
    // Rows of the key were just seen: it exists.
    if (rows && complete && !rows->empty()) return ERROR_NO_MORE_ITEMS;
    LONG exists = KeyExists(key);
    return exists == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : exists;
}

LONG Hive::EnumKey(KeyId key, uint32_t index, EnumeratedKey* out) {
    return Enumerate(key, index, kEnumKey, kEnumKeys, &keySnapshots_, ReadKeyRow, out);
}

LONG Hive::EnumValue(KeyId key, uint32_t index, EnumeratedValue* out) {
    return Enumerate(key, index, kEnumValue, kEnumValues, &valueSnapshots_, ReadValueRow, out);
}

LONG Hive::QueryInfo(KeyId key, KeyInfo* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (LONG r = EnsureOpen()) return r;
    {
        Query q(*this, kKeyRow);
        sqlite3_bind_int64(*q, 1, key);
        int rc = q.Step();
        if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
        if (rc != SQLITE_ROW) return Failure(rc);
        out->className = BlobText(*q, 0);
        out->lastWrite = static_cast<uint64_t>(sqlite3_column_int64(*q, 1));
    }
    {
        Query q(*this, kSubKeyStats);
        sqlite3_bind_int64(*q, 1, key);
        int rc = q.Step();
        if (rc != SQLITE_ROW) return Failure(rc);
        out->subKeys = static_cast<uint32_t>(sqlite3_column_int64(*q, 0));
        out->maxSubKeyLen = static_cast<uint32_t>(sqlite3_column_int64(*q, 1) / 2);
        out->maxClassLen = static_cast<uint32_t>(sqlite3_column_int64(*q, 2) / 2);
    }
    Query q(*this, kValueStats);
    sqlite3_bind_int64(*q, 1, key);
    int rc = q.Step();
    if (rc != SQLITE_ROW) return Failure(rc);
    out->values = static_cast<uint32_t>(sqlite3_column_int64(*q, 0));
    out->maxValueNameLen = static_cast<uint32_t>(sqlite3_column_int64(*q, 1) / 2);
    out->maxValueLen = static_cast<uint32_t>(sqlite3_column_int64(*q, 2));
    return ERROR_SUCCESS;
}

LONG Hive::Exists(KeyId key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (LONG r = EnsureOpen()) return r;
    return KeyExists(key);
}

LONG Hive::Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (LONG r = EnsureOpen()) return r;
    // A passive checkpoint never waits for readers; it syncs the log before
    // copying what it can into the database file.
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return rc == SQLITE_OK || (rc & 0xFF) == SQLITE_BUSY ? ERROR_SUCCESS : Failure(rc);
}

} // namespace win32::registry
