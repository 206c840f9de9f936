#pragma once

#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;
class SCOperand;

// Per dword of a register destination: how many reads are still to come
// in the schedule being tried, and whether it is live or was freed; with
// the saved copies a try starts from.
struct SCUseEntry {
    uint32_t savedUses = 0;
    uint32_t uses = 0;
    uint8_t flags = 0;

    static constexpr uint8_t kSavedFreed = 0x1;
    static constexpr uint8_t kFreed = 0x2;
    static constexpr uint8_t kSavedLive = 0x4;
    static constexpr uint8_t kLive = 0x8;
    static constexpr uint8_t kUsedOutside = 0x10;
};

// The entries of one destination operand, on its pass-data pointer, and
// the value's index: the tables are numbered in the order they are made,
// so walks over every value keep dense arrays by it.
struct SCUseTable {
    uint32_t count = 0;
    uint32_t value = 0;
    SCUseEntry* entries = nullptr;

    static SCUseTable* Of(const SCOperand* op);
};

// Whether an operand kind carries register values that count as pressure.
bool IsPressureKind(uint32_t kind);
bool IsScalarPressureKind(uint32_t kind);

// Gives every register destination of the graph its use table and counts
// every read into it; ClearUseTables drops them from the operands again.
void BuildUseTables(MachineSession& compiler);
void ClearUseTables(MachineSession& compiler);
// Every read counted again and nothing committed: the state before any
// block's order was tried.
void ResetUseTables(MachineSession& compiler);

} // namespace sc
