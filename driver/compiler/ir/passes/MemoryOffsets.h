#pragma once
// The immediate byte offset a memory instruction adds to its address, over
// the instruction classes that carry one.
#include <cstdint>

namespace sc {

class SCInst;

uint32_t MemoryImmediateOffset(const SCInst& inst);

} // namespace sc
