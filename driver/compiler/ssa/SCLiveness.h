#pragma once
// Which register units (dwords) are live into and out of every block of one
// function, for the vector or the scalar registers. Values read only inside
// their defining block get unit numbers but stay out of the fixed point, so
// the sets hold physical registers and values that cross blocks.
#include "HybridBitSet.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperandNumberTable.h"
#include "support/Arena.h"
#include "support/ArenaChunkedVector.h"
#include "support/ArenaVector.h"

#include <cstdint>
#include <vector>

namespace sc {

class FuncRegion;

class SCLiveness {
public:
    enum Mode { kVector, kScalar };

    struct Range {
        bool valid = false;
        uint32_t first = 0;
        uint32_t count = 0;
    };

    // A set without members may be one empty set all such blocks share:
    // the sets are read, never changed, outside the computation.
    struct BlockLiveSets {
        const HybridBitSet* liveIn;
        const HybridBitSet* liveOut;
        const HybridBitSet* def;
    };

    SCLiveness(SCBlock* entry, Mode mode, Arena* arena);

    // Full computation; maxBlockId receives the largest block id seen.
    void Compute(uint32_t& maxBlockId);
    BlockLiveSets* GetBlockSets(const SCBlock* block);
    // Peak number of live units inside the block. The working set, empty
    // over Universe() units, is left holding the block's live-in units.
    uint32_t ComputeMaxPressure(SCBlock* block, HybridBitSet& working);

    Range SrcRange(const SCInst* inst, uint32_t slot) const;
    Range DstRange(const SCInst* inst, uint32_t slot) const;
    Range PhysDstRange(const SCInst* inst, uint32_t slot) const;
    // The source that phi `ordinal` of the block's single successor reads
    // along the edge from this block.
    Range PhiSourceRange(const SCBlock* block, uint32_t ordinal) const;
    static uint32_t LiveSrcCount(const SCInst* inst) { return inst->IsPhi() ? 0 : inst->SrcSlotCount(); }

    // Defined here, so every caller sees it inline: the walks ask it of
    // every operand.
    [[gnu::always_inline]] bool IsOfMode(uint32_t kind) const {
        if (mode_ == kVector) return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP;
        return kind == OPERAND_SCALAR_REG || kind == OPERAND_M0 || kind == OPERAND_SCALAR_TEMP ||
               kind == OPERAND_LANE_MASK_TEMP || kind == OPERAND_KIND_12;
    }
    uint32_t Universe() const { return universe_; }
    uint32_t MaxPhysUnit() const { return maxPhysUnit; }
    uint32_t GlobalUnits() const { return globalUnits; }
    uint32_t UnitCount() const { return unitCount; }

    ArenaVector<SCBlock*> order;
    bool sizeForAllUnits = false;
    bool trackAll = false;

private:
    struct OperandUnit {
        uint32_t first = 0;
        bool global = false;
        bool assigned = false;
        // A record of the value was met: whether it crosses blocks was read.
        bool seen = false;
    };

    // A source or destination of the mode, as the first walk over the
    // instructions found it: the walks after it (numbering the units, each
    // block's reads and definitions) read these in order, where they read
    // every instruction again and the operand records it points to, lines
    // scattered over memory once the program outgrows the caches. A
    // phi's sources are not among them: they are read on the edges.
    struct OperandRecord {
        const SCOperand* op;
        // The register number; in a resolved record, the unit of a value
        // that crosses blocks, counted from the start of their range.
        int32_t number;
        uint32_t kind;
        uint16_t byteOffset;
        uint16_t byteSize;
        bool isDst;
        // The walk knew the value's unit as it made the record: the sets
        // read it here, where a lookup in the unit table, cold by then in a
        // large program, found it.
        bool resolved = false;
    };

