#pragma once
#include "SCRegAllocData.h"

#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class BitVector;
class SCRegisterConflictTable;

// The hint of one destination as the register choice reads it.
struct SCRegisterHint {
    bool found = false;
    bool required = false;
    bool fixedKind = false;
    int32_t bank = -1;
    int32_t reg = -1;
    uint32_t lane = 0;
    bool registerKnown = false;
    int32_t sourceSlot = -1;
};

// Register occupancy during one assignment scan of one class: registers held
// by live values, registers released since the block began (loads avoid them
// so the scheduler can hoist), registers an export just read (avoided by the
// next instruction), and how high the choices have gone. Only bank 0 holds
// registers. Vector registers that hold spilled scalar dwords are handed out
// lane by lane: such a lane register stays held while any of its lanes is.
class SCRegisterTracker {
public:
    SCRegisterTracker(uint32_t count, uint32_t limit, uint32_t target, uint32_t avoidanceFloor, Arena* arena,
                      uint32_t laneCount = 64);

    void BeginBlock();
    // A lane access instruction chooses from the occupancy of the values live
    // across it alone: the second set, cleared here and filled by Occupy.
    void BeginIsolatedOccupancy();
    // Points the choices back at the main set (before each instruction).
    void UseMainOccupancy() { working_ = main_; }
    void Occupy(const SCRegAssignment& a);
    void Release(const SCRegAssignment& a, bool exportRead);
    // Keeps a register an export still reads away from the next instruction.
    void AvoidNext(int32_t reg);
    // Moves the export-read registers of the previous instruction into force.
    void StartInstruction();
    bool IsFree(uint32_t reg, uint32_t n) const;
    int32_t FindFirstFit(bool avoidExport, bool avoidReleased, uint32_t value, uint32_t n, uint32_t alignment,
                         const SCRegisterConflictTable* conflicts) const;
    // Register -1 when nothing fits.
    // `laneChoice`: the destination is a spilled scalar dword's lane write and
    // takes one lane of a lane register.
    SCRegAssignment ChooseRegister(const SCRegisterHint& hint, const SCRegisterConflictTable* conflicts, uint32_t value,
                                   uint32_t n, uint32_t alignment, bool strict, bool useHints, bool load,
                                   bool laneChoice = false);
    bool IsLaneRegister(uint32_t reg) const;
    uint32_t OccupiedCount() const;
    uint32_t Ceiling() const { return ceiling_; }

private:
    void ClearAvoidance();
    void MarkAboveLimit(BitVector& set) const;
    bool IsFreeIn(const BitVector& set, uint32_t reg, uint32_t n) const;
    BitVector& LaneSet(uint32_t reg);
    void MakeLaneRegister(uint32_t reg);
    // The lowest lane register with a clear lane the conflicts allow, as
    // (register, lane word).
    SCRegAssignment FindFreeLane(uint32_t value, const SCRegisterConflictTable* conflicts) const;

    uint32_t count_;
    uint32_t limit_;
    uint32_t ceiling_;
    uint32_t avoidanceFloor_;
    uint32_t laneCount_;
    Arena* arena_;
    BitVector* main_;
    BitVector* second_;
    BitVector* working_;
    BitVector* laneRegs_;
    // Indexed by register; made on a register's first lane.
    ArenaVector<BitVector*>* laneSets_;
    BitVector* released_;
    BitVector* avoid_;
    BitVector* pendingAvoid_;
    bool pending_ = false;
};

} // namespace sc
