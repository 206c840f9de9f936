/*
 * Keeps arena-allocated literal records, indexed by two hash maps, one on kind and value and one
 * on number, and listed in order of addition.
 */
#include "LiteralTable.h"

#include "support/Arena.h"

namespace sc {

namespace {

// The kind fills the upper 32 bits, so kind 1 with value 2 gives 0x100000002.
uint64_t ValueKey(uint32_t kind, uint32_t value) { return (uint64_t{kind} << 32) | value; }

} // namespace

LiteralTable::LiteralTable(Arena* arena) : arena_(arena), list_(arena) {
    byValue_.Init(arena, CompareUnsigned64, HashInt64, 64);
    byNumber_.Init(arena, CompareUnsigned64, HashInt64, 64);
}

LiteralRecord* LiteralTable::Find(uint32_t kind, uint32_t value) const {
    return static_cast<LiteralRecord*>(byValue_.Find(ValueKey(kind, value)));
}

LiteralRecord* LiteralTable::FindNumber(int32_t number) const {
    return static_cast<LiteralRecord*>(byNumber_.Find(static_cast<uint32_t>(number)));
}

// No lookup comes first, so adding a pair twice leaves two records in the list.
LiteralRecord* LiteralTable::Add(uint32_t kind, uint32_t value, int32_t number) {
    auto* record = arena_->New<LiteralRecord>();
    record->value = value;
    record->kind = kind;
    record->number = number;
    byValue_.Set(ValueKey(kind, value), record);
    byNumber_.Set(static_cast<uint32_t>(number), record);
    list_.PushBack(record);
    return record;
}

} // namespace sc
