#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/FrontEndSession.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/ConstantBufferReads.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

// The register type of an application's constant buffer.
constexpr int32_t kTypeConstantBuffer = 63;
constexpr int32_t kValueType = 0;
// Buffer ids at and above this are the compiler's own tables, and elements
// beyond it lie outside the largest buffer an application can bind.
constexpr int32_t kBufferIdLimit = 4096;
constexpr uint32_t kElementLimit = 4096;

bool IsConstantBuffer(const VRegInfo* reg) {
    return reg && reg->RegType() == kTypeConstantBuffer && reg->RegNum() >= 0 && reg->RegNum() < kBufferIdLimit;
}

} // namespace

// A constant buffer's declaration gives the graph its register; the
// descriptor is read where the first element is, as on the direct path.
void IRTranslator::EmitMemoryDeclaration(IRInst* inst) {
    if (!inst->HasDestination() || !IsConstantBuffer(inst->GetOperand(0)->vreg)) Unsupported(inst->Opcode());
    MarkHandled();
}

// An element at a fixed index: the scalar load through the buffer's
// descriptor, before its reader. An element an index register selects is
// not built yet.
void IRTranslator::EmitConstantLoad(IRInst* inst) {
    const int32_t opcode = inst->Opcode();
    if (inst->OperandCount() < 2 || !CurrentBlock()) Unsupported(opcode);
    VRegInfo* buffer = inst->GetOperand(1)->vreg;
    IRInst* index = inst->GetOperandDef(2);
    if (!IsConstantBuffer(buffer) || !index || index->Opcode() != IrLoadConst) Unsupported(opcode);
    const uint32_t component = static_cast<uint32_t>(inst->GetOperand(2)->component) & 0xFFu;
    if (component > 3) Unsupported(opcode);
    const uint32_t element = index->KindData(static_cast<int32_t>(4 + component));
    if (element >= kElementLimit) Unsupported(opcode);
    VRegInfo* descriptor = ConstantBufferDescriptor(buffer);
    VRegInfo* value = Compiler()->GetFrontEndCFG()->NewFreshVReg(kValueType, Compiler()->NextDescendingId());
    CurrentBlock()->Append(NewConstantElementLoad(Machine(), descriptor, element, value));
    RecordValue(inst, value);
}

bool IRTranslator::OnlyIndexesConstants(IRInst* literal) const {
    VRegInfo* reg = literal->HasDestination() ? literal->GetOperand(0)->vreg : nullptr;
    if (!reg || reg->UseCount() == 0) return false;
    Arena* scratch = Compiler()->EnsureArena(CompileSession::kArenaScratch);
    auto* uses = scratch->New<ArenaVector<IRInst*>>(scratch);
    reg->CopyUses(uses);
    for (IRInst* use : *uses) {
        if (use->Opcode() != IrCbLoad || use->OperandCount() < 2 || use->GetOperandDef(2) != literal) return false;
        for (int32_t i = 1; i <= use->OperandCount(); ++i)
            if (i != 2 && use->GetOperandDef(i) == literal) return false;
    }
    return true;
}

// The buffer's register holds its descriptor, as the direct path's does.
VRegInfo* IRTranslator::ConstantBufferDescriptor(VRegInfo* buffer) {
    for (int32_t i = 0; i < bufferCount_; ++i)
        if (buffers_[i] == buffer) return buffer;
    if (bufferCount_ == kMaxBuffers) Unsupported(IrCbLoad);
    SCInst* read = NewConstantBufferRead(Machine(), buffer->RegNum(), buffer);
    SCCFG* cfg = Machine()->MachineCFG();
    cfg->FirstBlock()->Append(read);
    cfg->FindOrAddInstById(read);
    buffers_[bufferCount_++] = buffer;
    return buffer;
}

} // namespace sc
