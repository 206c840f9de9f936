/*
 * Defines the input registers that carry the domain coordinates and the relative patch, and
 * expands the coordinates into a four-component location. The target decides which vector
 * registers hold the inputs, with fixed defaults when there is no target. WriteDomainLocation
 * builds on DomainCoordinatesInput and appends its arithmetic to the entry block, deriving z as 1
 * - x - y.
 */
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
// The system values whose input registers the target places.
constexpr uint32_t kSystemDomain = 16;
constexpr uint32_t kSystemRelativePatch = 1;
// The key of the relative patch among the entry definitions, above every
// register table type, and its register where no target answers.
constexpr uint32_t kKeyRelativePatch = 0x3000;
constexpr int32_t kRelativePatchRegister = 2;
constexpr uint32_t kFloatOne = 0x3F800000u;
constexpr int32_t kWriteZ = 0x44774444; // "DDwD"
constexpr uint32_t Broadcast(uint32_t component) { return component * 0x01010101u; }

// The new instruction has only its destination set; the caller fills the sources, narrows the
// write mask if it wants a single component, and appends it.
SCInst* NewWriting(const InputDefinitionPlace& place, uint32_t opcode, VRegInfo* value) {
    SCInst* inst = SCInst::Create(*place.compiler, opcode);
    if (!inst) place.compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(opcode));
    inst->SetDstValue(0, value);
    return inst;
}

} // namespace

SCInst* DomainCoordinatesInput(const InputDefinitionPlace& place) {
    const SCTargetInfo* target = place.compiler->TargetInfo();
    // A negative slot is clamped to register 0, so this input is always defined, with 8 bytes for
    // its two coordinates.
    const int32_t first =
        target ? std::max(0, target->SystemValueInputSlot(kSystemDomain, target->CurrentEntryStage()).input) : 0;
    return NewInputDefinition(place, kDefinitionSystem, kTypeDomain, OPERAND_VECTOR_REG, first, 8);
}

SCInst* RelativePatchInput(const InputDefinitionPlace& place) {
    const SCTargetInfo* target = place.compiler->TargetInfo();
    const int32_t reg = target ? target->SystemValueInputSlot(kSystemRelativePatch, target->CurrentEntryStage()).input
                               : kRelativePatchRegister;
    // Here a negative slot means the stage has no such register, and the caller has to handle the
    // null result.
    if (reg < 0) return nullptr;
    return NewInputDefinition(place, kDefinitionSystem, kKeyRelativePatch, OPERAND_VECTOR_REG, reg, 4);
}

// The value is built in place in three steps, and z serves as the scratch for the sum. With x =
// 0.25 and y = 0.5, z goes from 0 to 0.75 and then to 0.25, while w stays 0.
void WriteDomainLocation(const InputDefinitionPlace& place, VRegInfo* value) {
    SCInst* uv = DomainCoordinatesInput(place);
    SCInst* combine = NewWriting(place, kOpcodeCombine, value);
    for (uint32_t c = 0; c < 4; ++c) {
        if (c < 2)
            combine->SetSrcOperandSub(c, uv->GetDst(0), static_cast<int32_t>(4 * c), 4, *place.compiler, 0);
        else
            combine->SetSrcImmed(c, 0);
    }
    // The combine has to come first, because the sum reads x and y back from the value it writes.
    place.entry->Append(combine);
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
    // This reads the sum out of z and overwrites it, so it must follow the addition.
    rest->SetSrcSwizzle(1, Broadcast(2));
    place.entry->Append(rest);
}

} // namespace sc
