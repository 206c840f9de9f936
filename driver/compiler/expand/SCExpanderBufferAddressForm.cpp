// A buffer access as a flat or global one: the 48-bit base address of its
// descriptor plus its offsets, one 64-bit address per lane.
//
//   d = buffer(v, s, desc) +k   ->  b0 = desc.dword0;  b1 = desc.dword1 & 0xFFFF
//                                   base = (b0, b1) + (s, 0) + k   (64-bit scalar)
//                                   a = v + base                   (64-bit vector)
//                                   d = flat(a, #0)
//
// An immediate scalar offset and k fold into one 64-bit immediate; a zero
// sum adds nothing.
#include "SCExpander.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCInstHsaMem.h"
#include "SCInstInternal.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kDescriptorField = 71, kCombine = 307, kScalarAdd64 = 331, kScalarMove64 = 448;
constexpr uint32_t kVectorAdd64 = 538;
constexpr uint32_t kBufferDescriptorClass = 16;

// Sources a flat or global access carries on from the buffer access: the
// memory states and the ordering tokens.
bool IsCarriedKind(uint32_t kind) { return (kind >= 19 && kind <= 26) || kind == 40; }

} // namespace

bool SCExpander::ExpandBufferToAddressForm(SCInst* inst, uint32_t opcode) {
    MachineSession& c = *compiler;
    auto* buffer = static_cast<SCInstMemBuf*>(inst);
    const auto resource = static_cast<uint32_t>(inst->GetResourceSrcIndex());
    auto scalar = [&](SCInst* made, int bytes) {
        made->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_SCALAR_TEMP)), bytes);
        InsertBefore(inst, made);
        return made;
    };
    auto field = [&](uint32_t dword, uint32_t width) {
        auto* f = static_cast<SCInstDescriptorInfo*>(NewInstOfOpcode(c, kDescriptorField));
        f->infoKind = kBufferDescriptorClass;
        f->infoArgA = dword;
        f->infoArgB = 0;
        f->infoArgC = width;
        f->CopySrcFrom(0, resource, inst, c);
        return scalar(f, 4);
    };
    SCInst* low = field(0, 32);
    SCInst* high = field(1, 16);
    SCInst* base = NewInstOfOpcode(c, kCombine);
    base->SetSrcOperand(0, low->GetDst(0));
    base->SetSrcOperand(1, high->GetDst(0));
    scalar(base, 8);

    SCInst* offset = nullptr;
    const SCOperand* scalarOffset = inst->GetSrcOperand(1);
    if (scalarOffset != nullptr && scalarOffset->IsImmediate()) {
        const uint64_t sum = uint64_t{buffer->offset} + static_cast<uint32_t>(scalarOffset->payload);
        if (sum != 0) {
            offset = NewInstOfOpcode(c, kScalarMove64);
            offset->SetSrcImmed64(0, sum);
            scalar(offset, 8);
        }
    } else {
        SCInst* widened = NewInstOfOpcode(c, kCombine);
        widened->CopySrcFrom(0, 1, inst, c);
        widened->SetSrcImmed(1, 0);
        offset = scalar(widened, 8);
        if (buffer->offset != 0) {
            SCInst* plus = NewInstOfOpcode(c, kScalarAdd64);
            plus->SetSrcImmed(0, buffer->offset);
            plus->SetSrcOperand(1, widened->GetDst(0));
            offset = scalar(plus, 8);
        }
    }
    if (offset != nullptr) {
        SCInst* sum = NewInstOfOpcode(c, kScalarAdd64);
        sum->SetSrcOperand(0, base->GetDst(0));
        sum->SetSrcOperand(1, offset->GetDst(0));
        base = scalar(sum, 8);
    }
    SCInst* address = NewInstOfOpcode(c, kVectorAdd64);
    address->CopySrcFrom(0, 0, inst, c);
    address->SetSrcOperand(1, base->GetDst(0));
    address->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_VECTOR_TEMP)), 8);
    InsertBefore(inst, address);

    auto* access = static_cast<SCInstFlatBase*>(NewInstOfOpcode(c, opcode));
    access->target = target;
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) access->SetDstOperand(d, inst->GetDst(d));
    access->memScope = buffer->memScope;
    access->memOrder = buffer->memOrder;
    access->glc = buffer->glc;
    access->slc = buffer->slc;
    if (!access->IsGlobal()) static_cast<SCInstFlat*>(access)->tfe = buffer->tfe;
    access->SetSrcOperand(0, address->GetDst(0));
    access->SetSrcImmed(1, 0);
    uint32_t next = 2;
    if (inst->IsStore() || inst->IsAtomic()) access->CopySrcFrom(next++, 2, inst, c);
    for (uint32_t j = 0; j < inst->SrcSlotCount(); ++j)
        if (inst->GetSrcOperand(j) != nullptr && IsCarriedKind(inst->GetSrcKind(j)))
            access->CopySrcFrom(next++, j, inst, c);
    InsertBefore(inst, access);
    SCCFG& cfg = *ir::CurrentCFG(c);
    if (cfg.ContainsInst(inst)) {
        cfg.FindOrAddInstById(access);
        cfg.RemoveInstById(inst);
    }
    TransferDebugEntries(inst, access);
    inst->block->Unlink(inst);
    return true;
}

} // namespace sc
