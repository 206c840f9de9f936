#include "CFG.h"

#include "BlockLookahead.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "LiveSet.h"
#include "VRegInfo.h"
#include "support/Arena.h"
#include "support/ArenaChunkedVector.h"
#include "support/BitVector.h"
#include "support/KeptReads.h"
#include "support/PackedLists.h"
#include "support/StrongComponents.h"

#include <algorithm>
#include <new>
#include <optional>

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
    Arena* arena = details_->compiler_->EnsureArena(CompileSession::kArenaScratch);
    const uint64_t universe = details_->compiler_->InstructionIdsIssued();
    details_->valueUse_ = BitVector::Create(universe, arena);
    details_->valueDef_ = BitVector::Create(universe, arena);
    for (IRInst* inst = FirstInstruction(); inst && inst != ExitMarker(); inst = static_cast<IRInst*>(inst->next))
        if (inst->Flags() & IRInst::kFlagLive) inst->AddUseDefByNumber(details_->valueUse_, details_->valueDef_);
}

LiveSet* LiveSet::Create(Arena* arena, uint32_t universe, const uint32_t* ids, uint32_t count) {
    uint32_t* copy = nullptr;
    if (count > 0) {
        copy = static_cast<uint32_t*>(arena->Alloc(count * sizeof(uint32_t)));
        std::copy(ids, ids + count, copy);
    }
    return Over(arena, universe, copy, count);
}

LiveSet* LiveSet::Over(Arena* arena, uint32_t universe, const uint32_t* ids, uint32_t count) {
    auto* set = new (arena->Alloc(sizeof(LiveSet))) LiveSet();
    set->ids_ = ids;
    set->count_ = count;
    set->universe_ = universe;
    return set;
}

namespace {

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
// block slot and appends each temporary's blocks in sequence; the lists are
// turned over per block at the end, in ascending temporary order. Blocks
// the entry does not reach keep empty live sets.
//
// The read a partial write makes of the components it keeps matters only
// where an earlier value can be there to keep: it makes the temporary live
// only into blocks some write of it reaches (a phi, which needs a write
// on some way in, is placed nowhere else). A flag cleared in front of its
// loop is then live across that loop, not from the program's entry down to
// it across every earlier loop, which made the sets grow with the square
// of the loops. What a plain read makes live is unchanged: a temporary read
// before any write stays live into the entry.
void CFG::ComputeLiveness() {
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    // Use and def sets, in one walk over every instruction, made while the
    // build's records are still in the caches (a walk of its own for the
    // universe ahead of this one read every instruction of a large graph
    // twice, the second time from memory): a stamp per temporary marks
    // those the current block wrote, read first, or names as a destination
    // at all. The (temporary, block) pairs of plain first reads, of first
    // reads that are a partial write's, of writes and of any destination
    // are kept, to be packed per temporary once the order below tells the
    // reached blocks. The universe, every temporary id the graph's
    // instructions name (dead ones too), shows only at the walk's end: the
    // sets made on the way learn it then. Every block starts with empty live
    // sets, which the reached blocks' own replace at the end.
    struct TempStamps {
        uint32_t wrote;
        uint32_t read;
        uint32_t named;
    };
    ArenaVector<TempStamps> stamps(scratch, true);
    stamps.Reserve(VRegCount() + 1);
    int32_t highest = -1;
    ArenaVector<LiveSet*> made(scratch);
    made.Reserve(2 * static_cast<uint32_t>(compiler_->BlockNumbersIssued()) + 1);
    LiveSet* none = LiveSet::Create(arena, 0, nullptr, 0);
    made.PushBack(none);
    ArenaVector<uint32_t> uses(scratch);
    ArenaVector<uint32_t> defs(scratch);
    ArenaVector<uint64_t> readPairs(scratch);
    ArenaVector<uint64_t> keepPairs(scratch);
    ArenaVector<uint64_t> writePairs(scratch);
    ArenaVector<uint64_t> destinationPairs(scratch);
    // An instruction names one destination at most, so the instruction ids
    // bound every list of pairs but the first reads', which they mostly
    // bound too: a list grown by copying writes its pairs more than once.
    const uint32_t instructions = compiler_->InstructionIdsIssued();
    readPairs.Reserve(instructions);
    keepPairs.Reserve(instructions);
    writePairs.Reserve(instructions);
    destinationPairs.Reserve(instructions);
    uint32_t stamp = 0;
    BlockLookahead ahead(this, FirstBlock());
    for (Block* block = FirstBlock(); block; block = NextBlock(block), ahead.Step()) {
        ++stamp;
        uses.Clear();
        defs.Clear();
        const auto where = static_cast<uint32_t>(block->Id());
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            for (int32_t i = 0; i <= inst->OperandCount(); ++i)
                highest = std::max(highest, TempId(inst->GetOperand(i)));
            if (!(inst->Flags() & IRInst::kFlagLive)) continue;
            for (int32_t i = inst->OperandCount(); i >= 1; --i) {
                const int32_t id = TempId(inst->GetOperand(i));
                if (id < 0) continue;
                TempStamps& at = stamps[static_cast<uint32_t>(id)];
                if (at.wrote == stamp || at.read == stamp) continue;
                at.read = stamp;
                uses.PushBack(static_cast<uint32_t>(id));
                readPairs.PushBack(SlotPair(static_cast<uint32_t>(id), where));
            }
            if (!inst->HasDestination()) continue;
            const int32_t id = TempId(inst->GetOperand(0));
            if (id < 0) continue;
            TempStamps& at = stamps[static_cast<uint32_t>(id)];
            if (at.named != stamp) {
                at.named = stamp;
                destinationPairs.PushBack(SlotPair(static_cast<uint32_t>(id), where));
            }
            if ((inst->Flags() & kFlagNoFullWrite) || at.wrote == stamp) continue;
            // A write of some components keeps the others of the register:
            // it reads the value before it (without that read the value an
            // if's arms or a loop wrote was not live into the join, got no
            // phi there, and the write completed the value from before).
            if (inst->GetOperand(0)->component != IRInst::kWriteAll && at.read != stamp) {
                at.read = stamp;
                uses.PushBack(static_cast<uint32_t>(id));
                keepPairs.PushBack(SlotPair(static_cast<uint32_t>(id), where));
            }
            at.wrote = stamp;
            defs.PushBack(static_cast<uint32_t>(id));
            writePairs.PushBack(SlotPair(static_cast<uint32_t>(id), where));
        }
        std::sort(uses.Data(), uses.Data() + uses.Size());
        std::sort(defs.Data(), defs.Data() + defs.Size());
        auto& details = *block->details_;
        details.use_ = LiveSet::Create(arena, 0, uses.Data(), uses.Size());
        details.def_ = LiveSet::Create(arena, 0, defs.Data(), defs.Size());
        details.liveIn_ = none;
        details.liveOut_ = none;
        made.PushBack(details.use_);
        made.PushBack(details.def_);
    }
    const auto universe = static_cast<uint32_t>(highest + 1);
    for (LiveSet* set : made) set->universe_ = universe;

