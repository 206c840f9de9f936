// A floating-point minimum or maximum passes a denormal operand through
// unflushed on the generations whose min/max do not apply the float mode
// themselves; where its result reaches a reader that would take it as it
// is, a multiplication by 1.0 behind it flushes it under the float mode:
//
//   before:  v2 = v_max_f32 v0, v1 ; export v2
//   after:   t = v_max_f32 v0, v1 ; v2 = v_mul_f32 t, 1.0 ; export v2
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

#include <algorithm>
#include <iterator>

namespace sc {

namespace {

constexpr uint32_t kMinMaxOpcodes[] = {777, 778, 783, 784, 785, 794, 795, 800, 801, 806, 807, 808};
constexpr uint32_t kExemptReaders[] = {613, 617, 618, 619, 620, 686, 687, 732, 734, 735, 757,
                                       758, 766, 915, 918, 920, 921, 928, 931, 933, 948};
constexpr uint32_t kDenormFlushInputs = 1;
constexpr uint32_t kOpMultiply16 = 831, kOpMultiply32 = 832, kOpMultiply64 = 833;

template <size_t N> bool Contains(const uint32_t (&list)[N], uint32_t opcode) {
    return std::find(std::begin(list), std::end(list), opcode) != std::end(list);
}

// A reader's denormal code that flushes what it reads: none given, or a
// source component of 1.
bool ReadsFlushed(const SCInst& reader) {
    const SCInstVectorAlu* alu = reader.AsVectorAlu();
    const uint32_t mode = alu != nullptr ? alu->denormMode : 0;
    return mode == 0 || mode == 1 || mode == 3 || mode == 8;
}

template <typename Test> bool AnyReader(SCCFG& cfg, const SCOperand* value, Test test) {
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
                if (inst->GetSrcOperand(s) == value && test(*inst)) return true;
    return false;
}

bool IsMinMaxDenormExemptOpcode(const SCInst& inst) { return Contains(kExemptReaders, inst.opcode); }

} // namespace

bool SCCFG::MinMaxNeedsDenormFix(const SCInst& inst) {
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    if (!Contains(kMinMaxOpcodes, inst.opcode) || alu == nullptr || alu->denormMode != kDenormFlushInputs ||
        inst.GetDstCount() == 0 || inst.GetDst(0) == nullptr)
        return false;
    const SCTargetInfo& target = ir::Target(*compiler);
    if (target.TestOpcodeClassFlagExt(inst.opcode)) return false;
    return AnyReader(*this, inst.GetDst(0), [&](const SCInst& reader) {
        if (IsMinMaxDenormExemptOpcode(reader)) return false;
        return !(target.TestOpcodeClassFlag(reader.opcode) && ReadsFlushed(reader));
    });
}

bool SCCFG::FixMinMaxDenormals() {
    MachineSession& c = *compiler;
    bool changed = false;
    for (SCBlock* b = FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (!MinMaxNeedsDenormFix(*inst)) continue;
            SCOperand* result = inst->GetDst(0);
            const int size = result->size;
            SCInst* fix = SCInst::Create(c, size == 8 ? kOpMultiply64 : (size == 4 ? kOpMultiply32 : kOpMultiply16));
            fix->SetDstOperand(0, result);
            inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_VECTOR_TEMP)), size);
            fix->SetSrcOperand(0, inst->GetDst(0));
            if (size == 8)
                fix->SetSrcImmed64(1, 0x3FF0000000000000ull);
            else if (size == 4)
                fix->SetSrcImmed(1, 0x3F800000u);
            else
                fix->SetSrcImmed16(1, 0x3C00);
            fix->sourceLocation[0] = inst->sourceLocation[0];
            fix->sourceLocation[1] = inst->sourceLocation[1];
            SCBlock::InsertAfter(b, inst, fix);
            inst = fix;
            changed = true;
        }
    return changed;
}

} // namespace sc
