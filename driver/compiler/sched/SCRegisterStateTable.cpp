#include "SCRegisterStateTable.h"

#include "SCOperand.h"

#include <algorithm>

namespace sc {

SCRegisterStateTable::SCRegisterStateTable(Arena* arena)
    : arena_(arena), units_{ArenaVector<SCRegisterState*>(arena), ArenaVector<SCRegisterState*>(arena),
                            ArenaVector<SCRegisterState*>(arena), ArenaVector<SCRegisterState*>(arena)} {}

int SCRegisterStateTable::PerUnitIndex(uint32_t kind) {
    switch (kind) {
    case OPERAND_VECTOR_REG: return VectorUnits;
    case OPERAND_SCALAR_REG: return ScalarUnits;
    case 24: return MemoryValueUnits;
    case 41: return Kind41Units;
    default: return -1;
    }
}

int SCRegisterStateTable::SingleIndex(uint32_t kind) {
    switch (kind) {
    case OPERAND_M0: return 0;
    case OPERAND_EXEC: return 1;
    case OPERAND_VCC: return 2;
    case OPERAND_SCC: return 3;
    case OPERAND_FLAT_SCRATCH: return 4;
    case 29: return 5;
    // The depth and parameter export targets share one state.
    case 16:
    case 18: return 6;
    case 19: return 7;
    case 20: return 8;
    case 21: return 9;
    case 22: return 10;
    case 23: return 11;
    case 25: return 12;
    case 26: return 13;
    default: return -1;
    }
}

bool SCRegisterStateTable::IsTracked(uint32_t kind) { return PerUnitIndex(kind) >= 0 || SingleIndex(kind) >= 0; }

SCRegisterState* SCRegisterStateTable::Get(uint32_t kind, uint32_t unit) {
    SCRegisterState** slot = nullptr;
    const int single = SingleIndex(kind);
    if (single >= 0) {
        slot = &single_[single];
    } else {
        const int perUnit = PerUnitIndex(kind);
        if (perUnit < 0) return nullptr;
        // Reading past the size grows the vector with empty slots.
        slot = &units_[perUnit][unit];
    }
    SCRegisterState*& state = *slot;
    if (state == nullptr) {
        state = arena_->New<SCRegisterState>(arena_, walk_);
    } else if (state->walk != walk_) {
        state->writer = nullptr;
        state->readers.Clear();
        state->walk = walk_;
    }
    return state;
}

SCInst* SCRegisterStateTable::LastWriter(uint32_t kind, uint32_t unit) {
    SCRegisterState* state = Get(kind, unit);
    return state != nullptr ? state->writer : nullptr;
}

void SCRegisterStateTable::AddReader(uint32_t kind, uint32_t unit, SCInst* inst) {
    SCRegisterState* state = Get(kind, unit);
    if (state == nullptr) return;
    // The block is walked in order and an instruction's reads are all added
    // before the next one's: a repeated reader can only be the last one.
    if (state->readers.Size() == 0 || state->readers[state->readers.Size() - 1] != inst) state->readers.PushBack(inst);
}

} // namespace sc
