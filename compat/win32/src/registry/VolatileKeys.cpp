#include "registry/VolatileKeys.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include "machine/MachineRoot.h"

namespace win32::registry {

namespace {

const char* const kTable =
    "CREATE TABLE IF NOT EXISTS volatile_keys(id INTEGER PRIMARY KEY, session INTEGER NOT NULL);";

uint64_t NewSessionId() {
    uint64_t id = 0;
    if (::getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id))
        id = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             (static_cast<uint64_t>(::getpid()) << 32);
    return id ? id : 1;
}

// Joins the session, starting a new one when no process holds it. The
// descriptor stays open (and locked) for the life of the process.
uint64_t JoinSession() {
    const std::string path = (valtor::machine::Folder("registry") / "session").string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const uint64_t id = NewSessionId();
        if (::pwrite(fd, &id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) {
            ::close(fd);
            return 0;
        }
    }
    // Shared from here on. Another process may have started a session in
    // the instant the lock changed hands: the id is read only under the
    // shared lock, when nobody can write it any more.
    while (::flock(fd, LOCK_SH) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return 0;
        }
    }
    uint64_t id = 0;
    if (::pread(fd, &id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) return 0;
    return id;
}

// Runs one statement with its parameters ?1 (and ?2); whether it gave a
// row goes to *row. An SQLite result code.
int Run(sqlite3* db, const char* sql, int64_t first, int64_t second, bool* row = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_bind_int64(stmt, 1, first);
    if (sqlite3_bind_parameter_count(stmt) > 1) sqlite3_bind_int64(stmt, 2, second);
    rc = sqlite3_step(stmt);
    if (row) *row = rc == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace

uint64_t VolatileKeys::Session() {
    static std::once_flag once;
    static uint64_t session = 0;
    std::call_once(once, [] { session = JoinSession(); });
    return session;
}

int VolatileKeys::Prepare(sqlite3* db, uint64_t session) {
    // Everything below a key of an ended session goes with it.
    const std::string stale = "WITH RECURSIVE t(id) AS (SELECT id FROM volatile_keys WHERE session<>" +
                              std::to_string(static_cast<int64_t>(session)) +
                              " UNION SELECT k.id FROM keys k JOIN t ON k.parent=t.id) ";
    const std::string drop = std::string("BEGIN IMMEDIATE;") + kTable + stale + "DELETE FROM vals WHERE key IN t;" +
                             stale + "DELETE FROM keys WHERE id IN t;" + "DELETE FROM volatile_keys WHERE session<>" +
                             std::to_string(static_cast<int64_t>(session)) + ";COMMIT;";
    const int rc = sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

int VolatileKeys::IsVolatile(sqlite3* db, KeyId key, bool* isVolatile) {
    return Run(db, "SELECT 1 FROM volatile_keys WHERE id=?1", key, 0, isVolatile);
}

int VolatileKeys::Mark(sqlite3* db, KeyId key, uint64_t session) {
    return Run(db, "INSERT OR REPLACE INTO volatile_keys(id, session) VALUES(?1, ?2)", key,
               static_cast<int64_t>(session));
}

} // namespace win32::registry
