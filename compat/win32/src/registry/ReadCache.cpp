#include "registry/ReadCache.h"

#include <cstdio>
#include <cstring>

#include "core/SharedSegment.h"
#include "registry/Hive.h"

namespace win32::registry {

namespace {

constexpr size_t kMaxEntries = 1024;
constexpr size_t kMaxCachedBytes = 4096;

struct GenerationTable {
    SegmentHeader header;
    alignas(8) std::atomic<uint64_t> generation[kHiveCount];
    uint64_t reserved[8 - kHiveCount];
};
static_assert(sizeof(GenerationTable) == 128, "shared layout");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "shared between bitnesses");

GenerationTable* Table() {
    static SharedSegment* segment = [] {
        SharedSegment* opened = SharedSegment::Open("registry-generations", sizeof(GenerationTable), 1);
        if (!opened) std::fprintf(stderr, "registry: value cache off\n");
        return opened;
    }();
    return segment ? reinterpret_cast<GenerationTable*>(segment->Base()) : nullptr;
}

} // namespace

ReadCache::ReadCache(uint32_t hiveIndex) {
    GenerationTable* table = Table();
    generation_ = table ? &table->generation[hiveIndex] : nullptr;
}

std::string ReadCache::EntryKey(KeyId key, const std::string& fold) {
    std::string out(sizeof key, '\0');
    std::memcpy(out.data(), &key, sizeof key);
    return out + fold;
}

uint64_t ReadCache::Generation() const { return generation_ ? generation_->load(std::memory_order_acquire) : 1; }

const std::vector<uint8_t>* ReadCache::Find(KeyId key, const std::string& fold, uint64_t generation,
                                            DWORD* type) const {
    if (generation & 1) return nullptr;
    auto it = entries_.find(EntryKey(key, fold));
    if (it == entries_.end() || it->second.generation != generation) return nullptr;
    *type = it->second.type;
    return &it->second.data;
}

void ReadCache::Store(KeyId key, const std::string& fold, uint64_t generation, DWORD type, const void* data,
                      size_t size) {
    if ((generation & 1) || size > kMaxCachedBytes) return;
    if (entries_.size() >= kMaxEntries) entries_.clear();
    const auto* bytes = static_cast<const uint8_t*>(data);
    entries_[EntryKey(key, fold)] = Entry{generation, type, std::vector<uint8_t>(bytes, bytes + size)};
}

bool ReadCache::FindChild(KeyId parent, const std::string& fold, uint64_t generation, KeyId* child) const {
    if (generation & 1) return false;
    auto it = children_.find(EntryKey(parent, fold));
    if (it == children_.end() || it->second.first != generation) return false;
    *child = it->second.second;
    return true;
}

void ReadCache::StoreChild(KeyId parent, const std::string& fold, uint64_t generation, KeyId child) {
    if (generation & 1) return;
    if (children_.size() >= kMaxEntries) children_.clear();
    children_[EntryKey(parent, fold)] = {generation, child};
}

bool ReadCache::KnownToExist(KeyId key, uint64_t generation) const {
    if (generation & 1) return false;
    auto it = existing_.find(key);
    return it != existing_.end() && it->second == generation;
}

void ReadCache::StoreExists(KeyId key, uint64_t generation) {
    if (generation & 1) return;
    if (existing_.size() >= kMaxEntries) existing_.clear();
    existing_[key] = generation;
}

void ReadCache::BeginWrite() {
    if (!generation_ || writing_) return;
    uint64_t seen = generation_->load();
    uint64_t odd;
    do {
        odd = (seen + 1) | 1;
    } while (!generation_->compare_exchange_weak(seen, odd));
    writing_ = odd;
}

void ReadCache::EndWrite() {
    if (!writing_) return;
    uint64_t expected = writing_;
    // Fails when another writer moved on meanwhile: making it even is then
    // that writer's part.
    generation_->compare_exchange_strong(expected, writing_ + 1);
    writing_ = 0;
}

} // namespace win32::registry
