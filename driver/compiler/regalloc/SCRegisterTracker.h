#pragma once
#include "SCRegAllocData.h"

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
// registers.
class SCRegisterTracker {
public:
    SCRegisterTracker(uint32_t count, uint32_t limit, uint32_t target, uint32_t avoidanceFloor, Arena* arena);

    void BeginBlock();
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
    SCRegAssignment ChooseRegister(const SCRegisterHint& hint, const SCRegisterConflictTable* conflicts, uint32_t value,
                                   uint32_t n, uint32_t alignment, bool strict, bool useHints, bool load);
    uint32_t OccupiedCount() const;
    uint32_t Ceiling() const { return ceiling_; }

private:
    void ClearAvoidance();

    uint32_t count_;
    uint32_t limit_;
    uint32_t ceiling_;
    uint32_t avoidanceFloor_;
    BitVector* main_;
    BitVector* released_;
    BitVector* avoid_;
    BitVector* pendingAvoid_;
    bool pending_ = false;
};

} // namespace sc
