#pragma once
// The register allocator's data on each block, instruction and function.
#include "support/ArenaVector.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <limits>

namespace sc {

class Arena;
class BitVector;
class HybridBitSet;
class MachineSession;
class SCUseDistanceMap;
class SCBlock;
class SCInst;
class SCOperand;

// Register classes: every per-class datum is a two-element array in this order.
enum SCRegClass : int { kScalarClass = 0, kVectorClass = 1, kNoClass = 2 };

// Class of an operand kind: 1 and 9 vector, 2, 10 and 29 scalar, others none.
// Inline: every walk of the allocator asks it for every operand.
inline int RegClassOfKind(uint32_t kind) {
    constexpr uint32_t kVectorKinds = (1u << 1) | (1u << 9);
    constexpr uint32_t kScalarKinds = (1u << 2) | (1u << 10) | (1u << 29);
    if (kind >= 32) return kNoClass;
    const uint32_t bit = 1u << kind;
    if (bit & kVectorKinds) return kVectorClass;
    return (bit & kScalarKinds) ? kScalarClass : kNoClass;
}
inline uint32_t TempKindOfClass(int cls) { return cls == kScalarClass ? 10u : 9u; }
inline uint32_t PhysKindOfClass(int cls) { return cls == kScalarClass ? 2u : 1u; }

// Where one value dword lives: bank (0 a register, -1 none), register, and
// lane + 1 inside a vector register shared lane by lane (0 the whole register).
// One word: the assignment reads the entries of the values an instruction
// reads, spread over the whole table, so a large program's table stays in
// the caches only at its smallest (registers stay below a few hundred,
// lanes at most the wave's 64). Each field has bytes of its own, so reading
// one costs no more than a whole word's.
struct SCRegAssignment {
    int16_t reg = -1;
    int8_t bank = -1;
    uint8_t lane = 0;

    constexpr SCRegAssignment() = default;
    // A value past its field would wrap onto another register or lane, and
    // two values would share it unseen.
    constexpr SCRegAssignment(int32_t inBank, int32_t inReg, uint32_t inLane)
        : reg(static_cast<int16_t>(inReg)), bank(static_cast<int8_t>(inBank)), lane(static_cast<uint8_t>(inLane)) {
        assert(Holds(inBank, inReg, inLane) && "register assignment past its fields");
    }
    // Whether the three fields hold the values unchanged.
    static constexpr bool Holds(int32_t inBank, int32_t inReg, uint32_t inLane) {
        return inBank >= std::numeric_limits<int8_t>::min() && inBank <= std::numeric_limits<int8_t>::max() &&
               inReg >= std::numeric_limits<int16_t>::min() && inReg <= std::numeric_limits<int16_t>::max() &&
               inLane <= std::numeric_limits<uint8_t>::max();
    }

    bool HasRegister() const { return bank >= 0 && reg >= 0; }
    // The three fields fill the word: equal words, equal assignments.
    bool operator==(const SCRegAssignment& o) const {
        return std::bit_cast<uint32_t>(*this) == std::bit_cast<uint32_t>(o);
    }
};
static_assert(sizeof(SCRegAssignment) == 4);

// What the assignment must respect for one destination.
enum SCConstraintKind : uint8_t {
    kConstraintNone = 0,
    kConstraintFixed = 1,
    kConstraintLevel = 2,
    kConstraintTied = 3,
    kConstraintSourceHint = 4,
    kConstraintPreferred = 5,
};

// What a walk reading another instruction's record asks of it (constraint,
// value and whether it is numbered) comes first, in eight bytes.
struct SCDstAllocRecord {
    uint8_t constraint = kConstraintNone;
    bool numbered = false;
    uint8_t alignment = 0;
    bool fixedIsScalar = false;
    int32_t constraintValue = 0;
    // Bits 0-3 the replaced constraint, bits 4-11 the low byte of its value.
    uint16_t savedConstraint = 0;
    // One next-use distance per dword, made when the spill steps first ask
    // for the distances.
    ArenaVector<int>* dwordNextUse = nullptr;

