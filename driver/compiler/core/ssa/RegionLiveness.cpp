// Liveness of the IL registers over the machine IR, before SSA form: per
// block the values read before being written (uses) and the values written
// (definitions), and per value the blocks it is live into. A temporary
// read in a block before that block writes it is global: phi placement
// considers only global values (and memory state). Nothing is kept per
// block and value of the program: a block's scan marks its reads and
// writes in arrays by value id, and its definitions stay as a list.
//
//   B1: r0.x = ...        uses {}      defs {r0}
//   B2: ... = r0.x        uses {r0}    live-in {r0}    r0 is global
//   B3: r1.x = ...; ... = r1.x         r1 stays local
//
// A write of some components reads the value before it, for the others.
// In the main program that read makes the value live only into blocks some
// write of it reaches: nothing comes in at its entry, and phi placement,
// the sets' one reader there, asks only at joins a write reaches. A flag
// set in part inside its loop is then live across that loop, not from the
// entry down to it across every loop before. A subroutine's entry holds
// what its caller wrote; there the read counts everywhere.
#include "SSAValues.h"

#include "core/Compiler.h"
#include "frontend/HwLimits.h"
#include "frontend/VRegInfo.h"
#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCCallCycles.h"
#include "ir/SCDominanceInfo.h"
#include "ir/SCInst.h"
#include "ir/SCInstPrefetch.h"
#include "support/Arena.h"
#include "support/BitVector.h"
#include "support/KeptReads.h"
#include "support/PackedLists.h"
#include "support/StrongComponents.h"

#include <algorithm>
#include <optional>

namespace sc {

using namespace ssa;

namespace {

constexpr uint32_t kILTypeOutput = 34;

// Temporaries, and the output registers the program writes: an output
// written in an if's arm or round a loop and exported after it needs its
// phi at the join as a temporary does (without one the export read the
// value nothing wrote). The pixel stage's outputs are export values; the
// other stages' have the class the stage gives the IL output type.
bool IsLocalTemp(const VRegInfo* v, int32_t outputType) {
    return (v->TempNumber() >= 0 && v->RegType() == kTypeR) || v->IsExport() || v->RegType() == outputType;
}

// A region's live-in sets, made one value at a time in ascending order of
// ids: each value's places are appended as its walks find them (a mark per
// place keeps each once), and the lists turned over by place leave every
// block's list ascending. While a value's walks run, the places that write
// it are marked in an array by place: a walk over a long program asks that
// of every block it passes, and a block's own list lay two records away.
class LiveSets {
public:
    LiveSets(Arena& arena, const ArenaVector<SCBlockSSAPhaseData*>& data, const PackedLists& preds,
             const PackedLists& definers, uint32_t valueCount)
        : data_(data), preds_(preds), definers_(definers),
          mark_(static_cast<uint32_t*>(arena.AllocZeroed(data.Size(), sizeof(uint32_t)))),
          definedBy_(static_cast<uint32_t*>(arena.AllocZeroed(data.Size(), sizeof(uint32_t)))),
          start_(static_cast<uint32_t*>(arena.AllocZeroed(valueCount + 1, sizeof(uint32_t)))), places_(&arena),
          worklist_(&arena), valueCount_(valueCount) {}

    // Starts value `id`: marks the places that write it.
    void Open(uint32_t id) {
        for (uint32_t k = definers_.Begin(id); k < definers_.End(id); ++k) definedBy_[definers_.items[k]] = id + 1;
    }

    // Of the value opened last.
    bool Defines(uint32_t at, uint32_t id) const { return definedBy_[at] == id + 1; }

    // False when `id` is known to be live into `at` already.
    bool LiveInto(uint32_t at, uint32_t id) {
        if (mark_[at] == id + 1) return false;
        mark_[at] = id + 1;
        places_.PushBack(at);
        return true;
    }

    // The plain reads: from the blocks `id` is live into by their own
    // reads, back along the ways in until a block that writes it.
    void AddPlainReads(uint32_t id, const PackedLists& seeds) {
        for (uint32_t k = seeds.Begin(id); k < seeds.End(id); ++k)
            if (LiveInto(seeds.items[k], id)) worklist_.PushBack(seeds.items[k]);
        while (!worklist_.Empty()) {
            const uint32_t at = worklist_.PopBack();
            for (uint32_t e = preds_.Begin(at); e < preds_.End(at); ++e) {
                const uint32_t p = preds_.items[e];
                if (!Defines(p, id) && LiveInto(p, id)) worklist_.PushBack(p);
            }
        }
    }

