#include "ValueTable.h"

#include "ILCombineContext.h"
#include "support/Arena.h"

namespace sc {

void ValueTable::Init(Arena* arena, uint32_t buckets) {
    heads_.Init(arena, CompareUnsigned64, HashInt64, buckets);
    entered_ = arena->New<ArenaVector<ILCombineContext*>>(arena);
    scopes_ = arena->New<ArenaVector<uint32_t>>(arena);
}

void ValueTable::PushScope() { scopes_->PushBack(entered_->Size()); }

void ValueTable::PopScope() {
    if (scopes_->Empty()) return;
    const uint32_t start = scopes_->PopBack();
    while (entered_->Size() > start) {
        ILCombineContext* record = entered_->PopBack();
        heads_.Set(record->keyHash_, record->sameHash_);
    }
}

void ValueTable::Enter(ILCombineContext* record) {
    if (!record->keyed_) return;
    record->sameHash_ = static_cast<ILCombineContext*>(heads_.Find(record->keyHash_));
    heads_.Set(record->keyHash_, record);
    entered_->PushBack(record);
}

ILCombineContext* ValueTable::Newest(uint64_t hash) const { return static_cast<ILCombineContext*>(heads_.Find(hash)); }

} // namespace sc
