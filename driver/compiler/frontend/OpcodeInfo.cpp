#include "OpcodeInfo.h"

#include "CFG.h"
#include "IRInst.h"
#include "core/Arena.h"
#include "core/Compiler.h"

#include <cstring>

OpcodeInfo::OpcodeInfo(const OpcodeRow& row, Compiler* compiler)
    : row_(&row),
      opcode_(row.opcode),
      operandClass_(row.operandClass),
      propertyWord_(row.propertyWord),
      compiler_(compiler),
      extra_(row.extra)
{
    std::memcpy(flags_, row.flags, sizeof(flags_));
}

OpcodeInfo* OpcodeInfo::Make(uint32_t opcode, Compiler* compiler)
{
    const OpcodeRow* row = OpcodeTable::Find(opcode);
    if (!row)
        return nullptr;
    return compiler->EnsureArena(CompilerBase::kArenaFrontEnd)->New<OpcodeInfo>(*row, compiler);
}

void OpcodeInfo::InitInst(IRInst* inst, Compiler* compiler) const
{
    using Init = OpcodeRow::Init;
    constexpr uint32_t kValueProducing = (1u << 15) | (1u << 16);
    switch (row_->init) {
    case Init::kDefault:
        return;
    case Init::kPlain:
        break;
    case Init::kLoadConst:
        inst->SetFlags(kValueProducing);
        inst->KindData(1) = 0xFFFFFFFFu;
        inst->SetOperandRegister(0, 0, 2, compiler);
        break;
    case Init::kLoad:
        inst->SetFlags(kValueProducing);
        inst->KindData(3) = 0;
        inst->SetOperandRegister(0, 0, 29, compiler);
        if (compiler->TestOption(154))
            inst->SetFlags(IRInst::kFlagOrdered | IRInst::kFlagMarked);
        break;
    case Init::kLoadInterp:
        inst->SetFlags(kValueProducing);
        inst->KindData(7) = 0;
        inst->KindData(4) = 52;
        inst->KindData(5) = 0;
        for (int word = 0; word < 4; ++word)
            inst->KindData(word) = 0x60000;
        break;
    case Init::kPhi:
        inst->SetFlags(kValueProducing);
        inst->KindData(8) &= ~0xFFu;
        if (CFG* cfg = compiler->GetFrontEndCFG())
            cfg->CountPhi();
        break;
    default:
        // Texture, buffer, gradient, quad, scratch and export instructions
        // need the fetch-control records and interface initialisers of
        // stages that do not exist yet.
        compiler->Fail(CompilerBase::kErrorNotSupported, opcode_);
    }
    if (row_->destination > 0)
        inst->SetFlags2(IRInst::kFlag2Destination);
    inst->SetOperandCount(row_->initSources);
    if (row_->marks) {
        inst->SetFlags(IRInst::kFlagMarked);
        if (CFG* cfg = compiler->GetFrontEndCFG())
            cfg->MarkInst(inst);
    }
}

int32_t OpcodeInfo::GetOperandCount(const IRInst* inst) const
{
    using Sources = OpcodeRow::Sources;
    switch (row_->sources) {
    case Sources::kDefault: return -1;
    case Sources::kFixed: return row_->sourceCount;
    case Sources::kExtra: return extra_;
    default: return inst->OperandCount();
    }
}
