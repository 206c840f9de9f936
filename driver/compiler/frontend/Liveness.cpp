#include "CFG.h"

#include "FrontEndSession.h"
#include "IRInst.h"
#include "LiveSet.h"
#include "VRegInfo.h"
#include "support/Arena.h"
#include "support/BitVector.h"

#include <algorithm>
#include <new>

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
// An instruction that writes only part of its register, or no register
// value: it does not kill what the register held.
constexpr uint32_t kFlagNoFullWrite = 1u << 1;

// The temporary an operand names, as its id; -1 for anything else.
int32_t TempId(const Operand* operand) {
    if (!operand || !operand->vreg || operand->vreg->RegType() != kTypeR || operand->vreg->Id() < 0) return -1;
    return operand->vreg->Id();
}

} // namespace

void IRInst::AddUseDefByNumber(BitVector* use, BitVector* def) const {
    for (int32_t i = operandCount_; i >= 1; --i) {
        const IRInst* source = GetOperandDef(i);
        if (!source || !source->DefinesRegisterValue()) continue;
        const auto number = static_cast<uint64_t>(source->Number());
        if (number < use->BitCount() && !def->Test(number)) use->Set(number);
    }
    if (DefinesRegisterValue() && static_cast<uint64_t>(number_) < def->BitCount())
        def->Set(static_cast<uint64_t>(number_));
}

void Block::ComputeUseDefByNumber() {
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaScratch);
    const uint64_t universe = compiler_->InstructionIdsIssued();
    valueUse_ = BitVector::Create(universe, arena);
    valueDef_ = BitVector::Create(universe, arena);
    for (IRInst* inst = FirstInstruction(); inst && inst != ExitMarker(); inst = static_cast<IRInst*>(inst->next))
        if (inst->Flags() & IRInst::kFlagLive) inst->AddUseDefByNumber(valueUse_, valueDef_);
}

LiveSet* LiveSet::Create(Arena* arena, uint64_t universe, const uint32_t* ids, uint32_t count) {
    auto* set = new (arena->Alloc(sizeof(LiveSet))) LiveSet();
    if (count > 0) {
        auto* copy = static_cast<uint32_t*>(arena->Alloc(count * sizeof(uint32_t)));
        std::copy(ids, ids + count, copy);
        set->ids_ = copy;
    }
    set->count_ = count;
    set->universe_ = universe;
    return set;
}

namespace {

// Lists of ids packed by the slot they belong to: slot s holds
// items[start[s]] .. items[start[s + 1] - 1]. Filled in two passes (count,
// then place), so a list keeps the order its items were added in.
struct PackedLists {
    uint32_t* start = nullptr;
    uint32_t* items = nullptr;
    uint32_t* fill = nullptr;
    uint32_t slots = 0;

    void Init(Arena* arena, uint32_t slotCount) {
        slots = slotCount;
        start = static_cast<uint32_t*>(arena->AllocZeroed(slots + 2, sizeof(uint32_t)));
    }
    void Count(uint32_t slot) { ++start[slot + 1]; }
    void Place(Arena* arena) {
        for (uint32_t i = 1; i <= slots + 1; ++i) start[i] += start[i - 1];
        items = static_cast<uint32_t*>(arena->Alloc((start[slots + 1] + 1) * sizeof(uint32_t)));
        fill = static_cast<uint32_t*>(arena->Alloc((slots + 2) * sizeof(uint32_t)));
        std::copy(start, start + slots + 2, fill);
    }
    void Add(uint32_t slot, uint32_t item) { items[fill[slot]++] = item; }
    uint32_t Begin(uint32_t slot) const { return start[slot]; }
    uint32_t End(uint32_t slot) const { return start[slot + 1]; }
};

// Per block slot, the temporary (as id + 1) that last marked it.
struct SlotMarks {
    uint32_t liveIn;
    uint32_t liveOut;
    uint32_t writes;
};

} // namespace

