#include "SCLiveness.h"

#include "CFRegion.h"
#include "MachineSession.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInstPrefetch.h"
#include "SCOpcodes.h"
#include "SCOperand.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace sc {

namespace {

uint32_t Dwords(uint32_t bytes) { return (bytes + 3) / 4; }

bool IsPhysical(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_SCALAR_REG; }

// A block's instructions, made one after another, lie in the arena between
// its first and its last: the walk in post order goes from block to block
// backwards through that memory, where a stream ahead of the instruction
// asks for what was walked already. The span is asked for some blocks
// ahead when it is short (a block made in order; a long one is streamed as
// it is walked).
constexpr uint32_t kSpanBlocksAhead = 4;
constexpr intptr_t kSpanLines = 64;

[[gnu::always_inline]] inline InstSpan ShortBlockSpan(const SCBlock* block) {
    return SpanOfInsts(block->FirstInst(), block->LastInst(), kSpanLines);
}

// The walk that numbers the units asks for the span of a block fewer
// blocks ahead, a few lines at each instruction it takes.
constexpr uint32_t kPacedBlocksAhead = 3;

// The unit table's entries a block asks for lie between the numbers of its
// first and its last instruction's results when the block was made in
// order: in post order the walk goes back through the table block by block,
// which no stream of the hardware follows, so they are asked for a few
// blocks ahead, once the span asked for above has arrived.
constexpr uint32_t kNumbersBlocksAhead = 2;
constexpr uint32_t kNumbersMaxEntries = 256;

template <class Table> [[gnu::always_inline]] inline void PrefetchBlockNumbers(const Table& table, SCBlock* block) {
    SCInst* first = block->FirstInst();
    if (first == nullptr) return;
    SCInst* last = block->LastInst();
    if (first->GetDstCount() == 0 || last->GetDstCount() == 0) return;
    const SCOperand* low = first->GetDst(0);
    const SCOperand* high = last->GetDst(0);
    if (low == nullptr || high == nullptr || low->kind != high->kind) return;
    const int32_t from = std::min(low->number, high->number);
    const int64_t span = int64_t{std::max(low->number, high->number)} - from;
    if (span >= kNumbersMaxEntries) return;
    table.Prefetch(low->kind, from, static_cast<uint32_t>(span) + 1);
}

FuncRegion* EnclosingFunction(SCBlock* block) {
    for (CFRegion* r = block->region; r != nullptr; r = r->parent)
        if (r->IsFunc()) return static_cast<FuncRegion*>(r);
    return nullptr;
}

} // namespace

SCLiveness::SCLiveness(SCBlock* entry, Mode mode, Arena* arena)
    : order(arena), arena_(arena), entry_(entry), mode_(mode),
      operandUnits_(arena, mode == kVector ? OPERAND_VECTOR_TEMP : OPERAND_SCALAR_TEMP), recordStart_(arena),
      setRecordStart_(arena), orderSlot_(arena), succStart_(arena), succSlots_(arena) {}

HybridBitSet* SCLiveness::NewSet() const {
    return new (arena_->AllocObject(sizeof(HybridBitSet))) HybridBitSet(universe_, arena_);
}

void SCLiveness::Init() {
    blockSets_.clear();
    const SCCFG* cfg = entry_->cfg;
    operandUnits_.Reset(
        cfg != nullptr && cfg->compiler != nullptr ? cfg->compiler->RegisterCounter(operandUnits_.Kind()) : 0);
    maxPhysUnit = globalUnits = unitCount = 0;
    // The two walks number the units from zero.
    globalBase_ = localBase_ = 0;
    trackAll = false;
    order.Clear();
    func_ = EnclosingFunction(entry_);
    SCBlock* start = func_ ? func_->header : entry_;
    SCBlock* stop = func_ ? func_->closing : nullptr;
    SCCFG::IdRange ids;
    SCCFG::CollectPostOrder(false, start, stop, order, false, &ids);
    lowestId_ = order.Empty() ? 0 : ids.lowest;
    blockSets_.assign(order.Empty() ? 0 : size_t{ids.highest - ids.lowest} + 1,
                      BlockLiveSets{nullptr, nullptr, nullptr});
    if (!NumberInOneWalk()) {
        operandUnits_.Reset(
            cfg != nullptr && cfg->compiler != nullptr ? cfg->compiler->RegisterCounter(operandUnits_.Kind()) : 0);
        maxPhysUnit = globalUnits = 0;
        ResetBlockEdges();
        for (SCBlock* b : order) RecordBlockEdges(b, nullptr);
        CountUnits();
        AssignUnits();
    }
    succStart_.PushBack(succSlots_.Size());
    universe_ = 1 + (sizeForAllUnits ? unitCount : maxPhysUnit + globalUnits);
}