    void Init();
    bool NumberInOneWalk();
    void ResetBlockEdges();
    // `walk`, by slot, tells the blocks of the walk (nonzero), whose phis
    // the one walk records as it meets them; null to read them all here.
    void RecordBlockEdges(const SCBlock* block, const std::vector<uint8_t>* walk);
    // What the phi reads at `slot`, along the edge from the block of slot
    // `source`.
    void RecordEdge(const SCInst* phi, uint32_t slot, uint32_t source);
    bool MarkCrossing(const SCOperand* op, OperandUnit* unit);
    void CountUnits();
    void AssignUnits();
    Range OperandRange(const SCOperand* op, uint32_t byteOffset, uint32_t byteSize) const;
    Range RecordRange(const OperandRecord& record) const;
    const SCInst* SuccessorPhi(const SCBlock* block, uint32_t ordinal, uint32_t& predIndex) const;
    HybridBitSet* NewSet() const;
    // The block's own set to change, made in place of the shared empty one.
    HybridBitSet* Own(const HybridBitSet*& set);
    // live-in |= live-out - def; true when the live-in gained a member.
    bool AddLiveOutBeyondDefs(BlockLiveSets& sets, BitVector& dense, ArenaVector<int>& scratch);
    // The block's place in the by-id tables, or their size for a block
    // outside the walk's id range.
    size_t SlotOf(const SCBlock* block) const;
    template <class F> void ForEachPhiSource(const SCBlock* block, F&& f) const;
    // The making of the sets looks up the unit of every record the walk did
    // not resolve (a value read before its definition was met, a phi's
    // source on an edge): in a large program the table is cold by then and
    // the block order jumps about it, so the entries of the block at place
    // `at` of the order are asked for some blocks ahead.
    static constexpr uint32_t kLookupBlocksAhead = 8;
    static constexpr uint32_t kLookupRecords = 16;
    void PrefetchBlockLookups(uint32_t at) const;

    Arena* arena_;
    SCBlock* entry_;
    FuncRegion* func_ = nullptr;
    Mode mode_;
    // By block id from the walk's lowest, the blocks outside the walk
    // holding no sets: the fixed point reads a block's successors' sets on
    // every round. One function's ids only, so a subroutine does not pay for
    // every block of the program.
    std::vector<BlockLiveSets> blockSets_;
    // Most blocks' sets stay empty (values that cross blocks are few): they
    // share this one, so the sets take room, and lines to read each round,
    // only where they hold something.
    const HybridBitSet* emptySet_ = nullptr;
    uint32_t lowestId_ = 0;
    // The walks ask for the unit of every source and destination.
    SCOperandNumberTable<OperandUnit> operandUnits_;
    // The records of the blocks in `order`, each block's from its entry in
    // recordStart_ to the next one's (the last entry is the end).
    ArenaChunkedVector<OperandRecord>* records_ = nullptr;
    ArenaVector<uint32_t> recordStart_;
    // Of those, the ones that can name a unit of the sets (physical
    // registers, values read across blocks), kept as the units are
    // numbered: in a program whose values mostly stay in their block the
    // walk that finds each block's reads and definitions passes over few.
    ArenaChunkedVector<OperandRecord>* setRecords_ = nullptr;
    ArenaVector<uint32_t> setRecordStart_;
    // By place in `order`: the block's slot; from succStart_ on, the slots
    // of its successors (the tables' size for one outside them). And what
    // the phis of a block's successors read along its edges. The walk over the instructions records them while it
    // holds the block, its edges and the phis in the caches: the making of
    // the sets and every round of the fixed point then read these arrays,
    // where they read the block records, the edge lists and the phis again,
    // lines long gone once the program is large (a block's phis may lie one
    // in every group of instructions all down a long block).
    // Chained by the edge's source block, so that block's sets take them as
    // they are made.
    struct EdgeRecord {
        OperandRecord record;
        // The record before it from the same block, kNoEdge for none.
        uint32_t before;
    };
    static constexpr uint32_t kNoEdge = UINT32_MAX;
    ArenaVector<uint32_t> orderSlot_;
    ArenaVector<uint32_t> succStart_;
    ArenaVector<uint32_t> succSlots_;
    ArenaChunkedVector<EdgeRecord>* edgeRecords_ = nullptr;
    // By slot: the block's last edge record.
    std::vector<uint32_t> lastEdge_;
    // What the one walk found crossing blocks, in the order it found them;
    // a unit a definition claimed is left null.
    std::vector<std::pair<const SCOperand*, OperandUnit*>> crossing_;
    // Added to a unit of a value that crosses blocks, of one that does not.
    uint32_t globalBase_ = 0;
    uint32_t localBase_ = 0;
    uint32_t maxPhysUnit = 0;
    uint32_t globalUnits = 0;
    uint32_t unitCount = 0;
    uint32_t universe_ = 1;
};

} // namespace sc