// Liveness one temporary at a time: from the blocks that read it before
// writing it, back along the edges until a block that writes it. Each
// temporary costs the blocks it is live across, so the whole costs the
// program's live ranges, where sets of every temporary in every block grew
// with blocks times temporaries. The walk touches only arrays indexed by
// block slot and writes (block, temporary) pairs in sequence; they are
// packed per block at the end, in ascending temporary order. Blocks the
// entry does not reach keep empty live sets.
void CFG::ComputeLiveness() {
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    // The universe: every temporary id the graph's instructions name.
    int32_t highest = -1;
    for (Block* block = FirstBlock(); block; block = NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            for (int32_t i = 0; i <= inst->OperandCount(); ++i) {
                const int32_t id = TempId(inst->GetOperand(i));
                if (id > highest) highest = id;
            }
    const auto universe = static_cast<uint32_t>(highest + 1);

    // The order is computed afresh: a cached one may predate the last
    // change of the block list. Its blocks are the ones the entry reaches,
    // numbered here by slot (1 .. count; 0 for any other block).
    InvalidateAnalyses();
    Block** order = GetPostOrder();
    const uint32_t count = OrderCount();
    const auto blockNumbers = static_cast<uint32_t>(compiler_->BlockNumbersIssued());
    auto* slotOfId = static_cast<uint32_t*>(scratch->AllocZeroed(blockNumbers + 1, sizeof(uint32_t)));
    auto slotOf = [&](const Block* block) {
        return block && block->Id() >= 0 && static_cast<uint32_t>(block->Id()) < blockNumbers ? slotOfId[block->Id()]
                                                                                              : 0u;
    };
    for (uint32_t n = 1; n <= count; ++n)
        if (order[n] && order[n]->Id() >= 0 && static_cast<uint32_t>(order[n]->Id()) < blockNumbers)
            slotOfId[order[n]->Id()] = n;

    // Use and def sets: a stamp per temporary marks those the current block
    // wrote or read first. The reached blocks' reads and writes are also
    // packed per temporary, as block slots.
    auto* wroteIn = static_cast<uint32_t*>(scratch->AllocZeroed(universe + 1, sizeof(uint32_t)));
    auto* readIn = static_cast<uint32_t*>(scratch->AllocZeroed(universe + 1, sizeof(uint32_t)));
    ArenaVector<uint32_t> uses(scratch);
    ArenaVector<uint32_t> defs(scratch);
    PackedLists readers;
    PackedLists writers;
    readers.Init(scratch, universe);
    writers.Init(scratch, universe);
    uint32_t stamp = 0;
    for (Block* block = FirstBlock(); block; block = NextBlock(block)) {
        ++stamp;
        uses.Clear();
        defs.Clear();
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            if (!(inst->Flags() & IRInst::kFlagLive)) continue;
            for (int32_t i = inst->OperandCount(); i >= 1; --i) {
                const int32_t id = TempId(inst->GetOperand(i));
                if (id < 0 || wroteIn[id] == stamp || readIn[id] == stamp) continue;
                readIn[id] = stamp;
                uses.PushBack(static_cast<uint32_t>(id));
            }
            if (!inst->HasDestination() || (inst->Flags() & kFlagNoFullWrite)) continue;
            const int32_t id = TempId(inst->GetOperand(0));
            if (id < 0 || wroteIn[id] == stamp) continue;
            // A write of some components keeps the others of the register:
            // it reads the value before it (without that read the value an
            // if's arms or a loop wrote was not live into the join, got no
            // phi there, and the write completed the value from before).
            if (inst->GetOperand(0)->component != IRInst::kWriteAll && readIn[id] != stamp) {
                readIn[id] = stamp;
                uses.PushBack(static_cast<uint32_t>(id));
            }
            wroteIn[id] = stamp;
            defs.PushBack(static_cast<uint32_t>(id));
        }
        std::sort(uses.Data(), uses.Data() + uses.Size());
        std::sort(defs.Data(), defs.Data() + defs.Size());
        block->use_ = LiveSet::Create(arena, universe, uses.Data(), uses.Size());
        block->def_ = LiveSet::Create(arena, universe, defs.Data(), defs.Size());
        if (slotOf(block) == 0) {
            block->liveIn_ = LiveSet::Create(arena, universe, nullptr, 0);
            block->liveOut_ = LiveSet::Create(arena, universe, nullptr, 0);
            continue;
        }
        for (uint32_t id : uses) readers.Count(id);
        for (uint32_t id : defs) writers.Count(id);
    }
    readers.Place(scratch);
    writers.Place(scratch);

    // The ways into each reached block, from the reached blocks' successor
    // lists (what the sets are defined over).
    PackedLists ways;
    ways.Init(scratch, count + 1);
    for (uint32_t n = 1; n <= count; ++n) {
        Block* block = order[n];
        const uint32_t slot = slotOf(block);
        if (slot == 0) continue;
        for (uint32_t s = 0; s < block->SuccessorCount(); ++s)
            if (const uint32_t to = slotOf(block->Successor(s))) ways.Count(to);
        // A block outside the list has no sets of its own.
        if (!block->use_) continue;
        for (uint32_t u = 0; u < block->use_->Count(); ++u) readers.Add(block->use_->At(u), slot);
        for (uint32_t d = 0; d < block->def_->Count(); ++d) writers.Add(block->def_->At(d), slot);
    }
    ways.Place(scratch);
    for (uint32_t n = 1; n <= count; ++n) {
        Block* block = order[n];
        const uint32_t slot = slotOf(block);
        if (slot == 0) continue;
        for (uint32_t s = 0; s < block->SuccessorCount(); ++s)
            if (const uint32_t to = slotOf(block->Successor(s))) ways.Add(to, slot);
    }

    auto* marks = static_cast<SlotMarks*>(scratch->AllocZeroed(count + 1, sizeof(SlotMarks)));
    // (slot, temporary) pairs, made in ascending temporary order.
    ArenaVector<uint32_t> inSlots(scratch);
    ArenaVector<uint32_t> inIds(scratch);
    ArenaVector<uint32_t> outSlots(scratch);
    ArenaVector<uint32_t> outIds(scratch);
    ArenaVector<uint32_t> worklist(scratch);
    for (uint32_t id = 0; id < universe; ++id) {
        const uint32_t mark = id + 1;
        for (uint32_t w = writers.Begin(id); w < writers.End(id); ++w) marks[writers.items[w]].writes = mark;
        for (uint32_t r = readers.Begin(id); r < readers.End(id); ++r) {
            const uint32_t slot = readers.items[r];
            marks[slot].liveIn = mark;
            inSlots.PushBack(slot);
            inIds.PushBack(id);
            worklist.PushBack(slot);
        }
        while (!worklist.Empty()) {
            const uint32_t slot = worklist.PopBack();
            for (uint32_t w = ways.Begin(slot); w < ways.End(slot); ++w) {
                const uint32_t way = ways.items[w];
                SlotMarks& at = marks[way];
                if (at.liveOut != mark) {
                    at.liveOut = mark;
                    outSlots.PushBack(way);
                    outIds.PushBack(id);
                }
                if (at.liveIn == mark || at.writes == mark) continue;
                at.liveIn = mark;
                inSlots.PushBack(way);
                inIds.PushBack(id);
                worklist.PushBack(way);
            }
        }
    }

    // Packed per block, each list keeps the ascending order it was made in.
    auto pack = [&](const ArenaVector<uint32_t>& slots, const ArenaVector<uint32_t>& ids, LiveSet* Block::*member) {
        PackedLists sets;
        sets.Init(scratch, count + 1);
        for (uint32_t slot : slots) sets.Count(slot);
        sets.Place(scratch);
        for (uint32_t i = 0; i < slots.Size(); ++i) sets.Add(slots.At(i), ids.At(i));
        for (uint32_t n = 1; n <= count; ++n) {
            Block* block = order[n];
            const uint32_t slot = slotOf(block);
            if (slot == 0 || slot != n) continue;
            block->*member =
                LiveSet::Create(arena, universe, sets.items + sets.Begin(slot), sets.End(slot) - sets.Begin(slot));
        }
    };
    pack(inSlots, inIds, &Block::liveIn_);
    pack(outSlots, outIds, &Block::liveOut_);
}

} // namespace sc