void SCLiveness::ResetBlockEdges() {
    orderSlot_.Clear();
    succStart_.Clear();
    succSlots_.Clear();
    // Room for all at once (a block has mostly one or two successors):
    // grown by doubling they would copy themselves about once over.
    orderSlot_.Reserve(order.Size());
    succStart_.Reserve(order.Size() + 1);
    succSlots_.Reserve(2 * order.Size());
    lastEdge_.assign(blockSets_.size(), kNoEdge);
    edgeRecords_ =
        new (arena_->AllocObject(sizeof(ArenaChunkedVector<EdgeRecord>))) ArenaChunkedVector<EdgeRecord>(arena_);
}

void SCLiveness::RecordBlockEdges(const SCBlock* block, const std::vector<uint8_t>* walk) {
    const auto own = static_cast<uint32_t>(SlotOf(block));
    orderSlot_.PushBack(own);
    succStart_.PushBack(succSlots_.Size());
    for (uint32_t i = 0; i < block->SuccessorCount(); ++i) {
        const SCBlock* s = block->Successor(i);
        succSlots_.PushBack(static_cast<uint32_t>(s != nullptr ? SlotOf(s) : blockSets_.size()));
    }
    // Along every edge, a branch's as a jump's: what a phi reads is live at
    // the end of the edge's source, whichever way it leaves.
    for (uint32_t i = 0; i < block->SuccessorCount(); ++i) {
        const SCBlock* s = block->Successor(i);
        if (s == nullptr) continue;
        if (walk != nullptr) {
            const size_t at = SlotOf(s);
            if (at < walk->size() && (*walk)[at] != 0) continue;
        }
        const int index = s->PredecessorIndex(block);
        if (index < 0) continue;
        const auto slot = static_cast<uint32_t>(index);
        for (SCInst* inst = s->FirstInst(); inst != nullptr && inst->IsPhi(); inst = inst->NextInBlock())
            if (inst->IsLinked()) RecordEdge(inst, slot, own);
    }
}

void SCLiveness::RecordEdge(const SCInst* phi, uint32_t slot, uint32_t source) {
    if (slot >= phi->SrcSlotCount()) return;
    const SCOperand* op = phi->GetSrcOperand(slot);
    if (op == nullptr) return;
    edgeRecords_->PushBack(
        {{op, op->number, op->kind, phi->SrcSubLoc(slot), phi->SrcSlotSize(slot), false}, lastEdge_[source]});
    lastEdge_[source] = edgeRecords_->Size() - 1;
}

bool SCLiveness::MarkCrossing(const SCOperand* op, OperandUnit* unit) {
    if (unit->global) return true;
    if (unit->seen) return false;
    unit->global = true;
    globalUnits += op->GetDwordCount();
    // Until a definition claims a unit, its first unit is its place in the
    // list.
    unit->first = static_cast<uint32_t>(crossing_.size());
    crossing_.emplace_back(op, unit);
    return true;
}

