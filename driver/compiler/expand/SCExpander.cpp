#include "SCExpander.h"
#include "SCInstBuilders.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInstPrefetch.h"
#include "SCInstScalarAlu.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"
#include "frontend/CFG.h"
#include "frontend/DbgMap.h"
#include "support/ArenaChunkedVector.h"

namespace sc {

namespace {

// How many visits ahead an instruction's lines are asked for: a visit
// that expands nothing takes a few nanoseconds, a line from memory some
// hundred.
constexpr uint32_t kVisitAhead = 16;

} // namespace

SCExpander::SCExpander(MachineSession& c) : compiler(&c), target(&ir::Target(c)) {}

bool SCExpander::Run() {
    SCCFG* cfg = ir::CurrentCFG(*compiler);
    // A snapshot first: a visit may split blocks and add instructions, and
    // those must not be offered again by this run. The list walk asks for
    // the memory past each instruction; the visits, whose order the snapshot
    // fixes, ask for the instructions ahead of them. The snapshot grows in
    // chunks, so a large program's is not copied at every doubling.
    ArenaChunkedVector<SCInst*> snapshot(&ir::PassArena(*compiler));
    StreamAhead stream;
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            snapshot.PushBack(inst);
            Recorded(*inst);
        }
    // An instruction an earlier visit removed is not offered: its block is gone.
    const uint32_t count = snapshot.Size();
    for (uint32_t i = 0; i < count; ++i) {
        if (i + kVisitAhead < count) PrefetchInst(snapshot.At(i + kVisitAhead));
        SCInst* inst = snapshot.At(i);
        if (inst->IsLinked()) inst->Accept(*this);
    }
    if (changed) cfg->BuildDominators();
    cfg->VerifyAfterPass("expansion");
    return changed != 0;
}

void SCExpander::Recorded(const SCInst&) {}

void SCExpander::TransferDebugEntries(const SCInst* from, const SCInst* to) {
    CFG* frontEnd = compiler->GetFrontEndCFG();
    DbgMap* map = frontEnd != nullptr ? frontEnd->GetDbgMap() : nullptr;
    if (map != nullptr) map->TransferEntries(from->id, to->id, true);
}

void SCExpander::RemapDebugEntries(const SCInst* from, const SCInst* low, const SCInst* high) {
    CFG* frontEnd = compiler->GetFrontEndCFG();
    DbgMap* map = frontEnd != nullptr ? frontEnd->GetDbgMap() : nullptr;
    if (map != nullptr) map->RemapEntries(from->id, low->id, high->id);
}

SCInst* SCExpander::NewWithTemp(uint32_t opcode, uint32_t kind, int size) {
    SCInst* inst = NewInstOfOpcode(*compiler, opcode);
    if (size < 0) {
        size = inst->GetDstSize(0, *compiler);
        if (size < 4) size = 4;
    }
    inst->SetDst(0, kind, static_cast<int32_t>(ir::NextRegNumber(*compiler, kind)), size);
    return inst;
}

SCInst* SCExpander::NewVectorInst(uint32_t opcode) { return NewWithTemp(opcode, OPERAND_VECTOR_TEMP, 4); }

SCInst* SCExpander::NewVectorInst64(uint32_t opcode) { return NewWithTemp(opcode, OPERAND_VECTOR_TEMP, 8); }

SCInst* SCExpander::NewMaskInst(uint32_t opcode) {
    // A lane mask holds a bit per lane whatever the opcode's row says of its
    // result: the mask operations' rows give a dword, and a dword mask would
    // lose the upper lanes and share its register pair with another mask.
    SCInst* inst = NewWithTemp(opcode, OPERAND_LANE_MASK_TEMP, -1);
    const int laneMask = target->GetRegKindSize(OPERAND_LANE_MASK_TEMP);
    if (inst->GetDst(0)->size < laneMask) inst->GetDst(0)->size = static_cast<uint16_t>(laneMask);
    return inst;
}

SCInst* SCExpander::NewCompareInst(uint32_t opcode, uint32_t condition) {
    SCInst* inst = NewMaskInst(opcode);
    if (auto* vopc = dynamic_cast<SCInstVectorOpc*>(inst))
        vopc->compareCondition = condition;
    else if (auto* sopc = dynamic_cast<SCInstScalarOpc*>(inst))
        sopc->compareCondition = condition;
    else if (auto* cf = inst->AsInternalCF())
        cf->condition = condition;
    return inst;
}

SCInst* SCExpander::NewScalarInst(uint32_t opcode) { return NewWithTemp(opcode, OPERAND_SCALAR_TEMP, -1); }

void SCExpander::InsertBefore(SCInst* before, SCInst* inst) { SCBlock::InsertBefore(before->block, before, inst); }

void SCExpander::AppendTo(SCBlock* block, SCInst* inst) { block->Append(inst); }

bool SCExpander::Replace(SCInst* expanded, SCInst* last) {
    last->SetDstOperand(0, GetFirstDst(expanded));
    if (last->block == nullptr || (last->flags & SCInst::FlagRemoved)) InsertBefore(expanded, last);
    last->sourceLocation[0] = expanded->sourceLocation[0];
    last->sourceLocation[1] = expanded->sourceLocation[1];
    expanded->block->Unlink(expanded);
    return true;
}

bool SCExpander::ReplaceWith64BitResult(SCInst* expanded, SCInst* low, SCInst* high) {
    if (expanded->IsScalarInst()) {
        SCInst* lowScalar = NewWithTemp(922, OPERAND_SCALAR_TEMP, 4);
        SetSrcFromInst(lowScalar, 0, low);
        InsertBefore(expanded, lowScalar);
        SCInst* highScalar = NewWithTemp(922, OPERAND_SCALAR_TEMP, 4);
        SetSrcFromInst(highScalar, 0, high);
        InsertBefore(expanded, highScalar);
        low = lowScalar;
        high = highScalar;
    }
    SCInst* combine = SCInst::Create(*compiler, 307);
    SCOperand* result = GetFirstDst(expanded);
    result->size = 8;
    combine->SetDstOperand(0, result);
    SetSrcFromInst(combine, 0, low);
    SetSrcFromInst(combine, 1, high);
    InsertBefore(expanded, combine);
    combine->sourceLocation[0] = expanded->sourceLocation[0];
    combine->sourceLocation[1] = expanded->sourceLocation[1];
    expanded->block->Unlink(expanded);
    return true;
}

void SetDstOperandOfKind(const SCOperandTemplate& tmpl, MachineSession& compiler, SCInst* inst, uint32_t n) {
    const int size = tmpl.size == -1 ? ir::Target(compiler).GetRegKindSize(tmpl.kind) : tmpl.size;
    const int32_t number =
        tmpl.number == -1 ? static_cast<int32_t>(ir::NextRegNumber(compiler, tmpl.kind)) : tmpl.number;
    inst->SetDst(n, tmpl.kind, number, size);
}

SCOperand* GetFirstDst(SCInst* inst) { return inst->GetDst(0); }

void SetSrcFromInst(SCInst* target, uint32_t n, SCInst* source) { target->SetSrcOperand(n, GetFirstDst(source)); }

void SetSrcDwordOf(SCInst* target, uint32_t n, SCInst* source, uint32_t dword, MachineSession& compiler) {
    SCOperand* result = GetFirstDst(source);
    if (result->kind == OPERAND_LANE_MASK_TEMP)
        target->SetSrcOperand(n, result);
    else
        target->SetSrcOperandSub(n, result, 4 * dword, 4, compiler, 0);
}

} // namespace sc
