/*
 * Answers sample-count and element-count queries by emitting instructions that pull bit fields out
 * of a descriptor and compute on them. ReadField and Op each make one instruction, hand it to the
 * place callback at once and return its destination operand, which feeds the next step.
 * WriteResult ends a chain by writing the query's value. The order of the calls is therefore the
 * order of the emitted code, and an operand has to be produced before the call that reads it.
 */
#include "DescriptorFields.h"

#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInstInternal.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeDescriptorField = 71;
constexpr uint32_t kOpcodeShiftLeft = 741;
constexpr uint32_t kOpcodeCompareUnsigned = 607;
constexpr uint32_t kOpcodeSelect = 609;
constexpr uint32_t kOpcodeMove = 824;
constexpr uint32_t kOpcodeMulHigh = 836;
constexpr uint32_t kOpcodeShiftRight = 748;
constexpr uint32_t kOpcodeLowestBit = 695;
constexpr uint32_t kTwelfth = 0xAAAAAAABu;
constexpr uint32_t kConditionEqual = 1;
constexpr uint32_t kImageFormatWidth = 6;
constexpr uint64_t kWriteX = 0x44444477u; // "wDDD"

} // namespace

SCOperand* DescriptorFields::ReadField(SCOperand* descriptor, uint32_t descriptorClass, uint32_t dword,
                                       uint32_t firstBit, uint32_t bits) {
    // The cast yields null both when creation fails and when the opcode makes another instruction
    // class, so one test covers both.
    auto* field = dynamic_cast<SCInstDescriptorInfo*>(SCInst::Create(*compiler_, kOpcodeDescriptorField));
    if (!field) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeDescriptorField);
    field->infoKind = descriptorClass;
    field->infoArgA = dword;
    field->infoArgB = firstBit;
    field->infoArgC = bits;
    field->SetSrcOperand(0, descriptor);
    field->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_VECTOR_TEMP)), 4);
    place_(field);
    return field->GetDst(0);
}

SCInst* DescriptorFields::NewInst(uint32_t opcode, std::initializer_list<Source> sources) {
    SCInst* inst = SCInst::Create(*compiler_, opcode);
    // The list must fill the opcode's sources exactly; a shorter one would leave a source unset.
    if (!inst || static_cast<size_t>(inst->GetNumSrcs()) != sources.size())
        compiler_->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    uint32_t slot = 0;
    for (const Source& source : sources) {
        // A null operand is what marks an immediate, so Source{nullptr, 0} is the literal 0.
        if (source.operand)
            inst->SetSrcOperand(slot++, source.operand);
        else
            inst->SetSrcImmed(slot++, source.immediate);
    }
    return inst;
}

SCOperand* DescriptorFields::Op(uint32_t opcode, std::initializer_list<Source> sources) {
    SCInst* inst = NewInst(opcode, sources);
    // A compare produces a lane mask rather than a vector value, and its destination size comes
    // from the target, with a floor of 4 bytes.
    if (inst->IsCompare()) {
        static_cast<SCInstVectorOpc*>(inst)->compareCondition = kConditionEqual;
        const int laneMask = compiler_->TargetInfo()->GetRegKindSize(OPERAND_LANE_MASK_TEMP);
        inst->SetDst(0, OPERAND_LANE_MASK_TEMP,
                     static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_LANE_MASK_TEMP)),
                     laneMask < 4 ? 4 : laneMask);
    } else {
        inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler_, OPERAND_VECTOR_TEMP)),
                     4);
    }
    place_(inst);
    return inst->GetDst(0);
}

// Unlike Op, this writes into a value the caller already owns. The mask limits the write to x,
// leaving y, z and w as they were.
void DescriptorFields::WriteResult(VRegInfo* dst, uint32_t opcode, std::initializer_list<Source> sources) {
    SCInst* inst = NewInst(opcode, sources);
    inst->SetDstValue(0, dst);
    *inst->GetDstRegNumRef(0) = static_cast<int32_t>(kWriteX);
    place_(inst);
}

void DescriptorFields::SampleCount(SCOperand* imageDescriptor, VRegInfo* dst) {
    SCOperand* log2 = ReadField(imageDescriptor, kClassImage, 3, 16, 4);
    // The shifted value comes first and the amount second: a field of 3 gives 1 << 3 = 8 samples.
    SCOperand* count = Op(kOpcodeShiftLeft, {Source{nullptr, 1}, Source{log2}});
    SCOperand* format = ReadField(imageDescriptor, kClassImage, 1, 20, kImageFormatWidth);
    SCOperand* unbound = Op(kOpcodeCompareUnsigned, {Source{nullptr, 0}, Source{format}});
    // Select takes its second source where the compare holds, so a format field of 0 replaces the
    // shifted count with 0.
    WriteResult(dst, kOpcodeSelect, {Source{count}, Source{nullptr, 0}, Source{unbound}});
}

void DescriptorFields::ElementCount(SCOperand* bufferDescriptor, bool divideByStride, VRegInfo* dst) {
    SCOperand* elements = ReadField(bufferDescriptor, kClassBuffer, 2, 0, 32);
    if (!divideByStride) {
        WriteResult(dst, kOpcodeMove, {Source{elements}});
        return;
    }
    // The byte count divided by 12 (the high half of the product with
    // ceil(2^35 / 12), shifted by 3: exact for every 32-bit count) or
    // shifted by the stride's lowest set bit.
    SCOperand* stride = ReadField(bufferDescriptor, kClassBuffer, 1, 16, 14);
    // With 36 bytes, the high half of 36 x 0xAAAAAAAB is 24, and 24 >> 3 gives 3 elements.
    SCOperand* high = Op(kOpcodeMulHigh, {Source{elements}, Source{nullptr, kTwelfth}});
    SCOperand* twelfths = Op(kOpcodeShiftRight, {Source{high}, Source{nullptr, 3}});
    // For a power of two the lowest set bit is the log2: a stride of 16 gives 4, and 64 bytes >> 4
    // is 4 elements.
    SCOperand* lowBit = Op(kOpcodeLowestBit, {Source{stride}});
    SCOperand* shifted = Op(kOpcodeShiftRight, {Source{elements}, Source{lowBit}});
    SCOperand* twelve = Op(kOpcodeCompareUnsigned, {Source{nullptr, 12}, Source{stride}});
    // Both quotients are computed without a branch and the compare picks one. The shift alone
    // would be wrong for stride 12, whose lowest set bit is 2: 36 >> 2 gives 9, not 3.
    WriteResult(dst, kOpcodeSelect, {Source{shifted}, Source{twelfths}, Source{twelve}});
}

} // namespace sc
