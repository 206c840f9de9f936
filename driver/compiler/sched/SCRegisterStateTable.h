#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class SCInst;

// The last writer of a register unit (or resource) and its readers since.
struct SCRegisterState {
    SCRegisterState(Arena* arena, uint32_t walk) : readers(arena), walk(walk) {}
    SCInst* writer = nullptr;
    ArenaVector<SCInst*> readers;
    // The walk the state was last cleared for.
    uint32_t walk;
};

// Per operand kind, the state of each register unit (dwords of the register
// files, units of memory values) or of the one resource the kind names,
// while a block is walked in order. Kinds not listed are not tracked.
class SCRegisterStateTable {
public:
    explicit SCRegisterStateTable(Arena* arena);

    static bool IsTracked(uint32_t kind);
    // The state, created on first use; null for a kind not tracked.
    SCRegisterState* Get(uint32_t kind, uint32_t unit);
    SCInst* LastWriter(uint32_t kind, uint32_t unit);
    void AddReader(uint32_t kind, uint32_t unit, SCInst* inst);
    // Every state back to no writer and no readers. A table serves the
    // blocks of a pass in turn, so this starts a new walk in place of
    // touching every state: a state is cleared when the walk first asks
    // for it.
    void Reset() { ++walk_; }

private:
    // Kinds with one state per unit: vector and scalar registers, memory
    // values, kind 41.
    enum PerUnit { VectorUnits, ScalarUnits, MemoryValueUnits, Kind41Units, PerUnitKinds };
    static int PerUnitIndex(uint32_t kind);
    // The slot of a kind with one state; -1 for the others.
    static int SingleIndex(uint32_t kind);
    static constexpr int kSingleKinds = 14;

    Arena* arena_;
    ArenaVector<SCRegisterState*> units_[PerUnitKinds];
    SCRegisterState* single_[kSingleKinds] = {};
    uint32_t walk_ = 0;
};

} // namespace sc
