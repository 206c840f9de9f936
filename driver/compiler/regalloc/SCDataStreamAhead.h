#pragma once
// The instructions' allocation data is made in one walk of the program in
// layout order, one record after another in the instruction arena: a walk
// down the block lists that reads each instruction's data meets the records
// in a stream of their own beside the instructions', and a large program's
// records miss the caches one after another just as the instructions do.
// The records are asked for ahead in the same way, and so are the scattered
// operands and definers the walk's sources read.
#include "SCInstPrefetch.h"
#include "SCRegAllocData.h"

namespace sc {

class SCDataStreamAhead {
public:
    // Always inlined, as every helper that asks for memory.
    [[gnu::always_inline]] void At(const SCInstRegAllocData* data) {
        // The stream follows addresses alone: nothing is read through the
        // pointer it is given.
        stream_.At(reinterpret_cast<const SCInst*>(data));
    }

private:
    StreamAhead stream_;
};

// Along a walk down a block, the operands the sources of the instruction
// four steps on read (the results of other instructions, anywhere in a
// large program) and, with `definers`, the instructions that define the
// sources of the one two steps on, whose operands were asked for two steps
// before. The instructions themselves come in the walk's stream, asked for
// long before, so their links and slots are read without waiting.
template <bool definers> [[gnu::always_inline]] inline void AskSourcesAhead(const SCInst* inst) {
    const SCInst* ahead = inst;
    for (uint32_t step = 1; step <= 4; ++step) {
        ahead = ahead->NextInBlock();
        if (ahead == nullptr) return;
        if (definers && step == 2) PrefetchSrcDefiners(ahead);
    }
    PrefetchSrcOperands(ahead);
}

} // namespace sc
