/*
 * Reads an access's constant offset by class test, and links new instructions directly ahead of an
 * existing one, which must already sit in a block.
 */
#include "MemoryPassSupport.h"

#include "SCBlock.h"
#include "SCInstHsaMem.h"

namespace sc {

uint32_t MemoryImmediateOffset(const SCInst& inst) {
    if (const auto* b = dynamic_cast<const SCInstMemBuf*>(&inst)) return b->offset;
    // The cast wraps a negative offset to 32 bits, so -16 comes back as 0xFFFFFFF0.
    if (const auto* f = dynamic_cast<const SCInstFlatBase*>(&inst)) return static_cast<uint32_t>(f->offset);
    if (const auto* d = dynamic_cast<const SCInstObjectDescriptor*>(&inst)) return d->offset;
    return 0;
}

SCInst* NewInstBefore(MachineSession& compiler, SCInst* before, uint32_t opcode) {
    SCInst* inst = SCInst::Create(compiler, opcode);
    inst->sourceLocation[0] = before->sourceLocation[0];
    inst->sourceLocation[1] = before->sourceLocation[1];
    SCBlock::InsertBefore(before->block, before, inst);
    return inst;
}

} // namespace sc