// The units and the records of the sets in one walk over the instructions,
// where CountUnits writes a record of every operand of the mode and
// AssignUnits reads them all again: twice the program's size in lines that
// a large program no longer finds in the caches. It needs each value's
// crossing of blocks settled when the walk first meets the value. In post
// order a block comes after the blocks it dominates, so in SSA form a read
// in another block is met before its definition; the reads a phi of a block
// later in the walk makes along an edge (a loop's back edge) are marked as
// the walk enters the edge's source. False, with the tables to be made
// again by the two walks, where a value turns out to cross blocks after the
// walk met it, or an operand has no entry in the table's array (another
// operand took its number, or it lies past the bound).
bool SCLiveness::NumberInOneWalk() {
    setRecords_ =
        new (arena_->AllocObject(sizeof(ArenaChunkedVector<OperandRecord>))) ArenaChunkedVector<OperandRecord>(arena_);
    setRecordStart_.Clear();
    setRecordStart_.Reserve(order.Size() + 1);
    crossing_.clear();
    ResetBlockEdges();
    // By the same slots as the sets: the blocks of the walk, 1 while not
    // reached yet.
    std::vector<uint8_t> ahead(blockSets_.size(), 0);
    for (SCBlock* b : order) ahead[SlotOf(b)] = 1;
    // The predecessors whose edges a block's phis are read along (in the
    // walk, at the first slot that names them), and by slot the block that
    // last took one.
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    std::vector<uint32_t> edgeTaken(blockSets_.size(), UINT32_MAX);
    uint32_t globalDefined = 0;
    uint32_t localDefined = 0;
    StreamAhead stream;
    PacedSpan span;
    for (uint32_t at = 0; at < order.Size(); ++at) {
        PrefetchBlocksAbove(order.Data(), order.Size(), at);
        if (at + kPacedBlocksAhead < order.Size()) span.Start(ShortBlockSpan(order.At(at + kPacedBlocksAhead)));
        if (at + kNumbersBlocksAhead < order.Size())
            PrefetchBlockNumbers(operandUnits_, order.At(at + kNumbersBlocksAhead));
        SCBlock* b = order.At(at);
        ahead[SlotOf(b)] = 2;
        setRecordStart_.PushBack(setRecords_->Size());
        RecordBlockEdges(b, &ahead);
        edges.clear();
        // Only leading phis read along the edges: a block without them
        // reads no predecessor's record.
        const SCInst* head = b->FirstInst();
        const uint32_t edgeReaders = head != nullptr && head->IsPhi() ? b->PredecessorCount() : 0;
        for (uint32_t k = 0; k < edgeReaders; ++k) {
            const SCBlock* p = b->Predecessor(k);
            const size_t slot = p != nullptr ? SlotOf(p) : ahead.size();
            if (slot == ahead.size() || !ahead[slot] || edgeTaken[slot] == at) continue;
            edgeTaken[slot] = at;
            edges.emplace_back(k, static_cast<uint32_t>(slot));
        }
        for (uint32_t i = 0; i < b->SuccessorCount(); ++i) {
            const SCBlock* s = b->Successor(i);
            const size_t slot = s != nullptr ? SlotOf(s) : ahead.size();
            if (slot == ahead.size() || ahead[slot] != 1) continue;
            const int index = s->PredecessorIndex(b);
            if (index < 0) continue;
            for (SCInst* phi = s->FirstInst(); phi != nullptr && phi->IsPhi(); phi = phi->NextInBlock()) {
                if (!phi->IsLinked() || static_cast<uint32_t>(index) >= phi->SrcSlotCount()) continue;
                const SCOperand* op = phi->GetSrcOperand(static_cast<uint32_t>(index));
                if (op == nullptr || !IsOfMode(op->kind) || IsPhysical(op->kind)) continue;
                OperandUnit* unit = operandUnits_.InArray(op, op->kind, op->number);
                if (unit == nullptr || !MarkCrossing(op, unit)) return false;
            }
        }
        bool leadingPhis = true;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            span.Step();
            const bool phi = inst->IsPhi();
            // Phis go in at the head of a block that holds its code already,
            // each made beside the code it came with: walked one after
            // another they are long steps apart, where the stream asks for
            // the lines between them, so the next ones are asked for by their
            // links.
            if (phi) PrefetchListAhead(inst);
            leadingPhis &= phi;
            if (!inst->IsLinked()) continue;
            if (leadingPhis)
                for (const auto& [k, slot] : edges) RecordEdge(inst, k, slot);
            for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) {
                const SCOperand* op = inst->GetSrcOperand(i);
                if (op == nullptr || !IsOfMode(op->kind)) continue;
                const auto keep = [&] {
                    setRecords_->PushBack({op, op->number, op->kind, inst->SrcSubLoc(i), inst->SrcSlotSize(i), false});
                };
                if (IsPhysical(op->kind)) {
                    maxPhysUnit = std::max<uint32_t>(maxPhysUnit, op->number + op->GetDwordCount() - 1);
                    if (!phi) keep();
                    continue;
                }
                OperandUnit* unit = operandUnits_.InArray(op, op->kind, op->number);
                if (unit == nullptr) return false;
                // The definer's block, in another instruction's record, is
                // read only where the answer is not known already.
                if (!unit->global && (phi || op->Definer() == nullptr || op->Definer()->block != b) &&
                    !MarkCrossing(op, unit))
                    return false;
                unit->seen = true;
                if (phi || !unit->global) continue;
                if (!unit->assigned) {
                    keep();
                    continue;
                }
                setRecords_->PushBack({op, static_cast<int32_t>(unit->first), op->kind, inst->SrcSubLoc(i),
                                       inst->SrcSlotSize(i), false, true});
            }
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                const SCOperand* op = inst->GetDst(d);
                if (op == nullptr || !IsOfMode(op->kind)) continue;
                const auto keep = [&] { setRecords_->PushBack({op, op->number, op->kind, 0, op->size, true}); };
                if (IsPhysical(op->kind)) {
                    maxPhysUnit = std::max<uint32_t>(maxPhysUnit, op->number + op->GetDwordCount() - 1);
                    keep();
                    continue;
                }
                OperandUnit* unit = operandUnits_.InArray(op, op->kind, op->number);
                if (unit == nullptr) return false;
                unit->seen = true;
                if (!unit->assigned) {
                    unit->assigned = true;
                    if (unit->global) crossing_[unit->first].second = nullptr;
                    uint32_t& defined = unit->global ? globalDefined : localDefined;
                    unit->first = defined;
                    defined += Dwords(op->size);
                }
                if (unit->global)
                    setRecords_->PushBack({op, static_cast<int32_t>(unit->first), op->kind, 0, op->size, true, true});
            }
        }
    }
    setRecordStart_.PushBack(setRecords_->Size());
    // The units count from the start of their kind's range, which waited on
    // the highest physical unit and the count of crossing values: the ranges
    // add it, where a walk over the whole table to add it read every entry
    // again, cold in a large program. Entry values take the crossing units
    // no definition claimed, in number order as in AssignUnits (every entry
    // lies in the array, whose addresses follow the numbers).
    globalBase_ = maxPhysUnit + 1;
    localBase_ = globalBase_ + globalUnits;
    // Sorted once only the entry values are left (they are few), told by
    // the list alone, where asking each unit read the table again.
    crossing_.erase(
        std::remove_if(crossing_.begin(), crossing_.end(), [](const auto& c) { return c.second == nullptr; }),
        crossing_.end());
    std::sort(crossing_.begin(), crossing_.end(),
              [](const auto& a, const auto& b) { return std::less<const OperandUnit*>()(a.second, b.second); });
    uint32_t g = globalDefined;
    for (const auto& [op, unit] : crossing_) {
        unit->assigned = true;
        unit->first = g;
        g += op->GetDwordCount();
    }
    unitCount = localBase_ + localDefined;
    return true;
}

