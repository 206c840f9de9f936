#pragma once
// What this process read lately from a hive (values, which keys exist, the
// ids of subkeys by name), so a warm read or open skips SQLite, whose read
// transaction alone costs two file-lock system calls.
//
// Validity comes from a write generation per hive kept in shared memory.
// Every writer makes it odd inside its write transaction, before the commit,
// and even again after it (only if no other writer moved it meanwhile). A
// reader notes the generation before it reads: an entry is served only while
// the generation is still the even value noted when it was filled. A writer
// that dies between its commit and the second step leaves the generation
// odd, which turns caching off until the next write completes; it never
// leaves a stale entry looking valid.
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "registry/KeyChange.h"
#include "win32/base.h"

namespace win32::registry {

class ReadCache {
public:
    explicit ReadCache(uint32_t hiveIndex);

    // The generation to note before a read; odd means "do not cache".
    uint64_t Generation() const;
    const std::vector<uint8_t>* Find(KeyId key, const std::string& fold, uint64_t generation, DWORD* type) const;
    void Store(KeyId key, const std::string& fold, uint64_t generation, DWORD type, const void* data, size_t size);

    bool FindChild(KeyId parent, const std::string& fold, uint64_t generation, KeyId* child) const;
    void StoreChild(KeyId parent, const std::string& fold, uint64_t generation, KeyId child);
    bool KnownToExist(KeyId key, uint64_t generation) const;
    void StoreExists(KeyId key, uint64_t generation);

    // Around every write transaction of this process (the first inside the
    // transaction, the second after its commit or rollback).
    void BeginWrite();
    void EndWrite();

private:
    struct Entry {
        uint64_t generation;
        DWORD type;
        std::vector<uint8_t> data;
    };
    static std::string EntryKey(KeyId key, const std::string& fold);

    std::atomic<uint64_t>* generation_; // null: caching is off
    uint64_t writing_ = 0; // the odd value this process set
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_map<std::string, std::pair<uint64_t, KeyId>> children_; // generation, child
    std::unordered_map<KeyId, uint64_t> existing_; // generation
};

} // namespace win32::registry
