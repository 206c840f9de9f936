// Calls kept as calls on the direct path (the reader did not stream the
// body in place of the call): each called function is a region of its own
// after the main program, entry, body and exit, found by its number; a call
// splits the caller's block into the call block, which ends with the call
// of the region's entry, and the block it returns to.
#include "ExpansionInfo.h"

#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "ir/CFRegion.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCOpcodes.h"
#include "ir/SCOperand.h"
#include "support/Arena.h"

namespace sc {

namespace {

// The call of a block: the return address into destination 0's pair.
constexpr uint32_t kOpcodeCombine = 307;

// The function number is the instruction's one trailing token.
int32_t FunctionNumber(const ILReader* reader) {
    if (reader->TrailingCount() < 1) return -1;
    return static_cast<int32_t>(reader->Tokens()[reader->TrailingIndex()]);
}

} // namespace

FuncRegion* ExpansionInfo::GetFuncRegion(int32_t number) {
    SCCFG* graph = compiler_->MachineCFG();
    for (FuncRegion* f = graph->FirstFunction(); f != nullptr; f = graph->NextFunction(f))
        if (!f->mainMarker && f->functionId == number) return f;
    SCBlock* entry = graph->AppendNewBlock();
    SCBlock* body = graph->AppendNewBlock();
    SCBlock* exit = graph->AppendNewBlock();
    SCBlock::AddSuccessor(entry, body);
    SCBlock::AddSuccessor(body, exit);
    // Its own root of the dominator tree, which the builders patch in place
    // as they split the body's edges.
    SCBlock::SetIdom(entry, body);
    SCBlock::SetIdom(body, exit);
    FuncRegion* function = graph->AddFunction(entry, exit);
    function->functionId = number;
    body->region = function;
    return function;
}

void ExpansionInfo::EmitKeptCall(int32_t number) {
    if (!scCurBlock_ || scCurBlock_->SuccessorCount() == 0) Malformed();
    CFRegion* region = scCurBlock_->region;
    SCBlock* call = scCurBlock_->SplitEdgeTo(scCurBlock_->Successor(0), true);
    SCBlock* back = call->SplitEdgeTo(call->Successor(0), true);
    call->region = region;
    back->region = region;
    FuncRegion* callee = GetFuncRegion(number);
    SCInst* inst = SCInst::Create(*compiler_, SCOpCallBlock);
    if (!inst) compiler_->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(SCOpCallBlock));
    inst->SetSrcBlock(0, callee->header);
    inst->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(compiler_->RegisterCounter(OPERAND_SCALAR_TEMP)++), 8);
    PlaceMachineInst(inst, call);
    callee->callSites.PushBack(call);
    compiler_->MachineCFG()->SetStateBit1();
    scCurBlock_ = back;
}

bool ExpansionInfo::ExpandKeptCall(uint32_t op) {
    if (!machineMode_) return false;
    // What follows a function's return up to its end never runs: kept in
    // the exit block it would run after the body, so it has no form yet.
    // (The reader hands over a body's end as a return of its own too: what
    // follows that stands in no function at all.)
    if (afterReturn_ && op != IL_OP_RET && op != IL_OP_ENDFUNC && op != IL_OP_FUNC && op != IL_OP_END) {
        if (afterBodyEnd_) NotSupportedAt("an instruction after a function's end");
        RefuseNaming("an instruction after a function's ret");
    }
    switch (op) {
    case IL_OP_CALL: {
        const int32_t number = FunctionNumber(reader_);
        if (number < 0) Malformed();
        EmitKeptCall(number);
        return true;
    }
    case IL_OP_FUNC: {
        const int32_t number = FunctionNumber(reader_);
        if (number < 0) Malformed();
        if (!constructs_.Empty())
            reader_->RefuseDelivered(CompileSession::kErrorMalformedIL, "a function inside an if, loop or switch",
                                     static_cast<int32_t>(reader_->Opcode()));
        if (!definedFunctions_) {
            Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
            definedFunctions_ = scratch->New<ArenaVector<int32_t>>(scratch);
        }
        for (uint32_t i = 0; i < definedFunctions_->Size(); ++i)
            if (definedFunctions_->At(i) == number) compiler_->Fail(CompileSession::kErrorDuplicateFunction, number);
        definedFunctions_->PushBack(number);
        afterReturn_ = false;
        // The main program's last block, where the stage's end goes on.
        if (!entryRegion_) mainTail_ = scCurBlock_;
        entryRegion_ = GetFuncRegion(number);
        scCurBlock_ = entryRegion_->header->Successor(0);
        // The body's record, which a dynamic return from its ifs finds as
        // an inlined body's: its flag is cleared at the body's entry.
        PushConstruct(Construct{ConstructKind::kFunction, nullptr, nullptr, nullptr, false, entryRegion_, false});
        // The main program's literals are defined in its entry, which no
        // function's block is dominated by: each function defines its own
        // at its entry (a constant is never one of its results).
        for (uint32_t n = 0; n < literals_.Size(); ++n) {
            if (!literals_.At(n)) continue;
            SCInst* combine = SCInst::Create(*compiler_, kOpcodeCombine);
            if (!combine) compiler_->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(kOpcodeCombine));
            for (uint32_t c = 0; c < 4; ++c) combine->SetSrcImmed(c, literalWords_.At(4 * n + c));
            combine->SetDstValue(0, literals_.At(n));
            PlaceMachineInst(combine, entryRegion_->header);
        }
        return true;
    }
    case IL_OP_RET:
        // Only a return at the top of a function's body is its end: from
        // inside a construct some lanes would go on, and the main
        // program's return has no form here yet. What an early return
        // left guarded ends with the body.
        if (!entryRegion_) Refuse("a return of the main program beside kept functions");
        CloseGuards();
        if (!constructs_.Empty() && constructs_.Back()->kind == ConstructKind::kFunction &&
            constructs_.Back()->region == entryRegion_)
            constructs_.PopBack();
        if (!constructs_.Empty()) Refuse("a kept subroutine's return inside a construct");
        scCurBlock_ = entryRegion_->closing;
        afterReturn_ = true;
        afterBodyEnd_ = reader_->BodyEnded();
        return true;
    case IL_OP_ENDFUNC: afterReturn_ = false; return false;
    default: return false;
    }
}

void ExpansionInfo::FinishKeptCalls() {
    // A call of a function the program does not define has nothing to
    // run: the program is refused as the inlining reader refuses it.
    SCCFG* graph = compiler_->MachineCFG();
    for (FuncRegion* f = graph->FirstFunction(); f != nullptr; f = graph->NextFunction(f)) {
        if (f->mainMarker) continue;
        bool defined = false;
        for (uint32_t i = 0; definedFunctions_ && i < definedFunctions_->Size(); ++i)
            defined = defined || definedFunctions_->At(i) == f->functionId;
        if (!defined) reader_->RefuseUndefinedCall(static_cast<uint32_t>(f->functionId));
    }
    // The stage's end goes on in the main program.
    if (entryRegion_) scCurBlock_ = mainTail_;
    entryRegion_ = nullptr;
}

} // namespace sc