void SCLiveness::CountUnits() {
    // A fresh list for each computation: the chunks stay in the arena.
    records_ =
        new (arena_->AllocObject(sizeof(ArenaChunkedVector<OperandRecord>))) ArenaChunkedVector<OperandRecord>(arena_);
    recordStart_.Clear();
    StreamAhead stream;
    for (uint32_t at = 0; at < order.Size(); ++at) {
        PrefetchBlocksAbove(order.Data(), order.Size(), at);
        if (at + kSpanBlocksAhead < order.Size()) PrefetchSpan(ShortBlockSpan(order.At(at + kSpanBlocksAhead)));
        SCBlock* b = order.At(at);
        recordStart_.PushBack(records_->Size());
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            if (!inst->IsLinked()) continue;
            const bool phi = inst->IsPhi();
            for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) {
                const SCOperand* op = inst->GetSrcOperand(i);
                if (op == nullptr || !IsOfMode(op->kind)) continue;
                if (!phi)
                    records_->PushBack({op, op->number, op->kind, inst->SrcSubLoc(i), inst->SrcSlotSize(i), false});
                if (IsPhysical(op->kind)) {
                    maxPhysUnit = std::max<uint32_t>(maxPhysUnit, op->number + op->GetDwordCount() - 1);
                    continue;
                }
                // A value read and never defined here (an entry value) counts
                // as crossing blocks, so it is numbered and flows to the entry.
                const SCInst* def = op->Definer();
                bool crosses = def == nullptr || def->block != b || phi;
                if (!crosses) continue;
                OperandUnit& unit = operandUnits_[op];
                if (!unit.global) {
                    unit.global = true;
                    globalUnits += op->GetDwordCount();
                }
            }
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                const SCOperand* op = inst->GetDst(d);
                if (op == nullptr || !IsOfMode(op->kind)) continue;
                records_->PushBack({op, op->number, op->kind, 0, op->size, true});
                if (IsPhysical(op->kind))
                    maxPhysUnit = std::max<uint32_t>(maxPhysUnit, op->number + op->GetDwordCount() - 1);
            }
        }
    }
    recordStart_.PushBack(records_->Size());
}