    // Replaces the constraint by a level or preferred register, keeping the
    // one it replaced first for RestoreSaved.
    void SetLevelRegister(uint8_t kind, int32_t reg, bool scalar);
    void RestoreSaved();
};

// One 64-bit mask per destination or source slot: the first N in the
// instruction's data itself, more in the arena once an index needs them
// (`arena` is asked for it only then). Entries read as zero until set.
template <uint32_t N> class SCDwordMasks {
public:
    uint32_t Size() const { return size_; }
    bool Test(uint32_t i, uint32_t bit) const { return i < size_ && bit < 64 && ((Words()[i] >> bit) & 1u) != 0; }
    template <class ArenaOf> void Set(uint32_t i, uint32_t bit, ArenaOf arena) {
        if (bit < 64) Entry(i, arena) |= uint64_t{1} << bit;
    }
    void ClearEntry(uint32_t i) {
        if (i < size_) Words()[i] = 0;
    }
    void Clear(uint32_t i, uint32_t bit) {
        if (i < size_ && bit < 64) Words()[i] &= ~(uint64_t{1} << bit);
    }
    void ClearAll() {
        for (uint32_t i = 0; i < size_; ++i) Words()[i] = 0;
    }
    // n entries, all zero.
    template <class ArenaOf> void Reset(uint32_t n, ArenaOf arena) {
        ClearAll();
        size_ = 0;
        if (n > 0) Entry(n - 1, arena);
    }

private:
    uint64_t* Words() { return heap_ != nullptr ? heap_ : inline_; }
    const uint64_t* Words() const { return heap_ != nullptr ? heap_ : inline_; }
    template <class ArenaOf> uint64_t& Entry(uint32_t i, ArenaOf arena) {
        if (i >= capacity_) {
            uint32_t capacity = capacity_ * 2;
            while (capacity <= i) capacity *= 2;
            auto* words = static_cast<uint64_t*>(arena()->Alloc(sizeof(uint64_t) * capacity));
            for (uint32_t j = 0; j < capacity; ++j) words[j] = j < size_ ? Words()[j] : 0;
            heap_ = words;
            capacity_ = capacity;
        }
        for (uint32_t j = size_; j <= i; ++j) Words()[j] = 0;
        if (i >= size_) size_ = i + 1;
        return Words()[i];
    }

    uint64_t* heap_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = N;
    uint64_t inline_[N] = {};
};

class SCInstRegAllocData {
public:
    enum Flags : uint32_t {
        kHasScalar = 0x1,
        kHasVector = 0x2,
        kMadeByAllocator = 0x8,
        kNoRegisterResult = 0x40,
        kBranch = 0x80,
        // A phi gathering the branch results of its predecessors: not a
        // copy group.
        kBranchResultPhi = 0x200,
        // A copy of a function's stack register.
        kStackRegister = 0x1000,
    };

    // Made only by CreateInstRegAllocData, in an arena that notes itself in
    // front of the object: the data finds its arena there.
    SCInstRegAllocData(MachineSession& compiler, SCInst* inst, bool withOperandData);

    void InitDestinationRecords(MachineSession& compiler, SCInst* inst);
    void InitSourceData(MachineSession& compiler, SCInst* inst);

    uint32_t RegisterDstCount(const SCInst* inst) const;
    bool IsSourceTied(uint32_t slot) const;
    bool HasClass(int cls) const { return (flags & (cls == kScalarClass ? kHasScalar : kHasVector)) != 0; }

    // Dead-on-definition marks, one per destination dword.
    void SetDstDwordFlag(uint32_t dst, uint32_t dword);
    bool TestDstDwordFlag(uint32_t dst, uint32_t dword) const;
    void ClearDstDwordFlags();
    void ClearDstFlags(uint32_t dst) { deadDwords_.ClearEntry(dst); }
    // Last-use marks, one per source dword.
    void SetSourceDwordFlag(uint32_t slot, uint32_t dword);
    bool TestSourceDwordFlag(uint32_t slot, uint32_t dword) const;
    void ClearSourceDwordFlags();
    void ClearSourceSlot(uint32_t slot) { lastUseDwords_.ClearEntry(slot); }
    void ClearSourceDwordFlag(uint32_t slot, uint32_t dword) { lastUseDwords_.Clear(slot, dword); }
    // Keeps a copy of `set` (the registers live after the instruction) in
    // the arena, in liveAfter.
    void SetLiveSet(const HybridBitSet& set, Arena* arena);
    // Sources that keep their registers until the destinations are chosen.
    void SetSrcSlotFlag(uint32_t slot);
    bool TestSrcSlotFlag(uint32_t slot) const;
    bool HasLateSources() const { return lateSources != 0; }
    // One next-use distance per source dword, all -1.
    void InitSourceNextUseLists(SCInst* inst);
    int32_t SourceNextUse(uint32_t slot, uint32_t dword) const;
    void SetSourceNextUse(uint32_t slot, uint32_t dword, int32_t distance);

