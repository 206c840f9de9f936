// The late stage's descriptor query: a field of a resource descriptor
// becomes a move of the dword that holds it, or a bit-field extract of it,
// on the unit the query's result lives on.
//
//   d = query(res) dword 1, bits 20..25  ->  d = bfe(res[4:4], 20, 6)
#include "SCExpanderLate.h"

#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstInternal.h"

namespace sc {

namespace {

constexpr uint32_t kScalarMove = 447, kVectorMove = 824;
constexpr uint32_t kScalarExtract = 351, kVectorExtract = 572;
constexpr uint32_t kVectorFormFlag = 0x4000;

bool InVectorRegisters(const SCOperand* op) {
    return op->kind == OPERAND_VECTOR_REG || op->kind == OPERAND_VECTOR_TEMP;
}

} // namespace

void SCExpanderLate::VisitDescriptorInfo(SCInstDescriptorInfo& inst) {
    const int slot = inst.GetResourceSrcIndex();
    const SCOperand* resource = slot < 0 ? nullptr : inst.GetSrcOperand(static_cast<uint32_t>(slot));
    if (resource == nullptr || inst.GetDstCount() == 0) return;
    const uint32_t s = static_cast<uint32_t>(slot);
    // Only a whole descriptor in scalar registers is read here; one in vector
    // registers or behind a pointer stays for the encoder to refuse rather
    // than be read from the wrong place.
    const int size = inst.SrcSlotSize(s) != 0 ? inst.SrcSlotSize(s) : resource->size;
    if (InVectorRegisters(resource) || size <= 8) return;
    const uint32_t dword = inst.infoArgA, offset = inst.infoArgB, width = inst.infoArgC;
    // A field past the descriptor would read another value's registers.
    if (4 * static_cast<uint64_t>(dword) + 4 > static_cast<uint64_t>(size) || width == 0 ||
        static_cast<uint64_t>(offset) + width > 32)
        return;

    const bool scalar = inst.IsScalarInst();
    SCInst* q;
    if (width == 32) {
        q = SCInst::Create(*compiler, scalar ? kScalarMove : kVectorMove);
    } else if (scalar) {
        q = SCInst::Create(*compiler, kScalarExtract);
        q->SetSrcImmed(1, offset | width << 16);
    } else {
        q = SCInst::Create(*compiler, kVectorExtract);
        q->SetSrcImmed(1, offset);
        q->SetSrcImmed(2, width);
    }
    q->SetSrcOperand(0, inst.GetSrcOperand(s));
    q->SetSrcByteOffset(0, static_cast<uint16_t>(inst.SrcSubLoc(s) + 4 * dword));
    q->SetSrcSlotSize(0, 4);
    if (scalar)
        q->flags &= ~kVectorFormFlag;
    else
        q->flags |= kVectorFormFlag;
    q->SetDstOperand(0, inst.GetDst(0));
    SCBlock::InsertAfter(inst.block, &inst, q);
    TransferDebugEntries(&inst, q);
    inst.block->Unlink(&inst);
    changed = 1;
}

} // namespace sc
