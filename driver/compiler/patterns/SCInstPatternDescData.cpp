/*
 * Gives a pattern instruction's description a fresh arena-allocated opcode list, dropping any
 * earlier pointer, either empty or filled in the order given.
 */
#include "SCInstPatternDescData.h"

#include "SCInst.h"

namespace sc {

void SCInstPatternDescData::InitOpcodeList(Arena& arena) { opcodeList = arena.New<ArenaVector<int32_t>>(&arena); }

void SCInstPatternDescData::SetOpcodeList(Arena& arena, std::initializer_list<uint32_t> opcodes) {
    InitOpcodeList(arena);
    for (uint32_t opcode : opcodes) opcodeList->PushBack(static_cast<int32_t>(opcode));
}

} // namespace sc
