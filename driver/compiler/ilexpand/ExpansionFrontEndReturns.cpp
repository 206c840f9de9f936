// Early returns of inlined function bodies on the front-end path: the
// return stays in the graph as a transfer, which CFG::Build lowers to a
// flag once the whole stage is built, and the end of a body that returned
// early is a block of its own, where that lowering stops.
#include "ExpansionInfo.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

// The reader hands over the inlining depth the return leaves (or, at the
// body's end, the depth it had) as the instruction's one trailing token.
uint32_t TrailingNumber(const ILReader* reader) {
    if (reader->TrailingCount() < 1) return 0;
    return reader->Tokens()[reader->TrailingIndex()];
}

} // namespace

void ExpansionInfo::FrontEndReturn() {
    IRInst* transfer = IRInst::Create(IrDynamicReturn, compiler_, false);
    transfer->KindData(0) = TrailingNumber(reader_);
    cfg_->AppendInst(transfer, current_);
    cfg_->AddPendingTransfer(transfer);
}

void ExpansionInfo::FrontEndFunctionEnd() {
    Block* end = Block::CreateInlineFuncEnd(cfg_, compiler_, static_cast<int32_t>(TrailingNumber(reader_)));
    end->SetLoopDepth(current_->LoopDepth());
    cfg_->InsertBlockAfter(current_, end);
    current_->AddSuccessor(end);
    current_ = end;
    StartBlock(true);
}

} // namespace sc