    // What every walk of the class reads first. The numbering and the hint
    // chains read these of a source's definer, anywhere in a large program:
    // with the first bytes of the record below they take 24 bytes, which
    // most often lie in one cache line wherever the data falls.
    uint32_t flags = 0;
    uint32_t dstCount = 0;
    SCDstAllocRecord* dstRecords = nullptr;
    // The bytes a hint chain's step reads and writes of a definer with one
    // destination: the fields above and its record up to the saved
    // constraint. Asking for the line of the last one, with the first,
    // brings the whole step in (the constructor checks it).
    static constexpr uint32_t kDefinerStepBytes = 26;

private:
    // The record of an instruction with one destination, beside the fields
    // every walk reads.
    SCDstAllocRecord inlineRecord_;
    uint64_t lateSources = 0;

public:
    HybridBitSet* liveAfter = nullptr;

private:
    Arena* OwnArena() const;
    // The source next-use distances in one block, refilled in place: the
    // slot count, then slots + 1 offsets of each slot's first dword, then the
    // distances. One allocation per instruction instead of a list per slot.
    int32_t* sourceNextUse_ = nullptr;
    uint32_t sourceNextUseCapacity_ = 0;
    int32_t* SourceNextUseEntry(uint32_t slot, uint32_t dword) const;
    // One 64-bit mask per destination and per source: values are at most
    // 128 bytes (32 dwords) wide.
    SCDwordMasks<2> deadDwords_;
    SCDwordMasks<4> lastUseDwords_;
};

struct SCFunctionRegInfo {
    uint32_t nextNumber[2] = {0, 0};
    uint32_t numberCount[2] = {0, 0};
    uint32_t fixedEnd[2] = {0, 0};
    uint32_t analysisState[2] = {0, 0};
    // Per class, what the last numbering walk met in the function's blocks:
    // bounds of the class's operand record (instructions, sources of
    // instructions other than phis, phi arguments, destinations).
    uint32_t instructionBound[2] = {0, 0};
    uint32_t sourceBound[2] = {0, 0};
    uint32_t phiArgumentBound[2] = {0, 0};
    uint32_t destinationBound[2] = {0, 0};
    // Post orders of the function's blocks (per class).
    ArenaVector<SCBlock*>* blockOrder[2] = {nullptr, nullptr};
    int32_t blockCount[2] = {0, 0};
    uint8_t orderFlag[2] = {0, 0};
    int32_t reservedReg[4] = {-1, -1, -1, -1};
    BitVector* interfaceRegs[2] = {nullptr, nullptr};
    SCInst* spillTokenDef = nullptr;
    uint8_t classEnabled[2] = {1, 1};
    SCBlock* entry = nullptr;

    // kLevelConflictsStale: an assignment level fixed registers since the
    // pressure analysis; only their conflicts are made again.
    enum StateBits : uint32_t {
        kPrepared = 1,
        kLivenessDone = 2,
        kPressureDone = 4,
        kBit3 = 8,
        kLevelConflictsStale = 16
    };
};

class SCBlockRegAllocData {
public:
    // Live sets: 0 upward-exposed uses grown into the live-in set, 1 live-out,
    // 2 and 3 the same along the alternate edges, 4 the registers defined.
    void InitLiveSets(uint32_t universe, bool withFourSets, Arena* arena);
    // Next-use distances at the block's entry (A) and exit (B), and the
    // units the block writes.
    void InitTransferLists(uint32_t universe, Arena* arena);

    HybridBitSet* liveSets[5] = {};
    SCUseDistanceMap* transferListA = nullptr;
    SCUseDistanceMap* transferListB = nullptr;
    HybridBitSet* transferSet = nullptr;
    uint8_t regionMarked = 0;
    uint8_t needsRegionMark = 0;
    // The block's place in its function's block order: its place among the
    // blocks the entry reaches with kReachedPlace added, else its place
    // among those it does not reach, which come first.
    static constexpr uint32_t kReachedPlace = 1u << 31;
    uint32_t orderPlace = 0;
    SCBlock* functionEntry = nullptr;
    SCInst* entryInsertPoint = nullptr;
    SCFunctionRegInfo* functionInfo = nullptr;
    uint32_t peakPressure = 0;
    // Per class, the run of the class's operand record (begin, end) that
    // holds this block's instructions.
    uint32_t classInsts[2][2] = {{0, 0}, {0, 0}};
};

// Made in the allocator's record arena (`records`), which its run releases:
// the records never outlive it.
SCInstRegAllocData* CreateInstRegAllocData(Arena& records, MachineSession& compiler, SCInst* inst,
                                           bool withOperandData);
SCBlockRegAllocData* CreateBlockRegAllocData(Arena& records, SCBlock* block);

inline SCInstRegAllocData* InstData(const SCInst* inst);
inline SCBlockRegAllocData* BlockData(const SCBlock* block);

} // namespace sc

#include "SCBlock.h"
#include "SCInst.h"

namespace sc {

inline SCInstRegAllocData* InstData(const SCInst* inst) { return static_cast<SCInstRegAllocData*>(inst->passData); }
inline SCBlockRegAllocData* BlockData(const SCBlock* block) {
    return static_cast<SCBlockRegAllocData*>(block->passData);
}

} // namespace sc
