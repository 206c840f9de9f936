#include "SCOperandUseMap.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstPrefetch.h"

namespace sc {

SCOperandUseMap::SCOperandUseMap(MachineSession& compiler)
    : compiler_(&compiler), rows_(ArenaAllocator<Row>(&ir::PassArena(compiler))),
      table_(ArenaAllocator<Slot>(&ir::PassArena(compiler))), pool_(ArenaAllocator<Node>(&ir::PassArena(compiler))) {}

bool SCOperandUseMap::Recorded(const SCOperand* op) { return op != nullptr && !SCOperand::IsNonRegisterKind(op->kind); }

size_t SCOperandUseMap::HashOf(const SCOperand* op) {
    const uint64_t bits = reinterpret_cast<uintptr_t>(op);
    return static_cast<size_t>((bits >> 3) * 0x9E3779B97F4A7C15ull >> 32);
}

// The operand's row, or kNone when it has none. The operand's own memory of
// its row is tried first; the index settles it when that is stale, and the
// memory is brought up to date. An operand no map ever entered still has its
// first mark and is in none: results nobody reads are asked about often.
uint32_t SCOperandUseMap::Find(const SCOperand* op) const {
    if (op == nullptr) return kNone;
    const uint32_t hint = op->useMapSlot;
    if (hint == kNone) return kNone;
    if (hint < rows_.size() && rows_[hint].op == op) return hint;
    if (rows_.empty()) return kNone;
    if (!indexed_) {
        size_t capacity = 64;
        while (capacity < (rows_.size() + 1) * 2) capacity *= 2;
        Rehash(capacity);
        indexed_ = true;
    }
    const size_t mask = table_.size() - 1;
    for (size_t i = HashOf(op) & mask;; i = (i + 1) & mask) {
        if (table_[i].op == op) {
            op->useMapSlot = table_[i].row;
            return table_[i].row;
        }
        if (table_[i].op == nullptr) return kNone;
    }
}

uint32_t SCOperandUseMap::Head(const SCOperand* op) const {
    const uint32_t row = Find(op);
    return row != kNone ? rows_[row].head : kNone;
}

// Operands are never taken out of the table: one whose uses are all gone
// keeps an empty list, as its reads tend to come back.
uint32_t& SCOperandUseMap::HeadFor(const SCOperand* op) {
    const uint32_t found = Find(op);
    if (found != kNone) return rows_[found].head;
    const auto row = static_cast<uint32_t>(rows_.size());
    if (indexed_) {
        if ((rows_.size() + 1) * 2 > table_.size()) Rehash(table_.size() * 2);
        const size_t mask = table_.size() - 1;
        size_t i = HashOf(op) & mask;
        while (table_[i].op != nullptr) i = (i + 1) & mask;
        table_[i] = Slot{op, row};
    }
    rows_.push_back(Row{op, kNone});
    op->useMapSlot = row;
    return rows_.back().head;
}

// The index of every row, in a table of `capacity` slots.
void SCOperandUseMap::Rehash(size_t capacity) const {
    table_.assign(capacity, Slot{nullptr, kNone});
    const size_t mask = capacity - 1;
    for (uint32_t row = 0; row < rows_.size(); ++row) {
        const SCOperand* op = rows_[row].op;
        size_t i = HashOf(op) & mask;
        while (table_[i].op != nullptr) i = (i + 1) & mask;
        table_[i] = Slot{op, row};
    }
}

// The map is sized by the source slots of the instructions in the graph,
// which bound both its uses and its operands. The highest instruction id
// would overstate it many times over once earlier passes have cloned and
// dropped instructions, and the unused reserve still costs its memory.
uint32_t SCOperandUseMap::Build() {
    SCCFG* cfg = ir::CurrentCFG(*compiler_);
    size_t slots = 0;
    uint32_t instructions = 0;
    // Both walks follow the block lists over the whole program and ask for
    // the memory ahead of them, as the passes' own list walks do.
    StreamAhead counting;
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) {
            counting.At(i);
            if ((i->flags & SCInst::FlagRemoved) == 0) {
                slots += i->SrcSlotCount();
                ++instructions;
            }
        }
    // Passes that rewrite sources add uses as they go: room for half again.
    rows_.reserve(slots);
    pool_.reserve(slots + slots / 2);
    StreamAhead recording;
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) {
            recording.At(i);
            if ((i->flags & SCInst::FlagRemoved) == 0) AddInstUses(i);
        }
    return instructions;
}

void SCOperandUseMap::AddInstUses(SCInst* inst) {
    for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) AddUse(inst->GetSrcOperand(i), inst, i);
}

void SCOperandUseMap::AddUse(const SCOperand* op, SCInst* inst, uint32_t slot) {
    if (!Recorded(op)) return;
    uint32_t& head = HeadFor(op);
    uint32_t at;
    if (free_ != kNone) {
        at = free_;
        free_ = pool_[at].next;
        pool_[at] = Node{op, SCUseEntry{inst, slot}, head};
    } else {
        at = static_cast<uint32_t>(pool_.size());
        pool_.push_back(Node{op, SCUseEntry{inst, slot}, head});
    }
    head = at;
    ++size_;
}

void SCOperandUseMap::RemoveUse(const SCOperand* op, const SCUseEntry& entry) {
    if (!Recorded(op)) return;
    const uint32_t found = Find(op);
    if (found == kNone) return;
    uint32_t* link = &rows_[found].head;
    while (*link != kNone) {
        Node& node = pool_[*link];
        if (node.second == entry) {
            const uint32_t at = *link;
            *link = node.next;
            node.next = free_;
            free_ = at;
            --size_;
            return;
        }
        link = &node.next;
    }
}

void SCOperandUseMap::RemoveInstUses(SCInst* inst) {
    for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) RemoveUse(inst->GetSrcOperand(i), SCUseEntry{inst, i});
}

bool SCOperandUseMap::AnyDstHasUses(const SCInst* inst) const {
    for (uint32_t i = 0; i < inst->GetDstCount(); ++i) {
        const SCOperand* d = inst->GetDst(i);
        if (d != nullptr && Head(d) != kNone) return true;
    }
    return false;
}

void SCOperandUseMap::CopyUsesOf(const SCOperand* op, SCUseList& list) const {
    list.clear();
    for (uint32_t at = Head(op); at != kNone; at = pool_[at].next) list.push_back(pool_[at].second);
}

bool SCOperandUseMap::HasMoreUsesThan(const SCOperand* op, uint32_t limit) const {
    uint32_t count = 0;
    for (uint32_t at = Head(op); at != kNone; at = pool_[at].next)
        if (++count > limit) return true;
    return false;
}

bool SCOperandUseMap::CountUsesInRange(const SCOperand* op, int start, int size, uint32_t limit) const {
    const int end = static_cast<uint16_t>(start + size);
    uint32_t count = 0;
    for (uint32_t at = Head(op); at != kNone; at = pool_[at].next) {
        const SCUseEntry& use = pool_[at].second;
        const int s = use.inst->SrcSubLoc(use.slot);
        const int z = use.inst->SrcSlotSize(use.slot);
        const bool overlaps =
            (s >= start && s < end) || (s + z > start && s + z <= end) || (s <= start && end <= s + z);
        if (overlaps && ++count > limit) return true;
    }
    return false;
}

void SCOperandUseMap::Clear() {
    table_.clear();
    indexed_ = false;
    rows_.clear();
    pool_.clear();
    size_ = 0;
    free_ = kNone;
}

} // namespace sc
