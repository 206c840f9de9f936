// The late stage's image visit: descriptor fields that an option or the
// generation asks for are rewritten in copies the image reads.
//
//   sampler filter: bits 9-11 of the sampler's first dword are cleared where
//                   the resource's bits 12-19 (of dword 3) are 0;
//   sampler field:  bits 30-31 of the sampler's dword 3 take the selector;
//   1D-array loads, stores and atomics without a sampler: the resource's
//                   depth field (dword 4) becomes 6 x itself + 5, its type
//                   (bits 28-31 of dword 3) 13, and the dimension code 9.
#include "SCExpanderLate.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInstImage.h"
#include "SCInstScalarAlu.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kScalarExtract = 351, kAndNot = 334, kCompareSelect = 386, kCombine = 307;
constexpr uint32_t kMultiply = 452, kAdd = 329;
constexpr uint32_t kEqual = 1;
constexpr uint32_t kFilterOption = 148;

// A descriptor the visit can read dwords of: a whole one in scalar registers.
// One in vector registers or behind a pointer is made uniform or loaded by
// steps not built yet, so the image is left for the encoder to refuse.
bool WholeScalarDescriptor(const SCInst& inst, int slot, uint32_t minBytes) {
    if (slot < 0) return false;
    const SCOperand* op = inst.GetSrcOperand(static_cast<uint32_t>(slot));
    if (op == nullptr) return false;
    if (op->kind != OPERAND_SCALAR_TEMP && op->kind != OPERAND_SCALAR_REG) return false;
    const uint32_t size = inst.SrcSlotSize(static_cast<uint32_t>(slot)) != 0
                              ? inst.SrcSlotSize(static_cast<uint32_t>(slot))
                              : static_cast<uint32_t>(op->size);
    return size >= minBytes;
}

SCInst* Scalar(MachineSession& c, uint32_t opcode, uint16_t bytes = 4) {
    SCInst* inst = SCInst::Create(c, opcode);
    inst->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_SCALAR_TEMP)), bytes);
    return inst;
}

void ReadPart(SCInst* to, uint32_t toSlot, const SCInst& from, uint32_t fromSlot, uint32_t offset, uint16_t bytes) {
    to->SetSrcOperand(toSlot, from.GetSrcOperand(fromSlot));
    to->SetSrcByteOffset(toSlot, static_cast<uint16_t>(from.SrcSubLoc(fromSlot) + offset));
    to->SetSrcSlotSize(toSlot, bytes);
}

bool IsLoadStoreOrAtomic(const SCInstImage& inst) { return inst.IsLoad() || inst.IsStore() || inst.IsAtomic(); }

} // namespace

void SCExpanderLate::VisitImage(SCInstImage& inst) {
    MachineSession& c = *compiler;
    const int resourceSlot = inst.GetResourceSrcIndex();
    const int samplerSlot = inst.GetSamplerSrcIndex();
    const bool hasSampler = samplerSlot >= 0 && inst.GetSrcOperand(static_cast<uint32_t>(samplerSlot)) != nullptr;
    if (!WholeScalarDescriptor(inst, resourceSlot, 32) || (hasSampler && !WholeScalarDescriptor(inst, samplerSlot, 16)))
        return;
    const auto r = static_cast<uint32_t>(resourceSlot);
    SCCFG& cfg = *ir::CurrentCFG(c);
    auto before = [&](SCInst* x) {
        SCBlock::InsertBefore(inst.block, &inst, x);
        return x;
    };

    if (hasSampler && ir::TestOption(c, kFilterOption)) {
        const auto s = static_cast<uint32_t>(samplerSlot);
        SCInst* e = before(Scalar(c, kScalarExtract));
        ReadPart(e, 0, inst, r, 12, 4);
        e->SetSrcImmed(1, 0x8000c);
        SCInst* n = before(Scalar(c, kAndNot));
        ReadPart(n, 0, inst, s, 0, 4);
        n->SetSrcImmed(1, 0xe00);
        SCInst* p = before(Scalar(c, kCompareSelect));
        static_cast<SCInstScalarOpc*>(p)->compareCondition = kEqual;
        p->SetSrcOperand(0, e->GetDst(0));
        p->SetSrcImmed(1, 0);
        p->SetSrcOperand(2, n->GetDst(0));
        ReadPart(p, 3, inst, s, 0, 4);
        SCInst* u = before(Scalar(c, kCombine, 16));
        u->SetSrcOperand(0, p->GetDst(0));
        ReadPart(u, 1, inst, s, 4, 12);
        inst.SetSrcOperand(s, u->GetDst(0));
        inst.SetSrcByteOffset(s, 0);
        inst.SetSrcSlotSize(s, 16);
        changed = 1;
    }

    // Selectors 1 to 4 name field values 0 to 3; others name none.
    const uint32_t selector = inst.imageArgB;
    if (hasSampler && selector >= 1 && selector <= 4) {
        cfg.EmitSourceFieldFixup(&inst, static_cast<uint32_t>(samplerSlot), 3, 30, 0xc0000000u, selector - 1, nullptr);
        changed = 1;
    }

    if (!target->KeepsImageDimension() && !hasSampler && IsLoadStoreOrAtomic(inst) &&
        (inst.dimension == 4 || inst.dimension == 13)) {
        SCInst* e = before(Scalar(c, kScalarExtract));
        ReadPart(e, 0, inst, r, 16, 4);
        e->SetSrcImmed(1, 0xd0000);
        SCInst* m = before(Scalar(c, kMultiply));
        m->SetSrcOperand(0, e->GetDst(0));
        m->SetSrcImmed(1, 6);
        SCInst* a = before(Scalar(c, kAdd));
        a->SetSrcOperand(0, m->GetDst(0));
        a->SetSrcImmed(1, 5);
        cfg.EmitSourceFieldFixup(&inst, r, 4, 0, 0x1fffu, 0, a);
        cfg.EmitSourceFieldFixup(&inst, r, 3, 28, 0xf0000000u, 13, nullptr);
        inst.dimension = 9;
        changed = 1;
    }
}

} // namespace sc
