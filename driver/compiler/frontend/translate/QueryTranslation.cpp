// Resource queries and buffer texels on the front-end path, as the direct
// path builds them (ilexpand/ImageInstructions, ilexpand/DescriptorFields):
//
//   s = getresource l           the size query at the level's x (an
//                               immediate level moved into a register
//                               first), a component the dimension has no
//                               size in written 0
//   n = getsampleinfo           the sample count from the image
//                               descriptor's fields
//   e = getbufferinfo           the buffer descriptor's field
//   t = ldbuffer i, d           the format load of the element i.x indexes
//
// Each reads its resource's descriptor in the size the direct path reads it:
// an image's eight dwords, a buffer's four.
#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/ComponentMasks.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "ilexpand/DescriptorFields.h"
#include "ilexpand/ImageInstructions.h"
#include "ilexpand/SamplingDescriptors.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstImage.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeLoadBuffer = 235;
constexpr int32_t kOpcodeGetResourceRange = 246;
constexpr int32_t kOpcodeLoadBufferRange = 236;
constexpr int32_t kOpcodeGetBufferInfo = 282;
constexpr uint32_t kBufferDescriptorBytes = 16;
constexpr uint32_t kDim2DMsaa = 5, kDim2DMsaaArray = 10, kDimBuffer = 7;
// The sample count's field: dword 3, bits 16-19.
constexpr uint32_t kSampleCountField = (3u << 4) | (16u << 8) | (4u << 16);
// A buffer's element count: dword 2, all 32 bits.
constexpr uint32_t kElementCountField = (2u << 4) | (32u << 16);
constexpr uint32_t kWriteX = 0x44444477u; // "wDDD"
constexpr uint32_t kMove = 824;

} // namespace

uint32_t IRTranslator::QueriedResource(IRInst* inst, uint32_t* dimension) const {
    const int32_t opcode = inst->Opcode();
    const int32_t number = inst->CountField();
    const StageDeclarations& decl = Compiler()->GetFrontEndCFG()->Declarations();
    if (number < 0 || static_cast<uint32_t>(number) >= StageDeclarations::kResourceLimit ||
        !decl.resourceDeclared[number])
        Unsupported(opcode);
    *dimension = decl.resources[number].dimension;
    return static_cast<uint32_t>(number);
}

void IRTranslator::EmitResourceSize(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    // A range's: the entry its resource index, after the level, picks.
    const bool range = opcode == kOpcodeGetResourceRange;
    uint32_t dimension = 0;
    const uint32_t resource = range ? RangeResource(inst, &dimension) : QueriedResource(inst, &dimension);
    if (!CurrentBlock() || !inst->HasDestination() || inst->OperandCount() != (range ? 2 : 1) ||
        dimension == kDimBuffer)
        Unsupported(opcode);
    if (inst->SrcHasNegate(1) || inst->SrcHasAbs(1)) Unsupported(opcode);
    const uint32_t select = ComponentByte(static_cast<uint64_t>(inst->GetOperand(1)->component), 0);
    IRInst* def = inst->GetOperandDef(1);
    VRegInfo* level = nullptr;
    uint32_t component = select;
    if (def && def->Opcode() == IrLoadConst) {
        // An immediate level goes into a register first: the address is a
        // vector register.
        AluSource immediate;
        immediate.immediate = true;
        immediate.bits = def->KindData(static_cast<int32_t>(4 + (select & 3u)));
        level = NewMachineTemp();
        EmitAlu(MoveOpcode(), IrMovFloat, level, kWriteX, &immediate, 1, false);
        component = 0;
    } else {
        level = SourceValue(inst, 1);
    }
    if (!level || component > 3) Unsupported(opcode);
    SCInst* address = NewLevelAddress(Machine(), level, component);
    CurrentBlock()->Append(address);
    SCOperand* descriptor =
        range ? RangeDescriptorRead(inst, 2, kDescriptorKindResource, resource, kResourceDescriptorBytes)
              : DescriptorRead(kDescriptorKindResource, resource, kResourceDescriptorBytes, opcode);
    VRegInfo* result = DefinitionValue(inst);
    SCInstImage* query = NewResourceSizeQuery(Machine(), address->GetDst(0), descriptor, dimension, result);
    CurrentBlock()->Append(query);
    Machine()->MachineCFG()->FindOrAddInstById(query);
    const int32_t sizeless = SizelessComponent(dimension);
    if (sizeless >= 0) {
        AluSource zero;
        zero.immediate = true;
        EmitAlu(MoveOpcode(), IrMovFloat, result, static_cast<uint32_t>(ComponentMasks::OneComponentMask(sizeless)),
                &zero, 1, false);
    }
    RecordValue(inst, result);
}

void IRTranslator::EmitSampleInfo(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    uint32_t dimension = 0;
    const uint32_t resource = QueriedResource(inst, &dimension);
    if (!CurrentBlock() || !inst->HasDestination() || inst->OperandCount() != 0 ||
        (dimension != kDim2DMsaa && dimension != kDim2DMsaaArray) || inst->DescriptorField() != kSampleCountField)
        Unsupported(opcode);
    SCOperand* descriptor = DescriptorRead(kDescriptorKindResource, resource, kResourceDescriptorBytes, opcode);
    VRegInfo* result = DefinitionValue(inst);
    DescriptorFields(Machine(), [this](SCInst* made) { PlaceFieldInst(made); }).SampleCount(descriptor, result);
    RecordValue(inst, result);
}

// The field the front end names, into x: the element count (dword 2) or,
// where the descriptor counts bytes, the stride the front end's own
// division reads.
void IRTranslator::EmitBufferInfo(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    uint32_t dimension = 0;
    const uint32_t resource = QueriedResource(inst, &dimension);
    if (!CurrentBlock() || !inst->HasDestination() || inst->OperandCount() != 0) Unsupported(opcode);
    const uint32_t field = inst->DescriptorField();
    SCOperand* descriptor = DescriptorRead(kDescriptorKindResource, resource, kBufferDescriptorBytes, opcode);
    DescriptorFields fields(Machine(), [this](SCInst* made) { PlaceFieldInst(made); });
    if (IRInst* select = field == kElementCountField ? ByteCountDivision(inst) : nullptr) {
        VRegInfo* count = DefinitionValue(select);
        fields.ElementCount(descriptor, true, count);
        RecordValue(select, count);
        FoldByteCountDivision(inst);
        return MarkHandled();
    }
    VRegInfo* result = DefinitionValue(inst);
    SCOperand* value = fields.ReadField(descriptor, DescriptorFields::kClassBuffer, (field >> 4) & 0xFu,
                                        (field >> 8) & 0xFFu, (field >> 16) & 0xFFu);
    fields.WriteResult(result, kMove, {DescriptorFields::Source{value}});
    RecordValue(inst, result);
}

void IRTranslator::PlaceFieldInst(SCInst* inst) {
    CurrentBlock()->Append(inst);
    // The back end keeps a registered instruction whatever reads it, as
    // the direct path registers every one but the arithmetic.
    if (!inst->IsAlu()) Machine()->MachineCFG()->FindOrAddInstById(inst);
}

void IRTranslator::EmitBufferLoad(IRInst* inst, Block*, FrontEndSession*) {
    const int32_t opcode = inst->Opcode();
    if (opcode == kOpcodeGetBufferInfo) return EmitBufferInfo(inst);
    if (opcode == IrFetchVertex) return EmitGeometryVertexFetch(inst);
    if (opcode == kOpcodeLoadBuffer || opcode == kOpcodeLoadBufferRange) return EmitBufferTexelLoad(inst);
    Unsupported(opcode);
}

} // namespace sc
