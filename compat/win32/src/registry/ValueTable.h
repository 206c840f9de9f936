#pragma once
// The values kept of one key, by folded name. An index of small words (small
// enough to stay in the processor's near caches for 100,000 values) points
// into records of one cache line each, which hold the name and data inline
// when they fit, as most do. A read in a key of 100,000 values then misses
// the caches once, and stays near the cost of a read in a small key.
//
// Entries are only added: the table lives as long as one stamp of its key,
// and a new stamp empties it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win32::registry {

class ValueTable {
public:
    // The data of `fold` (never null when found, even when empty), or null.
    // Valid until the next Add.
    const uint8_t* Find(const std::string& fold, uint32_t* type, uint32_t* size) const;
    // Adds `fold` (not present yet); returns the bytes the table grew by.
    size_t Add(const std::string& fold, uint32_t type, const void* data, uint32_t size);
    // Forgets every value. A small table keeps its storage: a key another
    // process rewrote is read again at once, and freeing and making the same
    // few blocks again was most of what the cache added to that read. A large
    // one lets its storage go. Returns the bytes it still holds.
    size_t Clear();

private:
    static constexpr uint32_t kInline = 40;
    // Index words (and four fifths as many records) a cleared table keeps.
    static constexpr size_t kKeptIndexWords = 64;
    struct Record {
        uint64_t hash;
        uint32_t type;
        uint32_t foldLen;
        uint32_t dataLen;
        uint32_t offset; // into spill_ when name and data do not fit inline
        uint8_t bytes[kInline]; // name, then data
    };
    static_assert(sizeof(Record) == 64, "one cache line");
    static uint64_t Hash(const std::string& fold);
    const uint8_t* Bytes(const Record& r) const;
    size_t Grow();

    // (record index + 1) << 8 | 8 bits of the hash; 0: empty.
    std::vector<uint32_t> index_;
    std::vector<Record> records_;
    std::vector<uint8_t> spill_;
};

} // namespace win32::registry
