#pragma once
// Prefetches for passes that visit instructions. A graph larger than the
// cache misses on every instruction a walk reaches through the block lists,
// one miss after another, while the addresses of an array a pass recorded
// can be asked of memory ahead of their use, and so can the memory past an
// instruction when the walk moves through memory in order.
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

// A walk that follows the block lists knows a list's next link only once the
// line holding it has arrived: on a graph larger than the cache, a memory
// round trip per instruction that the walk's own work does not overlap.
// Instructions are carved from the arena one after another as they are
// made, so while the walk moves through memory in short steps (a graph made
// in order) the instructions it meets next lie just past the current one,
// and that memory is asked for ahead by address. A long step (a graph
// reordered by earlier passes) asks for nothing.
class StreamAhead {
public:
    void At(const SCInst* inst) {
        const intptr_t here = reinterpret_cast<intptr_t>(inst);
        const intptr_t step = here - last_;
        last_ = here;
        if (step < -kStreamStep || step > kStreamStep) return;
        // An address, not a pointer into an object: a prefetch never faults.
        for (intptr_t line = 0; line < kStreamLines; ++line)
            __builtin_prefetch(reinterpret_cast<const void*>(here + kStreamAhead + 64 * line));
    }

private:
    static constexpr intptr_t kStreamStep = 4096;
    static constexpr intptr_t kStreamAhead = 4096;
    // A little more than an instruction with its destination operand.
    static constexpr intptr_t kStreamLines = 4;
    intptr_t last_ = 0;
};

} // namespace sc
