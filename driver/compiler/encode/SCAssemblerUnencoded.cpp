// Instructions of the memory and image classes that have no encoder here
// (buffer cache operations, the buffer atomics but the 32-bit integer ones
// (SCAssemblerBufferMemory.cpp), two-address data-share forms,
// eight-texel gathers, the scalar time reads):
// the visitor's defaults would drop them without a word, so that the stage
// ran without the access. They fail the encoding instead, so no code is
// handed out for them.
#include "SCAssembler.h"

#include "SCInstHsaMem.h"

namespace sc {

namespace {

// A fence that orders no barrier: the memory-ordering step turned it into
// waits, and it writes nothing of its own.
constexpr uint32_t kOpFence = 279;

} // namespace

void SCAssembler::VisitHsaMem(SCInstHsaMem&) { SetEncodeFailed(); }

void SCAssembler::VisitImage(SCInstImage&) { SetEncodeFailed(); }

void SCAssembler::VisitInternalMisc(SCInstInternalMisc& inst) {
    if (inst.opcode == kOpFence) return;
    SetEncodeFailed();
}

} // namespace sc
