#include "registry/ValueCache.h"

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

}  // namespace

ValueCache::ValueCache(uint32_t hiveIndex) {
  GenerationTable* table = Table();
  generation_ = table ? &table->generation[hiveIndex] : nullptr;
}

std::string ValueCache::EntryKey(KeyId key, const std::string& fold) {
  std::string out(sizeof key, '\0');
  std::memcpy(out.data(), &key, sizeof key);
  return out + fold;
}

uint64_t ValueCache::Generation() const { return generation_ ? generation_->load(std::memory_order_acquire) : 1; }

const std::vector<uint8_t>* ValueCache::Find(KeyId key, const std::string& fold, uint64_t generation,
                                             DWORD* type) const {
  if (generation & 1) return nullptr;
  auto it = entries_.find(EntryKey(key, fold));
  if (it == entries_.end() || it->second.generation != generation) return nullptr;
  *type = it->second.type;
  return &it->second.data;
}

void ValueCache::Store(KeyId key, const std::string& fold, uint64_t generation, DWORD type, const void* data,
                       size_t size) {
  if ((generation & 1) || size > kMaxCachedBytes) return;
  if (entries_.size() >= kMaxEntries) entries_.clear();
  const auto* bytes = static_cast<const uint8_t*>(data);
  entries_[EntryKey(key, fold)] = Entry{generation, type, std::vector<uint8_t>(bytes, bytes + size)};
}

void ValueCache::BeginWrite() {
  if (!generation_ || writing_) return;
  uint64_t seen = generation_->load();
  uint64_t odd;
  do {
    odd = (seen + 1) | 1;
  } while (!generation_->compare_exchange_weak(seen, odd));
  writing_ = odd;
}

void ValueCache::EndWrite() {
  if (!writing_) return;
  uint64_t expected = writing_;
  // Fails when another writer moved on meanwhile: making it even is then
  // that writer's part.
  generation_->compare_exchange_strong(expected, writing_ + 1);
  writing_ = 0;
}

}  // namespace win32::registry
