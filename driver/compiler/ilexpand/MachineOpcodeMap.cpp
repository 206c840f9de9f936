#include "MachineOpcodeMap.h"

#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

struct Row {
    int32_t frontEnd;
    int32_t machine;
};

// Only rows whose machine opcode has a meaning: an opcode nobody has named
// is never emitted.
constexpr Row kRows[] = {
    {17, 540}, // IrAddFloat -> v_add_f32
    {18, 832}, // IrMulFloat -> v_mul_f32
    {40, 824}, // IrMovFloat -> v_mov_b32
    {140, 553}, // IrAndInt -> v_and_b32
    {143, 849}, // IrNotInt -> v_not_b32
    {144, 543}, // IrAddInt -> v_add_i32
};

} // namespace

int32_t MachineOpcodeOf(int32_t frontEndOpcode) {
    for (const Row& row : kRows) {
        if (row.frontEnd == frontEndOpcode)
            return FindOpcodeMeaning(static_cast<uint32_t>(row.machine)) ? row.machine : -1;
    }
    return -1;
}

} // namespace sc
