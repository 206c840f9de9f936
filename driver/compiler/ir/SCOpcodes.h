#pragma once

#include <cstdint>

namespace sc {

// Machine-IR opcodes that the compiler makes or recognises itself, named by
// what they do. The opcode table gives the others no names: the back end
// tells them by number.
enum SCOpcode : uint32_t {
    // Calls a block: the return address into destination 0's pair, then a
    // jump to the label of source 0.
    SCOpCallBlock = 271,
    SCOpExitHolder = 272,
    SCOpEntryHolder = 273,
    // Reads an entry of the stage interface (kind, id, optional index).
    SCOpInterfaceRead = 280,
    SCOpInternalDef = 297,
    // Gathers its sources into one wider value.
    SCOpCombine = 307,
    SCOpPhi = 311,
    SCOpSubroutineTableEnd = 322,
    SCOpUndefined = 325,
    SCOpFramePlaceholder = 330,
    SCOpScalarMove = 447,
    SCOpVectorMove = 824,
    SCOpVectorMove64 = 825,
};

// The moves of one value into a scalar or vector register: the copies the
// legaliser makes for single readers, and the only instructions the move
// clean-up merges or reads a nearby constant through.
inline bool IsRegisterMove(uint32_t opcode) {
    return opcode == SCOpScalarMove || opcode == SCOpVectorMove || opcode == SCOpVectorMove64;
}

} // namespace sc
