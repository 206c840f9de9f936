#include "DominatorAnswers.h"

#include "support/Arena.h"

#include <cstring>

namespace sc {

DominatorAnswers::DominatorAnswers(Arena* arena) : arena_(arena), list_(arena) {}

void DominatorAnswers::Grow(uint32_t ids) {
    if (ids <= capacity_) return;
    uint32_t capacity = capacity_ < 64 ? 64 : capacity_;
    while (capacity < ids) capacity *= 2;
    auto* entries = static_cast<Entry*>(arena_->AllocZeroed(capacity, sizeof(Entry)));
    if (capacity_ != 0) std::memcpy(static_cast<void*>(entries), entries_, sizeof(Entry) * capacity_);
    entries_ = entries;
    capacity_ = capacity;
}

void DominatorAnswers::Reset(uint32_t ids) {
    Grow(ids);
    // After four billion rounds a record of round 1 could read as current.
    if (++round_ == 0) {
        std::memset(static_cast<void*>(entries_), 0, sizeof(Entry) * capacity_);
        round_ = 1;
    }
    list_.Clear();
}

DominatorAnswers::Entry& DominatorAnswers::Fresh(uint32_t id) {
    Grow(id + 1);
    Entry& e = entries_[id];
    if (e.round != round_) e = Entry{nullptr, 0, round_, 0, 0, 0, 0};
    return e;
}

void DominatorAnswers::SetImmediateDominator(int32_t id, Block* idom) {
    if (id < 0) return;
    Fresh(static_cast<uint32_t>(id)).idom = idom;
}

} // namespace sc