    // Ends value `id`'s list.
    void Close(uint32_t id) { start_[id + 1] = places_.Size(); }

    // Hangs each block's list on its data, once every value is closed.
    void Store(Arena& arena) const {
        const PackedLists lists = TransposeLists(&arena, data_.Size(), valueCount_, start_, places_);
        for (uint32_t at = 1; at < data_.Size(); ++at)
            data_.At(at)->liveIn = ValueIdList{lists.items + lists.Begin(at), lists.End(at) - lists.Begin(at)};
    }

private:
    const ArenaVector<SCBlockSSAPhaseData*>& data_;
    const PackedLists& preds_;
    const PackedLists& definers_;
    uint32_t* mark_;
    uint32_t* definedBy_;
    uint32_t* start_;
    ArenaChunkedVector<uint32_t> places_;
    ArenaVector<uint32_t> worklist_;
    uint32_t valueCount_;
};

// The main program's partial-write reads: each value is live into the
// blocks a write of it reaches among those that meet such a read before a
// write.
class PartialWriteReads {
public:
    PartialWriteReads(Arena& scratch, uint32_t count, const PackedLists& preds, const ArenaVector<uint64_t>& keepPairs,
                      const ArenaVector<uint64_t>& writePairs, uint32_t valueCount)
        : keepers_(PackPairs(&scratch, valueCount, keepPairs.Data(), keepPairs.Size())),
          writers_(PackPairs(&scratch, valueCount, writePairs.Data(), writePairs.Size())),
          walk_(&scratch, count, preds, Successors(scratch, count, preds),
                NumberStrongComponents(&scratch, count, preds.start, preds.items)) {}

    void Add(uint32_t id, LiveSets& sets) {
        if (keepers_.Begin(id) == keepers_.End(id)) return;
        walk_.Walk(
            id + 1, keepers_.items + keepers_.Begin(id), keepers_.End(id) - keepers_.Begin(id),
            writers_.items + writers_.Begin(id), writers_.End(id) - writers_.Begin(id),
            [&](uint32_t at) { return sets.Defines(at, id); }, [&](uint32_t at) { sets.LiveInto(at, id); });
    }

private:
    static PackedLists Successors(Arena& scratch, uint32_t count, const PackedLists& preds) {
        ArenaVector<uint64_t> edges(&scratch);
        for (uint32_t i = 1; i <= count; ++i)
            for (uint32_t e = preds.Begin(i); e < preds.End(i); ++e) edges.PushBack(SlotPair(preds.items[e], i));
        return PackPairs(&scratch, count + 1, edges.Data(), edges.Size());
    }

