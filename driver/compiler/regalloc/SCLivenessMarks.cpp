/*
 * Walks one block's instructions of a class backward, tracking which value dwords are live below
 * the current point. A definition or use that finds its dword not live gets the dead or last-use
 * mark, both in the instruction's data and in the operand record. The live bits are shared between
 * blocks, so each walk must leave them empty.
 */
#include "SCLivenessMarks.h"

#include "HybridBitSet.h"
#include "SCClassOperands.h"
#include "SCRegAllocData.h"
#include "support/BitVector.h"

namespace sc {

SCLivenessMarks::SCLivenessMarks(SCClassOperands& rec, int cls, uint32_t values, Arena* scratch)
    : rec_(rec), cls_(cls), values_(values), live_(BitVector::Create(values ? values : 1, scratch)), touched_(scratch) {
}

void SCLivenessMarks::MarkBlock(const SCBlockRegAllocData& bd) {
    const int k = cls_;
    const uint32_t values = values_;
    SCClassOperands& rec = rec_;
    BitVector* live = live_;
    auto setLive = [&](uint32_t x) {
        if (!live->Test(x)) {
            live->Set(x);
            touched_.PushBack(x);
        }
    };
    bd.liveSets[1]->ForEach([&](uint32_t x) { setLive(x); });
    // The range is half open, so an empty one takes no step.
    for (uint32_t i = bd.classInsts[k][1]; i-- > bd.classInsts[k][0];) {
        const SCClassInst& ci = rec.insts.At(i);
        SCInstRegAllocData* data = ci.data;
        // Definitions first: what is not live after the instruction dies
        // on definition.
        for (uint32_t d = 0; d < ci.destinationCount; ++d) {
            SCClassDestination& dst = rec.destinations.At(ci.firstDestination + d);
            dst.dead = 0;
            if (dst.number < 0) {
                // Marks this walk does not make stay as they were.
                for (uint32_t j = 0; j < dst.dwords && j < SCClassOperands::kMarkedDwords; ++j)
                    if (data->TestDstDwordFlag(dst.index, j)) dst.dead |= 1u << j;
                continue;
            }
            data->ClearDstFlags(dst.index);
            for (uint32_t j = 0; j < dst.dwords; ++j) {
                const uint32_t x = static_cast<uint32_t>(dst.number) + j;
                if (x < values && live->Test(x)) {
                    live->Clear(x);
                } else {
                    data->SetDstDwordFlag(dst.index, j);
                    if (j < SCClassOperands::kMarkedDwords) dst.dead |= 1u << j;
                }
            }
        }
        // A phi reads its arguments at the end of the predecessors, so they make nothing live
        // here.
        if (!ci.isPhi) {
            for (uint32_t s = 0; s < ci.slotCount; ++s) data->ClearSourceSlot(s);
            for (uint32_t s = 0; s < ci.sourceCount; ++s) {
                SCClassSource& src = rec.sources.At(ci.firstSource + s);
                src.lastUse = 0;
                for (uint32_t j = 0; j < src.dwords; ++j) {
                    const uint32_t x = static_cast<uint32_t>(src.value) + j;
                    if (x >= values) continue;
                    // Going backward, the first read met is the last use. With values 7 and 8 read
                    // by one source and just 8 live, dword 0 is flagged and lastUse becomes 1.
                    // Setting the bit at once keeps a second source of the same instruction from
                    // being flagged too.
                    if (!live->Test(x)) {
                        data->SetSourceDwordFlag(src.slot, j);
                        if (j < SCClassOperands::kMarkedDwords) src.lastUse |= 1u << j;
                        setLive(x);
                    }
                }
            }
        }
    }
    // A value may be listed twice if it was defined and set live again; clearing it twice does no
    // harm.
    for (uint32_t x : touched_) live->Clear(x);
    touched_.Clear();
}

} // namespace sc
