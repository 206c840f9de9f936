/*
 * Answers yes-or-no questions about a machine program without changing it. The bounds-mask and
 * denormal queries hand a test to AnyInst, which walks the blocks and stops at the first match;
 * the scratch query only looks at a list the CFG keeps. The denormal query nests a second walk
 * inside the first to find the readers of each candidate result.
 */
#include "WorkaroundNeeds.h"

#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCOperand.h"
#include "ir/SCTargetInfo.h"

#include <algorithm>
#include <iterator>

namespace sc {

namespace {

constexpr uint32_t kMinMaxOpcodes[] = {777, 778, 783, 784, 785, 794, 795, 800, 801, 806, 807, 808};
// Readers that take a minimum's or maximum's result as it is, whatever its
// denormals.
constexpr uint32_t kExemptReaders[] = {613, 617, 618, 619, 620, 686, 687, 732, 734, 735, 757,
                                       758, 766, 915, 918, 920, 921, 928, 931, 933, 948};

template <size_t N> bool Contains(const uint32_t (&list)[N], uint32_t opcode) {
    return std::find(std::begin(list), std::end(list), opcode) != std::end(list);
}

// A reader's own denormal codes that flush on read: none given, or a
// source component of 1.
bool FlushesOnRead(const SCInst& reader) {
    // A reader that is no vector ALU instruction counts as mode 0, so for it the opcode class flag
    // alone decides in ReaderNeedsFlush.
    const SCInstVectorAlu* alu = reader.AsVectorAlu();
    const uint32_t mode = alu != nullptr ? alu->denormMode : 0;
    return mode == 0 || mode == 1 || mode == 3 || mode == 8;
}

bool ReaderNeedsFlush(const SCInst& reader, const SCTargetInfo& target) {
    if (Contains(kExemptReaders, reader.opcode)) return false;
    // Both conditions must hold to spare a reader: a flagged opcode with mode 2 still needs the
    // flush, and so does an unflagged one with mode 0.
    return !(target.TestOpcodeClassFlag(reader.opcode) && FlushesOnRead(reader));
}

template <typename Test> bool AnyInst(const SCCFG& cfg, Test test) {
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (test(*inst)) return true;
    return false;
}

} // namespace

bool NeedsStoreBoundsMask(const SCInst& inst, MachineSession& session) {
    const auto* buffer = dynamic_cast<const SCInstMemBuf*>(&inst);
    if (buffer == nullptr || !inst.IsBuffer() || !inst.IsStore() || inst.IsFlatBase()) return false;
    // Slot 2 holds the stored data. The count is tested first so that the slot exists when its
    // size is read; an 8-byte store is turned down here.
    if (inst.SrcSlotCount() <= 2 || inst.GetSrcSize(2, session) > 4) return false;
    if (inst.GetDstCount() != 0) {
        const uint32_t kind = inst.GetDstKind(0);
        if (kind >= 22 && kind <= 25) return false;
    }
    // With idxen and offen both 0 no register takes part in the address, so the answer is no.
    return buffer->addr64 == 0 && buffer->bufferFlagB == 0 && (buffer->idxen != 0 || buffer->offen != 0);
}

bool HasStoreNeedingBoundsMask(const SCCFG& cfg, MachineSession& session) {
    return AnyInst(cfg, [&](const SCInst& inst) { return NeedsStoreBoundsMask(inst, session); });
}

bool HasScratchArrays(const SCCFG& cfg) { return cfg.scratchList.Size() != 0; }

bool HasMinMaxNeedingDenormFlush(const SCCFG& cfg, const SCTargetInfo& target) {
    return AnyInst(cfg, [&](const SCInst& minMax) {
        const SCInstVectorAlu* alu = minMax.AsVectorAlu();
        // Only mode 1 makes a candidate. The null test must come before denormMode is read, and
        // the count test before GetDst(0).
        if (!Contains(kMinMaxOpcodes, minMax.opcode) || alu == nullptr || alu->denormMode != 1 ||
            minMax.GetDstCount() == 0)
            return false;
        const SCOperand* result = minMax.GetDst(0);
        // Restarts from the first block, since a loop can place a reader ahead of the definition.
        return AnyInst(cfg, [&](const SCInst& reader) {
            // Readers are matched by operand identity, not by register number. The first matching
            // slot settles it, as the verdict depends on the reader and not on the slot.
            for (uint32_t s = 0; s < reader.SrcSlotCount(); ++s)
                if (reader.GetSrcOperand(s) == result) return ReaderNeedsFlush(reader, target);
            return false;
        });
    });
}

} // namespace sc
