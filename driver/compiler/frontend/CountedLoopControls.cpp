// A counted loop's control reads the integer constant it counts by as a
// literal of the constant's four words (count, loop register start and
// step): what the program defines, else what the application supplies for
// the stage, as the direct path reads the constant.
#include "CFG.h"

#include "Block.h"
#include "FrontEndSession.h"
#include "ILReader.h"
#include "IRInst.h"

namespace sc {

namespace {

bool SuppliedIntConstant(const FrontEndSession* compiler, int32_t number, uint32_t out[4]) {
    const ShaderInput* input = compiler->CurrentInput();
    if (!input || number < 0) return false;
    // The pixel and compute stages have the second class of constants, the
    // others the first.
    const uint32_t stage = compiler->CurrentStage();
    const uint32_t shaderClass = stage == kStagePixel || stage == kStageCompute ? 1 : 0;
    const StageIntConstant* supplied = input->intConstants[shaderClass];
    const auto n = static_cast<uint32_t>(number);
    if (!supplied || n >= input->intConstantCount[shaderClass]) return false;
    out[0] = supplied[n].count;
    out[1] = supplied[n].loopStart;
    out[2] = supplied[n].loopStep;
    out[3] = supplied[n].extra;
    return true;
}

} // namespace

void CFG::CompleteCountedLoopControls(const ILReader* reader) {
    for (Block* block = FirstBlock(); block != nullptr; block = NextBlock(block)) {
        if (!block->IsLoopHeader() || block->IsWhile()) continue;
        IRInst* control = block->LoopControl();
        if (!control || control->GetOperandRegister(1) != nullptr) continue;
        const int32_t number = control->GetOperand(0)->regNum;
        uint32_t values[4];
        if (!(reader && reader->DefinedIntConstant(number, values)) && !SuppliedIntConstant(compiler_, number, values))
            continue;
        control->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
        control->SetSrcLiteralInt4(this, 1, values);
    }
}

} // namespace sc
