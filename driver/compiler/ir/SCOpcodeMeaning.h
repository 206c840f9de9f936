#pragma once
#include <cstdint>

namespace sc {

// What a machine opcode does, in the back ends' instruction vocabulary: the
// name of the hardware instruction it becomes, or "internal" for an opcode
// that a later pass lowers (combines, 64-bit forms the hardware lacks). An
// expansion emits only opcodes named here.
struct SCOpcodeMeaning {
    uint32_t opcode;
    const char* name;
    // The role where the name alone does not tell it.
    const char* role;
};

// The row of the opcode, null when nobody has given it a meaning yet.
const SCOpcodeMeaning* FindOpcodeMeaning(uint32_t opcode);

} // namespace sc
