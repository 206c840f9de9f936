#include "DomainLocation.h"

#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCInst.h"
#include "ir/SCOperand.h"
#include "ir/SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeAddFloat = 540;
constexpr uint32_t kOpcodeSubFloat = 962;
constexpr uint32_t kDefinitionSystem = 38;
constexpr uint32_t kTypeDomain = 100;
// The system value whose input register the target places.
constexpr uint32_t kSystemDomain = 16;
constexpr uint32_t kFloatOne = 0x3F800000u;
constexpr int32_t kWriteZ = 0x44774444; // "DDwD"
constexpr uint32_t Broadcast(uint32_t component) { return component * 0x01010101u; }

SCInst* NewWriting(const InputDefinitionPlace& place, uint32_t opcode, VRegInfo* value) {
    SCInst* inst = SCInst::Create(*place.compiler, opcode);
    if (!inst) place.compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    inst->SetDstValue(0, value);
    return inst;
}

} // namespace

void WriteDomainCoordinates(const InputDefinitionPlace& place, VRegInfo* value, uint32_t uComponent) {
    const SCTargetInfo* target = place.compiler->TargetInfo();
    const int32_t first =
        target ? std::max(0, target->SystemValueInputSlot(kSystemDomain, target->CurrentEntryStage()).input) : 0;
    SCInst* uv = NewInputDefinition(place, kDefinitionSystem, kTypeDomain, OPERAND_VECTOR_REG, first, 8);
    SCInst* combine = NewWriting(place, kOpcodeCombine, value);
    for (uint32_t c = 0; c < 4; ++c) {
        if (c == uComponent || c == uComponent + 1)
            combine->SetSrcOperandSub(c, uv->GetDst(0), static_cast<int32_t>(4 * (c - uComponent)), 4, *place.compiler,
                                      0);
        else
            combine->SetSrcImmed(c, 0);
    }
    place.entry->Append(combine);
}

void WriteDomainLocation(const InputDefinitionPlace& place, VRegInfo* value) {
    WriteDomainCoordinates(place, value, 0);
    SCInst* sum = NewWriting(place, kOpcodeAddFloat, value);
    *sum->GetDstRegNumRef(0) = kWriteZ;
    sum->SetSrcValue(0, value);
    sum->SetSrcSwizzle(0, Broadcast(0));
    sum->SetSrcValue(1, value);
    sum->SetSrcSwizzle(1, Broadcast(1));
    place.entry->Append(sum);
    SCInst* rest = NewWriting(place, kOpcodeSubFloat, value);
    *rest->GetDstRegNumRef(0) = kWriteZ;
    rest->SetSrcImmed(0, kFloatOne);
    rest->SetSrcValue(1, value);
    rest->SetSrcSwizzle(1, Broadcast(2));
    place.entry->Append(rest);
}

} // namespace sc
