#pragma once
// Prefetches for passes that visit the instructions of a walk they recorded
// in an array: a graph larger than the cache misses on every instruction it
// reaches through the block lists, one miss after another, while the
// addresses of an array can be asked of memory ahead of their use.
#include "SCInst.h"
#include "SCOperand.h"

#include <cstdint>

namespace sc {

// The instruction's links, opcode, id and inline source slots (its first
// three cache lines, where the flags also are).
inline void PrefetchInst(const SCInst* inst) {
    if (inst == nullptr) return;
    const char* p = reinterpret_cast<const char*>(inst);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + 128);
}

// The lines unlinking writes: the instruction's links at its start and its
// flags two lines further on.
inline void PrefetchInstToWrite(const SCInst* inst) {
    __builtin_prefetch(inst, 1);
    __builtin_prefetch(&inst->flags, 1);
}

// The operands the instruction's first source slots name; the instruction's
// own lines should have been asked for some steps before.
inline void PrefetchSrcOperands(const SCInst* inst) {
    const uint32_t count = static_cast<uint32_t>(inst->SrcSlotCount());
    for (uint32_t s = 0; s < count && s < 3; ++s) __builtin_prefetch(inst->GetSrcOperand(s));
}

// The instructions that define the temporaries the first source slots
// read; the operands should have been asked for some steps before.
inline void PrefetchSrcDefiners(const SCInst* inst) {
    const uint32_t count = static_cast<uint32_t>(inst->SrcSlotCount());
    for (uint32_t s = 0; s < count && s < 3; ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op != nullptr && SCOperand::IsTempKind(op->kind)) PrefetchInst(op->Definer());
    }
}

} // namespace sc
