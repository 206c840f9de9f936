#include "registry/ReadCache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/SharedSegment.h"
#include "registry/Hive.h"

namespace win32::registry {

namespace {

constexpr size_t kMaxCachedBytes = 4096; // larger values are read each time
// What one process keeps of one hive. Enough for keys of 100,000 values; past
// it whole keys are dropped, so one huge key does not push out all others.
constexpr size_t kMaxBytes = size_t{32} << 20;
constexpr size_t kEntryOverhead = 64; // map node and string headers
constexpr uint32_t kSlots = 4096;

struct GenerationTable {
    SegmentHeader header;
    alignas(8) std::atomic<uint64_t> generation[kHiveCount];
    uint64_t reserved[8 - kHiveCount];
    std::atomic<uint64_t> slots[kHiveCount][kSlots];
};
static_assert(sizeof(GenerationTable) == 128 + 8 * kHiveCount * kSlots, "shared layout");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "shared between bitnesses");

GenerationTable* Table() {
    static SharedSegment* segment = [] {
        SharedSegment* opened = SharedSegment::Open("registry-generations", sizeof(GenerationTable), 2);
        if (!opened) std::fprintf(stderr, "registry: value cache off\n");
        return opened;
    }();
    return segment ? reinterpret_cast<GenerationTable*>(segment->Base()) : nullptr;
}

uint32_t SlotOf(KeyId key) {
    uint64_t h = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> 52) % kSlots;
}

} // namespace

ReadCache::ReadCache(uint32_t hiveIndex) {
    GenerationTable* table = Table();
    generation_ = table ? &table->generation[hiveIndex] : nullptr;
    slots_ = table ? table->slots[hiveIndex] : nullptr;
}

uint64_t ReadCache::Generation() const {
    if (!generation_ || inTransaction_) return 1;
    return generation_->load(std::memory_order_acquire);
}

uint64_t ReadCache::Generation(KeyId key) const {
    if (!generation_ || inTransaction_) return 1;
    const uint64_t hive = generation_->load(std::memory_order_acquire);
    const uint64_t slot = slots_[SlotOf(key)].load(std::memory_order_acquire);
    // One word that moves when either does (a slot would need 2^32 writes
    // between two reads to alias), odd when either is.
    return ((hive << 32) ^ slot) | ((hive | slot) & 1);
}

const ReadCache::KeyEntries* ReadCache::Valid(KeyId key, uint64_t generation) const {
    if (generation & 1) return nullptr;
    auto it = keys_.find(key);
    return it == keys_.end() || it->second.stamp != generation ? nullptr : &it->second;
}

ReadCache::KeyEntries* ReadCache::Fill(KeyId key, uint64_t generation, size_t adding) {
    if (generation & 1) return nullptr;
    if (bytes_ + adding > kMaxBytes) {
        for (auto it = keys_.begin(); it != keys_.end() && bytes_ + adding > kMaxBytes * 3 / 4;) {
            if (it->first == key) {
                ++it;
                continue;
            }
            bytes_ -= it->second.bytes;
            it = keys_.erase(it);
        }
    }
    KeyEntries& k = keys_[key];
    if (k.stamp != generation) {
        // Emptied in place: the key is being read again right now.
        bytes_ -= k.bytes;
        k.stamp = generation;
        k.exists = false;
        k.children.clear();
        k.bytes = k.values.Clear();
        bytes_ += k.bytes;
    }
    k.bytes += adding;
    bytes_ += adding;
    return &k;
}

const uint8_t* ReadCache::Find(KeyId key, const std::string& fold, uint64_t generation, DWORD* type,
                               DWORD* size) const {
    const KeyEntries* k = Valid(key, generation);
    if (!k) return nullptr;
    uint32_t storedType = 0, storedSize = 0;
    const uint8_t* data = k->values.Find(fold, &storedType, &storedSize);
    if (!data) return nullptr;
    *type = storedType;
    if (size) *size = storedSize;
    return data;
}

void ReadCache::Store(KeyId key, const std::string& fold, uint64_t generation, DWORD type, const void* data,
                      size_t size) {
    if (size > kMaxCachedBytes) return;
    KeyEntries* k = Fill(key, generation, 0);
    if (!k) return;
    // Within one stamp a name is stored once: a second read would have found
    // it (entries just emptied for a new stamp find nothing).
    uint32_t storedType = 0, storedSize = 0;
    if (k->values.Find(fold, &storedType, &storedSize)) return;
    const size_t grown = k->values.Add(fold, type, data, static_cast<uint32_t>(size));
    k->bytes += grown;
    bytes_ += grown;
}

bool ReadCache::FindChild(KeyId parent, const std::string& fold, uint64_t generation, KeyId* child) const {
    const KeyEntries* k = Valid(parent, generation);
    if (!k) return false;
    auto it = k->children.find(fold);
    if (it == k->children.end()) return false;
    *child = it->second;
    return true;
}

void ReadCache::StoreChild(KeyId parent, const std::string& fold, uint64_t generation, KeyId child) {
    if (KeyEntries* k = Fill(parent, generation, fold.size() + kEntryOverhead)) k->children[fold] = child;
}

bool ReadCache::KnownToExist(KeyId key, uint64_t generation) const {
    const KeyEntries* k = Valid(key, generation);
    return k && k->exists;
}

void ReadCache::StoreExists(KeyId key, uint64_t generation) {
    if (KeyEntries* k = Fill(key, generation, 0)) k->exists = true;
}

void ReadCache::EnterTransaction() { inTransaction_ = true; }

void ReadCache::Mark(std::atomic<uint64_t>* generation) {
    for (const auto& w : writing_)
        if (w.first == generation) return;
    uint64_t seen = generation->load();
    uint64_t odd;
    do {
        odd = (seen + 1) | 1;
    } while (!generation->compare_exchange_weak(seen, odd));
    writing_.push_back({generation, odd});
}

void ReadCache::BeginWrite() {
    inTransaction_ = true;
    if (generation_) Mark(generation_);
}

void ReadCache::BeginWrite(const std::vector<KeyId>& keys) {
    inTransaction_ = true;
    if (!slots_) return;
    for (KeyId key : keys) Mark(&slots_[SlotOf(key)]);
}

void ReadCache::EndWrite() {
    for (auto& [generation, odd] : writing_) {
        uint64_t expected = odd;
        // Fails when another writer moved on meanwhile: making it even is then
        // that writer's part.
        generation->compare_exchange_strong(expected, odd + 1);
    }
    writing_.clear();
    inTransaction_ = false;
}

} // namespace win32::registry
