#include "IRTranslator.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/FrontEndSession.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/PixelInputInterpolation.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"

namespace sc {

namespace {

constexpr int32_t kPixelValueType = 0;
// The front-face register, which the front end gives a program that reads
// the front face or the coverage mask without declaring them: the face in
// x, the coverage mask in z, each component the program reads marked in the
// register's load with its semantic.
constexpr int32_t kTypeFrontFace = 30;
constexpr uint32_t kComponentMarked = 3;
constexpr uint32_t kSemanticFace = 9;
constexpr uint32_t kSemanticCoverage = 5;

bool IsUndeclaredFaceRegister(const StageDeclarations& decl, const IRInst* load);

const PixelInputRecord* DeclaredPixelInput(const StageDeclarations& decl, const IRInst* load) {
    const Operand* dst = load->HasDestination() ? load->GetOperand(0) : nullptr;
    if (!dst || !dst->vreg) return nullptr;
    for (uint32_t i = 0; i < decl.pixelInputCount; ++i) {
        const PixelInputRecord& record = decl.pixelInputs[i];
        if (record.type == dst->vreg->RegType() && record.reg == dst->vreg->RegNum()) return &record;
    }
    return nullptr;
}

bool IsUndeclaredFaceRegister(const StageDeclarations& decl, const IRInst* load) {
    const Operand* dst = load->HasDestination() ? load->GetOperand(0) : nullptr;
    return dst && dst->vreg && dst->vreg->RegType() == kTypeFrontFace && !DeclaredPixelInput(decl, load);
}

} // namespace

// The direct path makes every declared input's definitions where the
// program declares it, read or not. A bit field of the ancillary value
// among the declarations is not built yet: its definition would be missing
// from the program even where nothing reads it, so the compile ends naming
// the input load.
void IRTranslator::DeclarePixelInputs() {
    Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaTranslation);
    inputDefinitions_ = arena->New<ArenaVector<SCInst*>>(arena);
    primitiveMask_ = nullptr;
    if (Machine()->CurrentStage() != kStagePixel) return;
    const StageDeclarations& decl = Compiler()->GetFrontEndCFG()->Declarations();
    const InputDefinitionPlace place{Machine(), Machine()->MachineCFG()->FirstBlock(), inputDefinitions_,
                                     &primitiveMask_};
    for (uint32_t i = 0; i < decl.pixelInputCount; ++i) {
        const PixelInputRecord& record = decl.pixelInputs[i];
        if (record.systemValue) {
            DeclarePixelSystemInput(place, record.kind, record.components, record.record, record.flagBits);
            continue;
        }
        if (!record.attribute) Unsupported(IrLoadInterp);
        DeclareInterpolatedAttribute(place, record.slot, record.number, record.usage, record.tableNumber, record.record,
                                     record.custom);
    }
}

void IRTranslator::EmitPixelInput(IRInst* inst) {
    if (Machine()->CurrentStage() != kStagePixel) Unsupported(inst->Opcode());
    // A system value is read where each reader reads it.
    const PixelInputRecord* declared = DeclaredPixelInput(Compiler()->GetFrontEndCFG()->Declarations(), inst);
    if (declared && declared->systemValue) return MarkHandled();
    if (!MachineValueOf(inst)) InterpolateInReadOrder();
    // An undeclared system value nothing reads has nothing to make.
    const bool undeclared = IsUndeclaredFaceRegister(Compiler()->GetFrontEndCFG()->Declarations(), inst);
    if (!MachineValueOf(inst) && !undeclared) Unsupported(inst->Opcode());
    MarkHandled();
}

// The direct path interpolates an input where the program first reads it,
// into the entry block: the same order here is the order of the first
// reads in the blocks' translation order. The front face and the coverage
// mask read without a declaration are copied there in the same order, once
// for the program, as the direct path copies them.
// Each component of the front-face register the program reads, from the
// definition the direct path gives its meaning; a component of another
// meaning (the primitive's type) is not built.
VRegInfo* IRTranslator::ReadFaceRegister(IRInst* load) {
    const InputDefinitionPlace place{Machine(), Machine()->MachineCFG()->FirstBlock(), inputDefinitions_,
                                     &primitiveMask_};
    VRegInfo* value = Compiler()->GetFrontEndCFG()->NewFreshVReg(kPixelValueType, Compiler()->NextDescendingId());
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t word = load->KindData(static_cast<int32_t>(c));
        if ((word >> 24) != kComponentMarked) continue;
        const uint32_t semantic = (word >> 16) & 0xFFu;
        if (semantic != kSemanticFace && semantic != kSemanticCoverage) Unsupported(load->Opcode());
        ReadUndeclaredPixelSystemValue(place, semantic == kSemanticFace, value, c);
    }
    return value;
}

void IRTranslator::InterpolateInReadOrder() {
    CFG* graph = Compiler()->GetFrontEndCFG();
    const StageDeclarations& decl = graph->Declarations();
    const InputDefinitionPlace place{Machine(), Machine()->MachineCFG()->FirstBlock(), inputDefinitions_,
                                     &primitiveMask_};
    for (Block* block = graph->FirstBlock(); block; block = graph->NextBlock(block)) {
        IRInst* last = block->LastInstruction();
        for (IRInst* inst = block->FirstInstruction(); inst;
             inst = inst == last ? nullptr : static_cast<IRInst*>(inst->next)) {
            if (!inst->IsLinked()) continue;
            for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
                IRInst* def = inst->GetOperandDef(i);
                if (!def || !def->IsLinked() || def->Opcode() != IrLoadInterp || MachineValueOf(def)) continue;
                const PixelInputRecord* record = DeclaredPixelInput(decl, def);
                if (IsUndeclaredFaceRegister(decl, def)) {
                    RecordValue(def, ReadFaceRegister(def));
                    continue;
                }
                if (!record || !record->attribute) continue;
                VRegInfo* value = graph->NewFreshVReg(kPixelValueType, Compiler()->NextDescendingId());
                if (!InterpolateAttribute(place, record->slot, record->record, value)) Unsupported(IrLoadInterp);
                RecordValue(def, value);
            }
        }
    }
}

VRegInfo* IRTranslator::ReadPixelSystemInput(IRInst* def) {
    if (!def || !def->IsLinked() || def->Opcode() != IrLoadInterp || Machine()->CurrentStage() != kStagePixel ||
        !inputDefinitions_ || !CurrentBlock())
        return nullptr;
    CFG* graph = Compiler()->GetFrontEndCFG();
    const PixelInputRecord* record = DeclaredPixelInput(graph->Declarations(), def);
    if (!record || !record->systemValue) return nullptr;
    const InputDefinitionPlace place{Machine(), Machine()->MachineCFG()->FirstBlock(), inputDefinitions_,
                                     &primitiveMask_};
    SCInst* definition = BarycentricInput(place, SystemInputCode(record->kind), 0);
    VRegInfo* value = graph->NewFreshVReg(kPixelValueType, Compiler()->NextDescendingId());
    ReadSystemInput(Machine(), definition, value, CurrentBlock());
    return value;
}

} // namespace sc