    PackedLists keepers_;
    PackedLists writers_;
    KeptReads walk_;
};

} // namespace

SCBlockSSAPhaseData* Compiler::SSAData(const SCBlock* block) {
    return static_cast<SCBlockSSAPhaseData*>(block->passData);
}

bool Compiler::IsGlobalValue(const VRegInfo* value) const {
    const auto id = static_cast<uint32_t>(value->Id());
    return globalValues_ != nullptr && id < globalValues_->BitCount() && globalValues_->Test(id);
}

void Compiler::ComputeRegionLiveness(FuncRegion* region) {
    Arena& scratch = ir::PassArena(*this);
    const uint32_t valueCount = RegisterIdsIssued();
    if (globalValues_ == nullptr) globalValues_ = BitVector::Create(valueCount, &scratch);
    const bool main = region->mainMarker != 0;
    const int32_t outputType = HardwareObject()->RegisterClass(kILTypeOutput);
    // The main program holds most of the graph's blocks and instructions:
    // its lists get room ahead for the graph's count of blocks, about an
    // edge out of each, and about a definition and a read of a value per
    // instruction made (a diamond program of 20,000 IL instructions: 18,738
    // blocks, 21,236 edges out, 13,783 instructions, 10,631 definitions,
    // 11,254 reads), where doubling copied each list into fresh memory
    // every time it grew (some 750 KB written there for nothing). A block
    // adds each value to a list at most once, so a program of few blocks
    // and values (a straight line of 160,000 instructions: 4 blocks, 34
    // values) takes no room by its instructions that it would never fill
    // (3.8 MB there, 1% more peak memory). A subroutine's lists grow as
    // they fill; a list that outgrows its room grows too.
    const uint32_t blocksAhead = main ? static_cast<uint32_t>(MachineCFG()->blockCount) + 1 : 0;
    const uint32_t pairsAhead =
        main ? static_cast<uint32_t>(std::min<uint64_t>(InstructionIdsIssued(), uint64_t{blocksAhead} * valueCount))
             : 0;
    // The blocks' data by their place in the region, 1 .. count.
    ArenaVector<SCBlockSSAPhaseData*> data(&scratch);
    data.Reserve(blocksAhead);
    data.PushBack(nullptr);
    // In the main program, the (value, place) pairs of partial writes read
    // before any write in their block, and of every block's writes.
    ArenaVector<uint64_t> keepPairs(&scratch);
    ArenaVector<uint64_t> writePairs(&scratch);
    // The (value, place) pairs of the values live into a block by its own
    // reads.
    ArenaVector<uint64_t> livePairs(&scratch);
    livePairs.Reserve(pairsAhead);
    // By value id, the place of the last block found to write the value and
    // to read it before a write: the scan of a block asks only of itself.
    auto* definedAt = static_cast<uint32_t*>(scratch.AllocZeroed(valueCount, sizeof(uint32_t)));
    auto* usedAt = static_cast<uint32_t*>(scratch.AllocZeroed(valueCount, sizeof(uint32_t)));
    ArenaVector<uint32_t> defined(&scratch);
    // The (value, place) pairs of every block's definitions.
    ArenaVector<uint64_t> definePairs(&scratch);
    definePairs.Reserve(pairsAhead);
    if (main) writePairs.Reserve(pairsAhead);
    auto use = [&](uint32_t id, uint32_t at) {
        if (usedAt[id] == at) return;
        usedAt[id] = at;
        livePairs.PushBack(SlotPair(id, at));
    };
    // By block id, the block's place (0: not in the region); and the ways
    // out of each block, taken while the scan has the block at hand: every
    // later walk of the region's blocks read each block again.
    ArenaVector<uint32_t> place(&scratch, true);
    place.Reserve(blocksAhead);
    struct Exit {
        uint32_t from;
        uint32_t to;
        const SCBlockSSAPhaseData* known;
    };
    ArenaVector<Exit> exits(&scratch);
    exits.Reserve(blocksAhead + blocksAhead / 4);
    auto define = [&](uint32_t id, uint32_t at) {
        if (definedAt[id] == at) return;
        definedAt[id] = at;
        defined.PushBack(id);
        definePairs.PushBack(SlotPair(id, at));
    };
    StreamAhead stream;
    for (SCBlock* b = region->header; b != nullptr; b = b->NextBlock()) {
        auto* d = scratch.New<SCBlockSSAPhaseData>();
        d->valueCount = valueCount;
        b->passData = d;
        const uint32_t at = data.Size();
        data.PushBack(d);
        place[b->id] = at;
        // A block of the region is told apart by its place once every
        // block has one; the data of one outside it is a region done
        // before, which this scan does not change.
        for (uint32_t s = 0; s < b->SuccessorCount(); ++s) {
            const SCBlock* succ = b->Successor(s);
            exits.PushBack(Exit{at, static_cast<uint32_t>(succ->id), SSAData(succ)});
        }
        defined.Clear();
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            // The first walk of the instructions after the expansion made
            // them: on a long program they have left the caches, and each
            // next link arrives only with its line.
            stream.At(inst);
            for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) {
                VRegInfo* v = SrcValue(inst, i);
                if (v == nullptr) continue;
                const auto id = static_cast<uint32_t>(v->Id());
                if (IsLocalTemp(v, outputType) && definedAt[id] != at) {
                    use(id, at);
                    globalValues_->Set(id);
                }
                const int32_t t = v->RegType();
                if (!main &&
                    (t == kTypeSMB || t == kTypeCB || t == kTypeUAV || t == kTypeImgUavDesc || t == kTypeBufUavDesc))
                    use(id, at);
            }
            for (uint32_t n = 0; n < inst->GetDstCount(); ++n) {
                VRegInfo* v = DstValue(inst, n);
                if (v == nullptr) continue;
                const auto id = static_cast<uint32_t>(v->Id());
                if (IsLocalTemp(v, outputType) && definedAt[id] != at) {
                    if (WrittenCount(inst->GetDst(n)->number) < 4 && usedAt[id] != at) {
                        globalValues_->Set(id);
                        if (main)
                            keepPairs.PushBack(SlotPair(id, at));
                        else
                            use(id, at);
                    }
                    if (main) writePairs.PushBack(SlotPair(id, at));
                }
                if (IsLocalTemp(v, outputType)) define(id, at);
                if (!main && inst->IsStore() && (v->RegType() == kTypeSMB || v->RegType() == kTypeUAV)) define(id, at);
            }
        }
        auto* ids = static_cast<uint32_t*>(scratch.Alloc(defined.Size() * sizeof(uint32_t)));
        std::copy(defined.begin(), defined.end(), ids);
        std::sort(ids, ids + defined.Size());
        d->defs = ValueIdList{ids, defined.Size()};
        if (b == region->closing) break;
    }
    const uint32_t count = data.Size() - 1;
    auto inRegion = [&](uint32_t id) { return id < place.Size() && place.At(id) != 0; };
    ArenaVector<uint64_t> edges(&scratch);
    edges.Reserve(exits.Size());
    for (const Exit& e : exits)
        if (inRegion(e.to)) edges.PushBack(SlotPair(place.At(e.to), e.from));
    const PackedLists preds = PackPairs(&scratch, count + 1, edges.Data(), edges.Size());
    // A way out of the region into a block whose liveness is known (a
    // region done before) carries that block's live-in.
    for (const Exit& e : exits) {
        if (e.known == nullptr || inRegion(e.to)) continue;
        const SCBlockSSAPhaseData& d = *data.At(e.from);
        for (const uint32_t id : e.known->liveIn)
            if (!d.defs.Test(id)) livePairs.PushBack(SlotPair(id, e.from));
    }
    const PackedLists seeds = PackPairs(&scratch, valueCount, livePairs.Data(), livePairs.Size());
    const PackedLists definers = PackPairs(&scratch, valueCount, definePairs.Data(), definePairs.Size());
    LiveSets sets(scratch, data, preds, definers, valueCount);
    std::optional<PartialWriteReads> partial;
    if (!keepPairs.Empty()) partial.emplace(scratch, count, preds, keepPairs, writePairs, valueCount);
    for (uint32_t id = 0; id < valueCount; ++id) {
        sets.Open(id);
        sets.AddPlainReads(id, seeds);
        if (partial) partial->Add(id, sets);
        sets.Close(id);
    }
    sets.Store(scratch);
}