void SCLiveness::AssignUnits() {
    uint32_t g = maxPhysUnit + 1;
    uint32_t l = maxPhysUnit + 1 + globalUnits;
    setRecords_ =
        new (arena_->AllocObject(sizeof(ArenaChunkedVector<OperandRecord>))) ArenaChunkedVector<OperandRecord>(arena_);
    setRecordStart_.Clear();
    // The destinations in the order of the walk over the blocks. Which
    // values cross blocks is settled by the count: a source whose value has
    // no unit yet is one read in its own block alone.
    for (uint32_t at = 0; at < order.Size(); ++at) {
        setRecordStart_.PushBack(setRecords_->Size());
        for (uint32_t k = recordStart_.At(at); k < recordStart_.At(at + 1); ++k) {
            const OperandRecord& record = records_->At(k);
            const bool named = IsPhysical(record.kind);
            if (!record.isDst) {
                const OperandUnit* unit = named ? nullptr : operandUnits_.Find(record.op, record.kind, record.number);
                if (named || (unit != nullptr && unit->global)) setRecords_->PushBack(record);
                continue;
            }
            OperandUnit& unit = operandUnits_.At(record.op, record.kind, record.number);
            if (named || unit.global) setRecords_->PushBack(record);
            if (unit.assigned) continue;
            unit.assigned = true;
            const uint32_t dwords = Dwords(record.byteSize);
            if (named) {
                unit.first = static_cast<uint32_t>(record.number);
            } else if (unit.global) {
                unit.first = g;
                g += dwords;
            } else {
                unit.first = l;
                l += dwords;
            }
        }
    }
    setRecordStart_.PushBack(setRecords_->Size());
    // Entry values take the global units no definition claimed.
    const auto claim = [&g](const SCOperand* op, OperandUnit& unit) {
        if (unit.global && !unit.assigned) {
            unit.assigned = true;
            unit.first = g;
            g += op->GetDwordCount();
        }
    };
    operandUnits_.ForEach(claim);
    unitCount = l;
}

SCLiveness::Range SCLiveness::OperandRange(const SCOperand* op, uint32_t byteOffset, uint32_t byteSize) const {
    if (op == nullptr) return Range{};
    return RecordRange(
        {op, op->number, op->kind, static_cast<uint16_t>(byteOffset), static_cast<uint16_t>(byteSize), false});
}

