// The front end's load of a physical register, which stands for what the
// stage's wave holds in that register when it starts. Every value read from
// the register (a standard index, the primitive index, the control-point
// id, the domain location) reads the one load, so each register is laid out
// once per stage, whichever value asked for it first:
//
//   geometry  P0 = v0-v3, P1 = v4-v6 (the vertex offsets, the primitive id
//             in v2); on the newest family P1 = v4 alone
//   hull      P0 = (-, the patch, the output control point, -), the fields
//             of the stage's second vector input
//   domain    the location's register = u, v where its swizzle reads them;
//             P0.z = the relative patch
//
// and, in the vertex, hull and domain stages, the primitive id where the
// primitive index reads it (vertex P0.z; hull P0.x; domain P0.w, or P2.x
// as the export stage of the newest family). A component the wave holds
// nothing in ("-") takes the default value's.
#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/ComputeIdTypes.h"
#include "frontend/FrontEndSession.h"
#include "frontend/HwLimits.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/ComputeIds.h"
#include "ilexpand/DomainLocation.h"
#include "ilexpand/MachineOpcodeMap.h"
#include "ilexpand/PixelInputInterpolation.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstInternal.h"
#include "ir/SCOperand.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kDefinitionSystem = 38;
// The primitive id among the wave's system values, and its key among the
// entry definitions (above every register table type).
constexpr uint32_t kSystemPrimitiveId = 0;
constexpr uint32_t kKeyPrimitiveId = 0x3001;
// The system values every vertex wave receives: the vertex id, the value
// beside it and the instance id.
constexpr uint32_t kVertexWaveValues[] = {3, 4, 6};
// Where the relative patch is read.
constexpr uint32_t kRelativePatchComponent = 2;
// The write mask of component c alone.
constexpr uint32_t WriteOnly(uint32_t c) { return 0x44444444u | (0x33u << (8 * c)); }

} // namespace

void IRTranslator::EmitPhysicalLoad(IRInst* inst) {
    const VRegInfo* reg = inst->GetOperand(0)->vreg;
    // Any other register's load stands for its entry value, which has no
    // translation of its own.
    if (!reg || reg->RegType() != kTypePhysical) return;
    const int32_t number = reg->RegNum();
    VRegInfo* value = nullptr;
    switch (Machine()->CurrentStage()) {
    case kStageCompute: return EmitComputeIdLoad(inst);
    case kStageVertex: value = VertexWaveRegister(number); break;
    case kStageGeometry: value = GeometryWaveRegister(number); break;
    case kStageHull: value = HullWaveRegister(number); break;
    case kStageDomain: value = DomainWaveRegister(number); break;
    default: Machine()->Refuse("a register the wave starts with");
    }
    RecordValue(inst, value);
    MarkHandled();
}

// The system value of `key` among the wave's input definitions; null
// before it is made.
SCInst* IRTranslator::FindSystemInput(uint32_t key) const {
    for (uint32_t i = 0; i < inputDefinitions_->Size(); ++i) {
        auto* def = static_cast<SCInstInternalOp0*>(inputDefinitions_->At(i));
        if (def->op0ArgA == kDefinitionSystem && def->op0ArgB == key) return def;
    }
    return nullptr;
}

// The component of wave register `number` the primitive index reads, or
// -1 where it reads another.
int32_t IRTranslator::PrimitiveIdComponent(int32_t number) const {
    int32_t reg = -1;
    uint32_t component = 0;
    if (!Compiler()->GetFrontEndCFG()->PrimitiveIndexPlace(&reg, &component) || reg != number) return -1;
    return static_cast<int32_t>(component);
}

// The primitive id's dword, in the input the target places it in.
SCInst* IRTranslator::PrimitiveIdInput() {
    if (SCInst* found = FindSystemInput(kKeyPrimitiveId)) return found;
    const SCTargetInfo* target = Machine()->TargetInfo();
    const int32_t reg =
        target ? target->SystemValueInputSlot(kSystemPrimitiveId, target->CurrentEntryStage()).input : -1;
    if (reg < 0) Machine()->Refuse("a primitive index the wave does not hold");
    const InputDefinitionPlace place{Machine(), Machine()->MachineCFG()->FirstBlock(), inputDefinitions_,
                                     &primitiveMask_};
    return NewInputDefinition(place, kDefinitionSystem, kKeyPrimitiveId, OPERAND_VECTOR_REG, reg, 4);
}

// The wave's input dwords in the components `sources` names (null for
// none), at `bytes` of each, combined at entry; the others the default
// value's.
VRegInfo* IRTranslator::CombineWaveDwords(SCInst* const sources[4], const int32_t bytes[4]) {
    if (!inputDefinitions_) Machine()->Refuse("a register the wave starts with");
    SCInst* combine = NewMachineInst(kOpcodeCombine);
    const CFG* cfg = Compiler()->GetFrontEndCFG();
    for (uint32_t c = 0; c < 4; ++c) {
        uint32_t bits = 0;
        if (sources[c])
            combine->SetSrcOperandSub(c, sources[c]->GetDst(0), bytes[c], 4, *Machine(), 0);
        else
            combine->SetSrcImmed(c, cfg->DefaultComponent(c, &bits) ? bits : 0);
    }
    VRegInfo* value = NewMachineTemp();
    combine->SetDstValue(0, value);
    PlaceInEntry(combine);
    return value;
}

