/*
 * Probes an instruction's dynamic class for its byte offset; 0 means either a zero offset or none
 * of the three classes.
 */
#include "MemoryOffsets.h"

#include "SCInstHsaMem.h"

namespace sc {

uint32_t MemoryImmediateOffset(const SCInst& inst) {
    if (const auto* b = dynamic_cast<const SCInstMemBuf*>(&inst)) return b->offset;
    if (const auto* f = dynamic_cast<const SCInstFlatBase*>(&inst)) return static_cast<uint32_t>(f->offset);
    if (const auto* d = dynamic_cast<const SCInstObjectDescriptor*>(&inst)) return d->offset;
    return 0;
}

} // namespace sc
