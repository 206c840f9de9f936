#pragma once
// Volatile keys (REG_OPTION_VOLATILE) live as long as the machine root's
// session: a session lasts while any process of the root has its registry
// open, and the first process to open it when none has starts a new one.
// Each volatile key is stored with the id of the session that made it;
// every process drops the keys of ended sessions (with their subkeys and
// values) when it opens a hive, before it reads anything from it.
//
// The session is held by a shared lock on <root>/registry/session, taken on
// the first open of any hive and kept for the life of the process (its
// forks share it); the process that gets the lock alone writes a new id.
#include <cstdint>

#include "registry/KeyChange.h"
#include "win32/base.h"

struct sqlite3;

namespace win32::registry {

class VolatileKeys {
public:
    // The id of this process's session, joining (or starting) it on first
    // use; 0 when the session file cannot be used, which keeps volatile
    // keys only until a session with an id begins.
    static uint64_t Session();

    // Creates the table of volatile keys when the hive has none and drops
    // the keys of other sessions. An SQLite result code.
    static int Prepare(sqlite3* db, uint64_t session);
    // Whether `key` is volatile, in *isVolatile; an SQLite result code.
    static int IsVolatile(sqlite3* db, KeyId key, bool* isVolatile);
    // Records a key made volatile in `session`; an SQLite result code.
    static int Mark(sqlite3* db, KeyId key, uint64_t session);
};

} // namespace win32::registry