SCLiveness::Range SCLiveness::RecordRange(const OperandRecord& record) const {
    Range r;
    const SCOperand* op = record.op;
    const uint32_t byteOffset = record.byteOffset;
    const uint32_t byteSize = record.byteSize;
    if (!IsOfMode(record.kind)) return r;
    if (IsPhysical(record.kind)) {
        r.first = static_cast<uint32_t>(record.number) + byteOffset / 4;
    } else if (record.resolved) {
        r.first = static_cast<uint32_t>(record.number) + globalBase_ + byteOffset / 4;
    } else {
        const OperandUnit* unit = operandUnits_.Find(op, record.kind, record.number);
        if (unit == nullptr || !unit->assigned) return r;
        if (!unit->global && !trackAll) return r;
        r.first = unit->first + (unit->global ? globalBase_ : localBase_) + byteOffset / 4;
    }
    r.count = Dwords(byteSize);
    // Never a range past the sets: a slot reading beyond its operand is cut.
    uint32_t limit = sizeForAllUnits || trackAll ? unitCount : maxPhysUnit + globalUnits + 1;
    if (IsPhysical(record.kind)) limit = std::max(limit, maxPhysUnit + 1);
    if (r.first >= limit || r.count == 0) return Range{};
    r.count = std::min(r.count, limit - r.first);
    r.valid = true;
    return r;
}

SCLiveness::Range SCLiveness::SrcRange(const SCInst* inst, uint32_t slot) const {
    return OperandRange(inst->GetSrcOperand(slot), inst->SrcSubLoc(slot), inst->SrcSlotSize(slot));
}

SCLiveness::Range SCLiveness::DstRange(const SCInst* inst, uint32_t slot) const {
    const SCOperand* op = inst->GetDst(slot);
    return OperandRange(op, 0, op ? op->size : 0);
}

SCLiveness::Range SCLiveness::PhysDstRange(const SCInst* inst, uint32_t slot) const {
    const SCOperand* op = inst->GetDst(slot);
    if (op == nullptr || !IsOfMode(op->kind) || !IsPhysical(op->kind)) return Range{};
    return Range{true, static_cast<uint32_t>(op->number), op->GetDwordCount()};
}

const SCInst* SCLiveness::SuccessorPhi(const SCBlock* block, uint32_t ordinal, uint32_t& predIndex) const {
    if (block->SuccessorCount() != 1) return nullptr;
    const SCBlock* s = block->Successor(0);
    int index = s->PredecessorIndex(block);
    if (index < 0) return nullptr;
    predIndex = static_cast<uint32_t>(index);
    uint32_t k = 0;
    for (SCInst* inst = s->FirstInst(); inst != nullptr && inst->IsPhi(); inst = inst->NextInBlock()) {
        if (!inst->IsLinked()) continue;
        if (k++ == ordinal) return inst;
    }
    return nullptr;
}

SCLiveness::Range SCLiveness::PhiSourceRange(const SCBlock* block, uint32_t ordinal) const {
    uint32_t predIndex = 0;
    const SCInst* phi = SuccessorPhi(block, ordinal, predIndex);
    if (phi == nullptr || predIndex >= phi->SrcSlotCount()) return Range{};
    return SrcRange(phi, predIndex);
}

// One pass over the successor's phis: a block may hold thousands of them.
template <class F> void SCLiveness::ForEachPhiSource(const SCBlock* block, F&& f) const {
    if (block->SuccessorCount() != 1) return;
    const SCBlock* s = block->Successor(0);
    int index = s->PredecessorIndex(block);
    if (index < 0) return;
    for (SCInst* inst = s->FirstInst(); inst != nullptr && inst->IsPhi(); inst = inst->NextInBlock()) {
        if (!inst->IsLinked() || static_cast<uint32_t>(index) >= inst->SrcSlotCount()) continue;
        Range r = SrcRange(inst, static_cast<uint32_t>(index));
        if (r.valid) f(r);
    }
}

