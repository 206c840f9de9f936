// A scalar load of three dwords: the hardware loads one, two, four, eight or
// sixteen, so the load is either widened to four (the extra dword is simply
// ignored) or, when reading past the end could fault, split in two.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOpcodes.h"
#include "SCOperand.h"

namespace sc {

namespace {

// Split instead of widen.
constexpr unsigned kSplitWideScalarLoads = 192;
constexpr uint32_t kScalarAddUnsigned = 330;

int32_t NewScalarTemp(MachineSession& compiler) {
    return static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_SCALAR_TEMP));
}

} // namespace

void SCCFG::SplitWideScalarLoad(SCInst* load) {
    if (!ir::TestOption(*compiler, kSplitWideScalarLoads)) {
        load->GetDst(0)->size = 16;
        return;
    }
    SCBlock* block = load->block;
    // The combine takes over the operand the load defined, so every reader
    // keeps reading the same operand.
    SCInst* combine = SCInst::Create(*compiler, SCOpCombine);
    combine->SetDstOperand(0, load->GetDst(0));

    SCInst* low = load->CloneWithNewTemps(ir::InstArena(*compiler), *compiler);
    low->SetDst(0, OPERAND_SCALAR_TEMP, NewScalarTemp(*compiler), 8);
    SCBlock::InsertBefore(block, load, low);
    if (ContainsInst(load)) FindOrAddInstById(low);

    load->SetDst(0, OPERAND_SCALAR_TEMP, NewScalarTemp(*compiler), 4);
    combine->SetSrcOperand(0, low->GetDst(0));
    combine->SetSrcOperand(1, load->GetDst(0));
    SCBlock::InsertAfter(block, load, combine);

    SCOperand* offset = load->GetSrcOperand(1);
    if (offset != nullptr && offset->IsImmediate()) {
        load->SetSrcImmed(1, static_cast<uint32_t>(offset->payload) + 8);
        return;
    }
    SCInst* add = SCInst::Create(*compiler, kScalarAddUnsigned);
    const int size = load->GetDstSize(0, *compiler);
    add->SetDst(0, OPERAND_SCALAR_TEMP, NewScalarTemp(*compiler), size < 4 ? 4 : size);
    add->CopySrcFrom(0, 1, load, *compiler);
    add->SetSrcImmed(1, 8);
    SCBlock::InsertBefore(block, load, add);
    load->SetSrcOperand(1, add->GetDst(0));
}

} // namespace sc
