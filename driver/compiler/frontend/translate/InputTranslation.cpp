#include "IRTranslator.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/FrontEndSession.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/VertexAttributeFetch.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"

namespace sc {

namespace {

constexpr uint32_t kMachineFetchInput = 297;
constexpr uint32_t kMachineCombine = 307;
// The register type of a vertex shader's fetched attributes.
constexpr int32_t kTypeVertexInput = 29;
constexpr int32_t kValueType = 0;

bool IsAttributeLoad(IRInst* inst) {
    const Operand* dst = inst->HasDestination() ? inst->GetOperand(0) : nullptr;
    return inst->IsLinked() && inst->Opcode() == IrLoad && dst && dst->vreg && dst->vreg->RegType() == kTypeVertexInput;
}

} // namespace

// A vertex shader's attributes are fetched at the start of the program,
// each into one value its readers read, as the direct path fetches them
// where the program declares them: every declared attribute in declaration
// order, read or not, so each takes the registers it has on the direct
// path. The first load translated fetches them all; a load of a register
// not declared as an attribute (an id) is not built.
void IRTranslator::EmitVertexInput(IRInst* inst) {
    if (Machine()->CurrentStage() != kStageVertex || !IsAttributeLoad(inst)) Unsupported(inst->Opcode());
    CFG* graph = Compiler()->GetFrontEndCFG();
    const StageDeclarations& decl = graph->Declarations();
    const int32_t number = inst->GetOperand(0)->vreg->RegNum();
    bool declared = false;
    for (uint32_t i = 0; i < decl.vertexAttributeCount; ++i) declared = declared || decl.vertexAttributes[i] == number;
    if (!declared) Unsupported(inst->Opcode());
    if (!MachineValueOf(inst)) FetchVertexAttributes(inst->GetBlock());
    if (!MachineValueOf(inst)) Unsupported(inst->Opcode());
    MarkHandled();
}

void IRTranslator::FetchVertexAttributes(Block* block) {
    CFG* graph = Compiler()->GetFrontEndCFG();
    const StageDeclarations& decl = graph->Declarations();
    SCCFG* cfg = Machine()->MachineCFG();
    IRInst* last = block ? block->LastInstruction() : nullptr;
    for (uint32_t index = 0; index < decl.vertexAttributeCount; ++index) {
        const int32_t number = decl.vertexAttributes[index];
        SCInst* gather = SCInst::Create(*Machine(), kMachineCombine);
        SCInst* fetch = SCInst::Create(*Machine(), kMachineFetchInput);
        if (!gather || !fetch)
            Compiler()->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(kMachineFetchInput));
        FetchVertexAttribute(Machine(), fetch, gather, index, number);
        VRegInfo* value = graph->NewFreshVReg(kValueType, Compiler()->NextDescendingId());
        gather->SetDstValue(0, value);
        cfg->FirstBlock()->Append(fetch);
        cfg->FindOrAddInstById(fetch);
        cfg->FirstBlock()->Append(gather);
        // The loads of the register read this value.
        for (IRInst* load = block ? block->FirstInstruction() : nullptr; load;
             load = load == last ? nullptr : static_cast<IRInst*>(load->next))
            if (IsAttributeLoad(load) && load->GetOperand(0)->vreg->RegNum() == number) RecordValue(load, value);
    }
}

} // namespace sc