size_t SCLiveness::SlotOf(const SCBlock* block) const {
    if (block->id < lowestId_ || block->id - lowestId_ >= blockSets_.size()) return blockSets_.size();
    return block->id - lowestId_;
}

HybridBitSet* SCLiveness::Own(const HybridBitSet*& set) {
    if (set == emptySet_) set = NewSet();
    // Every other set is one this computation made for the block alone.
    return const_cast<HybridBitSet*>(set);
}

bool SCLiveness::AddLiveOutBeyondDefs(BlockLiveSets& sets, BitVector& dense, ArenaVector<int>& scratch) {
    if (sets.liveOut == emptySet_) return false;
    if (sets.liveIn != emptySet_)
        return sets.liveOut->UnionWithDifference(*Own(sets.liveIn), *sets.def, dense, scratch);
    // The live-in is made only once it gains a member: mostly all the
    // live-out is defined in the block.
    bool gained = false;
    sets.liveOut->ForEach([&](uint32_t u) {
        if (sets.def->Test(u)) return;
        Own(sets.liveIn)->Insert(u);
        gained = true;
    });
    return gained;
}

void SCLiveness::PrefetchBlockLookups(uint32_t at) const {
    const auto ask = [this](const OperandRecord& record) {
        if (!record.resolved && !IsPhysical(record.kind)) operandUnits_.Prefetch(record.kind, record.number, 1);
    };
    const uint32_t end = std::min(setRecordStart_.At(at + 1), setRecordStart_.At(at) + kLookupRecords);
    for (uint32_t k = setRecordStart_.At(at); k < end; ++k) ask(setRecords_->At(k));
    uint32_t k = lastEdge_[orderSlot_.At(at)];
    for (uint32_t n = 0; n < kLookupRecords && k != kNoEdge; ++n) {
        const EdgeRecord& edge = edgeRecords_->At(k);
        ask(edge.record);
        k = edge.before;
    }
}

SCLiveness::BlockLiveSets* SCLiveness::GetBlockSets(const SCBlock* block) {
    const size_t slot = SlotOf(block);
    if (slot == blockSets_.size()) return nullptr;
    BlockLiveSets& sets = blockSets_[slot];
    return sets.liveIn != nullptr ? &sets : nullptr;
}