// A vertex stage reads no other register of its wave here. Where the
// target puts the primitive id in the register of a value every vertex
// wave receives (the newest family's local stage: its vertex id), the
// register holds that value, and the index has nothing to read.
VRegInfo* IRTranslator::VertexWaveRegister(int32_t number) {
    const int32_t primitive = PrimitiveIdComponent(number);
    if (!inputDefinitions_ || primitive < 0) Machine()->Refuse("a register the wave starts with");
    const SCTargetInfo* target = Machine()->TargetInfo();
    const int32_t reg =
        target ? target->SystemValueInputSlot(kSystemPrimitiveId, target->CurrentEntryStage()).input : -1;
    for (const uint32_t kind : kVertexWaveValues)
        if (reg >= 0 && target->SystemValueInputSlot(kind, target->CurrentEntryStage()).input == reg)
            Machine()->Fail(CompileSession::kErrorUnsupportedConstruct, static_cast<int32_t>(kind));
    SCInst* sources[4] = {};
    const int32_t bytes[4] = {};
    sources[primitive] = PrimitiveIdInput();
    return CombineWaveDwords(sources, bytes);
}

// All of the wave's vertex offsets are defined whether or not the program
// reads them; a register holds four of them.
VRegInfo* IRTranslator::GeometryWaveRegister(int32_t number) {
    SCInst* offsets = inputDefinitions_ ? VertexOffsetsDefinition() : nullptr;
    const int32_t offsetBytes = offsets ? offsets->GetDst(0)->size : 0;
    SCInst* sources[4] = {};
    int32_t bytes[4] = {};
    for (uint32_t c = 0; c < 4; ++c) {
        bytes[c] = 16 * number + 4 * static_cast<int32_t>(c);
        if (bytes[c] < offsetBytes) sources[c] = offsets;
    }
    return CombineWaveDwords(sources, bytes);
}

// The patch and the point are extracted from the stage's second vector
// input, as the direct path extracts them, and moved into y and z.
VRegInfo* IRTranslator::HullWaveRegister(int32_t number) {
    if (!inputDefinitions_) Machine()->Refuse("a register the wave starts with");
    VRegInfo* value = NewMachineTemp();
    const auto move = [&](const AluSource& source, uint32_t mask) {
        EmitAlu(static_cast<uint32_t>(MachineOpcodeOf(IrMovFloat)), IrMovFloat, value, mask, &source, 1, false);
    };
    // The components of none, one move per default value they take.
    const CFG* cfg = Compiler()->GetFrontEndCFG();
    const int32_t primitive = PrimitiveIdComponent(number);
    uint32_t done = (number == 0 ? 0x6u : 0) | (primitive >= 0 ? 1u << primitive : 0);
    for (uint32_t c = 0; c < 4; ++c) {
        uint32_t bits = 0;
        if ((done >> c) & 1u || !cfg->DefaultComponent(c, &bits)) continue;
        uint32_t mask = 0x44444444u;
        for (uint32_t d = c; d < 4; ++d) {
            uint32_t other = 0;
            if ((done >> d) & 1u || !cfg->DefaultComponent(d, &other) || other != bits) continue;
            mask |= WriteOnly(d);
            done |= 1u << d;
        }
        AluSource fill;
        fill.immediate = true;
        fill.bits = bits;
        move(fill, mask);
    }
    if (primitive >= 0) {
        AluSource id;
        id.value = NewMachineTemp();
        Machine()->MachineCFG()->FirstBlock()->Append(NewInputCombine(Machine(), PrimitiveIdInput(), 0x1, id.value));
        id.swizzle = 0;
        move(id, WriteOnly(static_cast<uint32_t>(primitive)));
    }
    if (number != 0) return value;
    // The patch's field lands in y, the point's in z.
    AluSource patch;
    patch.value = HullInputField(false);
    patch.swizzle = 0x01010101u;
    move(patch, WriteOnly(1));
    AluSource point;
    point.value = HullInputField(true);
    point.swizzle = 0;
    move(point, WriteOnly(2));
    return value;
}

// u and v where the hardware's location swizzle finds them (x and y, or y
// and z in a domain stage run as the export stage); the relative patch
// where the expansion reads it.
VRegInfo* IRTranslator::DomainWaveRegister(int32_t number) {
    if (!inputDefinitions_) Machine()->Refuse("a register the wave starts with");
    const InputDefinitionPlace place{Machine(), Machine()->MachineCFG()->FirstBlock(), inputDefinitions_,
                                     &primitiveMask_};
    uint32_t swizzle = 0;
    const int32_t location = Compiler()->HardwareObject()->DomainLocationSwizzle(&swizzle);
    const uint32_t u = (swizzle & 0xFFu) < 3 ? swizzle & 0xFFu : 0;
    SCInst* sources[4] = {};
    int32_t bytes[4] = {};
    if (number == location) {
        SCInst* uv = DomainCoordinatesInput(place);
        sources[u] = sources[u + 1] = uv;
        bytes[u + 1] = 4;
    }
    if (number == 0 && !sources[kRelativePatchComponent]) sources[kRelativePatchComponent] = RelativePatchInput(place);
    const int32_t primitive = PrimitiveIdComponent(number);
    if (primitive >= 0 && !sources[primitive]) sources[primitive] = PrimitiveIdInput();
    return CombineWaveDwords(sources, bytes);
}

} // namespace sc
