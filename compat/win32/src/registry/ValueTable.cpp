/*
 * Stores values in an open-addressed hash table with linear probing. Words in index_ lead to
 * entries in records_, and a name and data too long for a record go together into spill_. Add
 * places a word in the first free slot from its hash, and Find follows the same path until it
 * meets an empty word, so the index must never fill up. Entries are not removed singly, so probing
 * needs no deletion marks.
 */
#include "registry/ValueTable.h"

#include <algorithm>
#include <cstring>

namespace win32::registry {

namespace {

// Uses the top bits because the slot comes from the low ones, so words that share a slot can still
// differ in their tags.
uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 56); }

} // namespace

uint64_t ValueTable::Hash(const std::string& fold) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : fold) h = (h ^ c) * 1099511628211ull;
    return h ^ (h >> 29);
}

const uint8_t* ValueTable::Bytes(const Record& r) const {
    return r.foldLen + r.dataLen <= kInline ? r.bytes : spill_.data() + r.offset;
}

const uint8_t* ValueTable::Find(const std::string& fold, uint32_t* type, uint32_t* size) const {
    if (index_.empty()) return nullptr;
    const uint64_t hash = Hash(fold);
    // The index size is a power of two, so the mask stands in for a modulo and wraps the probe at
    // the end.
    const size_t mask = index_.size() - 1;
    for (size_t i = hash & mask; index_[i]; i = (i + 1) & mask) {
        if ((index_[i] & 0xFF) != Tag(hash)) continue;
        const Record& r = records_[(index_[i] >> 8) - 1];
        if (r.hash != hash || r.foldLen != fold.size()) continue;
        const uint8_t* bytes = Bytes(r);
        // Equal hashes do not prove equal names, so the bytes decide.
        if (std::memcmp(bytes, fold.data(), fold.size()) != 0) continue;
        *type = r.type;
        *size = r.dataLen;
        return bytes + r.foldLen;
    }
    return nullptr;
}

// Starts at 16 words and doubles from there. With 16 words, 12 records fit; the 13th gives 13 * 5
// = 65 > 64 and makes it 32. Words are placed again from the hash kept in each record, and the
// records themselves stay put.
size_t ValueTable::Grow() {
    const size_t before = index_.size();
    std::vector<uint32_t> old(before ? before * 2 : 16, 0);
    old.swap(index_);
    const size_t mask = index_.size() - 1;
    for (uint32_t word : old) {
        if (!word) continue;
        size_t i = records_[(word >> 8) - 1].hash & mask;
        while (index_[i]) i = (i + 1) & mask;
        index_[i] = word;
    }
    return (index_.size() - before) * sizeof(uint32_t);
}

size_t ValueTable::Clear() {
    // Either limit is enough to drop everything: more than 64 index words, or more than 64 * 64 =
    // 4096 bytes of spill capacity.
    if (index_.size() > kKeptIndexWords || spill_.capacity() > kKeptIndexWords * sizeof(Record)) {
        *this = ValueTable();
        return 0;
    }
    std::fill(index_.begin(), index_.end(), 0u);
    records_.clear();
    spill_.clear();
    return index_.size() * sizeof(uint32_t);
}

size_t ValueTable::Add(const std::string& fold, uint32_t type, const void* data, uint32_t size) {
    size_t grown = sizeof(Record);
    // Filled up to four fifths: the index of a key of 100,000 values is then
    // half a megabyte, which the processor's second-level cache keeps, where
    // at half full it took all of it and every read missed it. The probes
    // are neighbouring words, most in one line, and the tags spare the
    // records.
    if ((records_.size() + 1) * 5 > index_.size() * 4) grown += Grow();
    Record r{};
    r.hash = Hash(fold);
    r.type = type;
    r.foldLen = static_cast<uint32_t>(fold.size());
    r.dataLen = size;
    uint8_t* out = r.bytes;
    if (r.foldLen + size > kInline) {
        // An offset, not a pointer, because a later resize may move spill_. A 30-byte name with 10
        // bytes of data still fits inline; with 11 it goes here.
        r.offset = static_cast<uint32_t>(spill_.size());
        spill_.resize(spill_.size() + r.foldLen + size);
        out = spill_.data() + r.offset;
        grown += r.foldLen + size;
    }
    std::memcpy(out, fold.data(), fold.size());
    if (size) std::memcpy(out + fold.size(), data, size);
    records_.push_back(r);
    const size_t mask = index_.size() - 1;
    size_t i = r.hash & mask;
    while (index_[i]) i = (i + 1) & mask;
    // Holds the index plus one, as the record is already pushed, so a used word is never 0.
    index_[i] = static_cast<uint32_t>(records_.size()) << 8 | Tag(r.hash);
    return grown;
}

} // namespace win32::registry