void SCLiveness::Compute(uint32_t& maxBlockId) {
    Init();
    const auto none = static_cast<uint32_t>(blockSets_.size());
    const auto slotOf = [&](const SCBlock* b) { return b != nullptr ? static_cast<uint32_t>(SlotOf(b)) : none; };
    const uint32_t exitSlot = func_ != nullptr ? slotOf(func_->closing) : none;
    const uint32_t mainSlot = func_ != nullptr && func_->mainMarker && maxPhysUnit > 0 ? slotOf(func_->header) : none;
    if (!order.Empty()) maxBlockId = std::max(maxBlockId, lowestId_ + none - 1);
    ArenaVector<int> scratch(arena_);
    BitVector* dense = BitVector::Create(universe_, arena_);
    emptySet_ = NewSet();
    // The sets are made in post order with the first round of the fixed
    // point: a block merges the live-in of the successors made before it
    // (in post order, mostly all of them) while their sets are still in the
    // caches, where a round of its own read every block's sets again, cold
    // once the program outgrows the caches.
    for (uint32_t at = 0; at < order.Size(); ++at) {
        if (at + kLookupBlocksAhead < order.Size()) PrefetchBlockLookups(at + kLookupBlocksAhead);
        const uint32_t slot = orderSlot_.At(at);
        BlockLiveSets sets{emptySet_, emptySet_, emptySet_};
        if (slot == mainSlot) Own(sets.liveIn)->InsertRange(0, maxPhysUnit);
        // An instruction's sources come before its destinations.
        for (uint32_t k = setRecordStart_.At(at); k < setRecordStart_.At(at + 1); ++k) {
            const OperandRecord& record = setRecords_->At(k);
            const Range r = RecordRange(record);
            if (!r.valid) continue;
            if (record.isDst) {
                Own(sets.def)->InsertRange(r.first, r.count);
                continue;
            }
            for (uint32_t u = 0; u < r.count; ++u)
                if (!sets.def->Test(r.first + u)) Own(sets.liveIn)->Insert(r.first + u);
        }
        // What a successor's phi reads along an edge leaves the edge's
        // source live, whether or not the block defines it.
        for (uint32_t k = lastEdge_[slot]; k != kNoEdge;) {
            const EdgeRecord& edge = edgeRecords_->At(k);
            const Range r = RecordRange(edge.record);
            if (r.valid) Own(sets.liveOut)->InsertRange(r.first, r.count);
            k = edge.before;
        }
        if (slot != exitSlot) {
            for (uint32_t k = succStart_.At(at); k < succStart_.At(at + 1); ++k) {
                const uint32_t s = succSlots_.At(k);
                if (s == none) continue;
                const BlockLiveSets& succ = blockSets_[s];
                if (succ.liveIn != nullptr && succ.liveIn != emptySet_)
                    Own(sets.liveOut)->UnionUsingScratch(*succ.liveIn, scratch);
            }
        }
        AddLiveOutBeyondDefs(sets, *dense, scratch);
        blockSets_[slot] = sets;
    }
    // The rounds after the first merge only successors whose live-in grew
    // since the block last merged them: every block counts as grown for
    // the blocks before it in post order (a loop's back edge, a self-edge),
    // which merged nothing of it yet. By the same slots as the sets, so a
    // successor without sets is never looked up in it.
    std::vector<uint8_t> grew(blockSets_.size(), 1);
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t at = 0; at < order.Size(); ++at) {
            const uint32_t slot = orderSlot_.At(at);
            if (slot == exitSlot) {
                // The exit's sets are final from the start: a block before it
                // in the order merges it this round, one after it did so when
                // it was built; left grown, every later round would merge it
                // again.
                grew[slot] = 0;
                continue;
            }
            BlockLiveSets& sets = blockSets_[slot];
            bool merged = false;
            for (uint32_t k = succStart_.At(at); k < succStart_.At(at + 1); ++k) {
                const uint32_t s = succSlots_.At(k);
                if (s == none || !grew[s]) continue;
                const BlockLiveSets& succ = blockSets_[s];
                if (succ.liveIn == nullptr || succ.liveIn == emptySet_) continue;
                Own(sets.liveOut)->UnionUsingScratch(*succ.liveIn, scratch);
                merged = true;
            }
            const bool gained = merged && AddLiveOutBeyondDefs(sets, *dense, scratch);
            grew[slot] = gained;
            changed |= gained;
        }
    }
}

uint32_t SCLiveness::ComputeMaxPressure(SCBlock* block, HybridBitSet& working) {
    trackAll = true;
    BlockLiveSets* sets = GetBlockSets(block);
    if (sets != nullptr) working.UnionWith(*sets->liveOut);
    uint32_t live = working.Count();
    auto add = [&](Range r) {
        for (uint32_t u = 0; r.valid && u < r.count; ++u) {
            if (r.first + u >= working.Universe() || working.Test(r.first + u)) continue;
            working.Insert(r.first + u);
            ++live;
        }
    };
    ForEachPhiSource(block, add);
    uint32_t peak = 0;
    for (SCInst* inst = block->LastInst(); inst != nullptr; inst = inst->PrevInBlock()) {
        peak = std::max(peak, live);
        if (!inst->IsLinked()) continue;
        for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
            Range r = DstRange(inst, d);
            for (uint32_t u = 0; r.valid && u < r.count; ++u) {
                if (r.first + u < working.Universe() && working.Remove(r.first + u)) --live;
            }
        }
        if (inst->opcode == SCOpCallBlock) peak = std::max(peak, live);
        for (uint32_t i = 0; i < LiveSrcCount(inst); ++i) add(SrcRange(inst, i));
    }
    if (func_ != nullptr && block == func_->header && func_->mainMarker && sets != nullptr)
        peak = std::max(peak, sets->liveIn->Count());
    return peak;
}

} // namespace sc
