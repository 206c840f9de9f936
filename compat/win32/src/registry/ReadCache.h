#pragma once
// What this process read lately from a hive (values, which keys exist, the
// ids of subkeys by name), so a warm read or open skips SQLite, whose read
// transaction alone costs two file-lock system calls.
//
// Validity comes from write generations kept in shared memory: one for the
// whole hive and one per slot of keys (a key id hashes to a slot). A writer
// makes the generations of what it changed odd just before its commit, and
// even again after it (only if no other writer moved them meanwhile). Most
// writes change a few keys (the key, its parent, the chain above it), so a
// write leaves what was read of other keys valid; a write that changes a
// whole subtree moves the hive's generation instead.
//
// A reader notes the stamp of the key (both generations) before it reads: an
// entry is served only while the stamp is still the even value noted when it
// was filled. A writer that dies between its commit and the second step
// leaves a generation odd, which turns caching off (for its slot or the hive)
// until the next write there completes; it never leaves a stale entry
// looking valid.
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "registry/KeyChange.h"
#include "registry/ValueTable.h"
#include "win32/base.h"

namespace win32::registry {

class ReadCache {
public:
    explicit ReadCache(uint32_t hiveIndex);

    // The stamp to note before a read; odd means "do not cache". Without a
    // key, the hive's alone.
    uint64_t Generation() const;
    uint64_t Generation(KeyId key) const;
    // The data kept of a value (valid until the next Store), or null.
    const uint8_t* Find(KeyId key, const std::string& fold, uint64_t generation, DWORD* type,
                        DWORD* size = nullptr) const;
    void Store(KeyId key, const std::string& fold, uint64_t generation, DWORD type, const void* data, size_t size);

    bool FindChild(KeyId parent, const std::string& fold, uint64_t generation, KeyId* child) const;
    void StoreChild(KeyId parent, const std::string& fold, uint64_t generation, KeyId child);
    bool KnownToExist(KeyId key, uint64_t generation) const;
    void StoreExists(KeyId key, uint64_t generation);

    // While this process is inside a write transaction it reads what it has
    // not committed yet: nothing is kept until EndWrite.
    void EnterTransaction();
    // Just before a commit: the whole hive, or only the keys it changes.
    void BeginWrite();
    void BeginWrite(const std::vector<KeyId>& keys);
    // After the commit or rollback.
    void EndWrite();

private:
    // Everything kept of one key, valid under one stamp.
    struct KeyEntries {
        uint64_t stamp = 1;
        bool exists = false;
        size_t bytes = 0;
        ValueTable values;
        std::unordered_map<std::string, KeyId> children;
    };
    const KeyEntries* Valid(KeyId key, uint64_t generation) const;
    // The entries of `key` to fill under `generation`, or null when it is odd.
    KeyEntries* Fill(KeyId key, uint64_t generation, size_t adding);
    void Mark(std::atomic<uint64_t>* generation);

    std::atomic<uint64_t>* generation_; // null: caching is off
    std::atomic<uint64_t>* slots_;
    bool inTransaction_ = false;
    std::vector<std::pair<std::atomic<uint64_t>*, uint64_t>> writing_; // with the odd value this process set
    std::unordered_map<KeyId, KeyEntries> keys_;
    size_t bytes_ = 0;
};

} // namespace win32::registry
