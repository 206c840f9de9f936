#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "RegisterTypeTable.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kOpInterpCustom = 734;
constexpr uint64_t kWriteZW = 0x77774444u;
constexpr uint64_t kReadZWZW = 0x03020302u;

// The instruction that defines source `operand`: its value link in the
// value form, else the register's only definition.
const IRInst* SourceDefinition(const IRInst* inst, int32_t operand) {
    const Operand* source = inst->GetOperand(operand);
    if (!source) return nullptr;
    if (source->def) return source->def;
    if (source->vreg && source->vreg->DefinitionCount() == 1) return source->vreg->FirstDef();
    return nullptr;
}

} // namespace

IRInst* Durnok::FindLiteralEntry(CFG* cfg, const uint64_t words[4], uint32_t count, uint32_t* selector) {
    if (*selector == 0x04040404u) return nullptr;
    return cfg->FindLiteral(words, count, selector);
}

IRInst* Durnok::GetConstantBufferInit(FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    if (constantBufferInit_) return constantBufferInit_;
    static const int32_t kTypeCB = RegisterTypeTable::Find("cb");
    const int32_t number = StageDescriptorValueB();
    IRInst* init = IRInst::Create(IrMemInit, compiler, false);
    init->SetOperandVReg(0, cfg->FindOrCreateVReg(kTypeCB, number, 0), compiler);
    init->SetOperandSwizzle(0, IRInst::kWriteAll);
    init->SetCountField(static_cast<uint32_t>(number));
    cfg->AppendInst(init, cfg->EntryBlock());
    constantBufferInit_ = init;
    return init;
}

void Durnok::AdjustPairWriteSwizzle(IRInst* inst) {
    const int32_t k = inst->Opcode() == kOpInterpCustom ? 1 : 2;
    const IRInst* def = SourceDefinition(inst, k);
    if (!def || !def->Info() || !def->Info()->Flag(2, 4) || !def->HasDestination()) return;
    if (def->GetOperand(0)->component == kWriteZW) inst->SetOperandSwizzle(k, kReadZWZW);
}

} // namespace sc