    // The order is computed afresh: a cached one may predate the last
    // change of the block list. Its blocks are the ones the entry reaches,
    // numbered here by slot (1 .. count; 0 for any other block).
    InvalidateAnalyses();
    Block** order = GetPostOrder();
    const uint32_t count = OrderCount();
    const auto blockNumbers = static_cast<uint32_t>(compiler_->BlockNumbersIssued());
    auto* slotOfId = static_cast<uint32_t*>(scratch->AllocZeroed(blockNumbers + 1, sizeof(uint32_t)));
    auto slotOfNumber = [&](uint32_t id) { return id < blockNumbers ? slotOfId[id] : 0u; };
    auto slotOf = [&](const Block* block) { return block ? slotOfNumber(static_cast<uint32_t>(block->Id())) : 0u; };
    // The walks over the order read each block's record, which a large
    // graph keeps past the caches: they ask for it some blocks ahead.
    constexpr uint32_t kAhead = 8;
    auto recordAhead = [order, count](uint32_t n) {
        if (n + kAhead <= count) __builtin_prefetch(order[n + kAhead]);
    };
    for (uint32_t n = 1; n <= count; ++n) {
        recordAhead(n);
        if (order[n] && order[n]->Id() >= 0 && static_cast<uint32_t>(order[n]->Id()) < blockNumbers)
            slotOfId[order[n]->Id()] = n;
    }
    // The pairs of the reached blocks, by slot, in the order they came.
    auto toSlots = [&](ArenaVector<uint64_t>& pairs) {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < pairs.Size(); ++i) {
            const uint64_t pair = pairs.At(i);
            if (const uint32_t slot = slotOfNumber(static_cast<uint32_t>(pair)))
                pairs.At(kept++) = (pair & ~uint64_t{0xFFFFFFFFu}) | slot;
        }
        while (pairs.Size() > kept) pairs.PopBack();
    };
    toSlots(readPairs);
    toSlots(keepPairs);
    toSlots(writePairs);
    toSlots(destinationPairs);
    auto packed = [&](const ArenaVector<uint64_t>& pairs, uint32_t slots) {
        return PackPairs(scratch, slots, pairs.Data(), pairs.Size());
    };
    const PackedLists readers = packed(readPairs, universe);
    const PackedLists writers = packed(writePairs, universe);
    // The destinations serve only the partial writes' reads.
    const bool partialWrites = !keepPairs.Empty();
    const PackedLists keepers = partialWrites ? packed(keepPairs, universe) : PackedLists{};
    const PackedLists destinations = partialWrites ? packed(destinationPairs, universe) : PackedLists{};

    // The ways into and out of each reached block, from the reached blocks'
    // successor lists (what the sets are defined over).
    ArenaVector<uint64_t> edges(scratch);
    for (uint32_t n = 1; n <= count; ++n) {
        recordAhead(n);
        Block* block = order[n];
        const uint32_t slot = slotOf(block);
        if (slot == 0) continue;
        for (uint32_t s = 0; s < block->SuccessorCount(); ++s)
            if (const uint32_t to = slotOf(block->Successor(s))) edges.PushBack(SlotPair(to, slot));
    }
    const PackedLists ways = packed(edges, count + 1);
    for (uint64_t& edge : edges) edge = (edge << 32) | (edge >> 32);
    const PackedLists onward = packed(edges, count + 1);
    std::optional<KeptReads> kept;
    if (partialWrites)
        kept.emplace(scratch, count, ways, onward, NumberStrongComponents(scratch, count, ways.start, ways.items));

    // Each temporary's blocks, live in and live out, one temporary after
    // another: how many there are shows only as the walk goes.
    auto* marks = static_cast<SlotMarks*>(scratch->AllocZeroed(count + 1, sizeof(SlotMarks)));
    auto* inStart = static_cast<uint32_t*>(scratch->Alloc((universe + 1) * sizeof(uint32_t)));
    auto* outStart = static_cast<uint32_t*>(scratch->Alloc((universe + 1) * sizeof(uint32_t)));
    ArenaChunkedVector<uint32_t> inSlots(scratch);
    ArenaChunkedVector<uint32_t> outSlots(scratch);
    ArenaVector<uint32_t> worklist(scratch);
    for (uint32_t id = 0; id < universe; ++id) {
        const uint32_t mark = id + 1;
        inStart[id] = inSlots.Size();
        outStart[id] = outSlots.Size();
        auto liveInto = [&](uint32_t slot) {
            marks[slot].liveIn = mark;
            inSlots.PushBack(slot);
            for (uint32_t w = ways.Begin(slot); w < ways.End(slot); ++w) {
                SlotMarks& at = marks[ways.items[w]];
                if (at.liveOut == mark) continue;
                at.liveOut = mark;
                outSlots.PushBack(ways.items[w]);
            }
        };
        for (uint32_t w = writers.Begin(id); w < writers.End(id); ++w) marks[writers.items[w]].writes = mark;
        for (uint32_t r = readers.Begin(id); r < readers.End(id); ++r) {
            liveInto(readers.items[r]);
            worklist.PushBack(readers.items[r]);
        }
        while (!worklist.Empty()) {
            const uint32_t slot = worklist.PopBack();
            for (uint32_t w = ways.Begin(slot); w < ways.End(slot); ++w) {
                const uint32_t way = ways.items[w];
                if (marks[way].liveIn == mark || marks[way].writes == mark) continue;
                liveInto(way);
                worklist.PushBack(way);
            }
        }
        if (!partialWrites || keepers.Begin(id) == keepers.End(id)) continue;

        // The partial writes' reads, where a write of the temporary reaches.
        kept->Walk(
            mark, keepers.items + keepers.Begin(id), keepers.End(id) - keepers.Begin(id),
            destinations.items + destinations.Begin(id), destinations.End(id) - destinations.Begin(id),
            [&](uint32_t slot) { return marks[slot].writes == mark; },
            [&](uint32_t slot) {
                if (marks[slot].liveIn != mark) liveInto(slot);
            });
    }

    inStart[universe] = inSlots.Size();
    outStart[universe] = outSlots.Size();

    // Turned over into lists per block, in place where the sets keep them,
    // each in ascending temporary order; both sets of a block are stored in
    // one walk, which reads the block and its details once.
    const PackedLists ins = TransposeLists(arena, count + 1, universe, inStart, inSlots);
    const PackedLists outs = TransposeLists(arena, count + 1, universe, outStart, outSlots);
    constexpr uint32_t kDetailsAhead = kAhead / 2;
    for (uint32_t n = 1; n <= count; ++n) {
        recordAhead(n);
        if (n + kDetailsAhead <= count && order[n + kDetailsAhead])
            __builtin_prefetch(&order[n + kDetailsAhead]->details_->liveIn_, 1);
        Block* block = order[n];
        const uint32_t slot = slotOf(block);
        if (slot == 0 || slot != n) continue;
        block->details_->liveIn_ =
            LiveSet::Over(arena, universe, ins.items + ins.Begin(slot), ins.End(slot) - ins.Begin(slot));
        block->details_->liveOut_ =
            LiveSet::Over(arena, universe, outs.items + outs.Begin(slot), outs.End(slot) - outs.Begin(slot));
    }
}

} // namespace sc