bool Compiler::BuildSubroutineInterfaces() {
    SCCFG& cfg = *MachineCFG();
    // Only blocks of a function region get liveness data; no block keeps
    // another pass's pointer into a released arena.
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) b->passData = nullptr;
    // Every listed block's links replaced, or kept where the graph and its
    // links are as the last build left them.
    cfg.BuildDominators();
    Arena& scratch = ir::PassArena(*this);
    globalValues_ = nullptr;
    ArenaVector<VRegInfo*> valueMap(&scratch);
    valueMap.Reserve(2);
    bool mapFilled = false;
    // Callees before callers: each region's liveness sees the operands its
    // own calls gained, and the main program's comes last.
    ArenaVector<FuncRegion*> regions(&scratch);
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) regions.PushBack(f);
    FuncRegion* main = nullptr;
    bool any = false;
    // The bodies of a cycle of calls through several bodies need each
    // other's liveness from the start. The cycles are found only once a
    // body is called: a program without calls keeps its blocks unwalked.
    std::optional<SCCallCycles> cycles;
    for (uint32_t i = 0; i < regions.Size(); ++i) {
        if (regions.At(i)->callSites.Empty()) continue;
        if (!cycles) cycles.emplace(cfg, scratch);
        if (cycles->Recursive(regions.At(i))) ComputeRegionLiveness(regions.At(i));
    }
    for (uint32_t i = regions.Size(); i-- > 0;) {
        FuncRegion* f = regions.At(i);
        if (f->mainMarker) {
            main = f;
            continue;
        }
        ComputeRegionLiveness(f);
        if (f->callSites.Empty()) continue;
        if (!cycles) cycles.emplace(cfg, scratch);
        ArenaVector<FuncRegion*> cycle(&scratch);
        for (FuncRegion* g : cycles->Members(f)) cycle.PushBack(g);
        const bool outputs = AddSubroutineOutputs(f, cycle, valueMap, &mapFilled);
        const bool inputs = AddSubroutineInputs(f, cycle, valueMap, &mapFilled);
        if (outputs || inputs) {
            ComputeRegionLiveness(f);
            any = true;
            // A caller's entry may have gained a definition after the call
            // it ended in.
            cycles.reset();
        }
    }
    if (main == nullptr) Fail(kErrorGeneric, -1);
    ComputeRegionLiveness(main);
    return any;
}

} // namespace sc
