// The vertex stage's call of its separately compiled fetch shader, which
// returns the vertex attributes in vector registers. The address and the
// scalar input the fetch shader takes go to the very front of the entry
// block, and the call follows them (or the anchor the transform names):
//
//   s[2:3] = input (fetch-shader address)     s4 = input (fetch input)
//   s_swappc_b64 s[2:3], s[2:3]
//   s_mov_b64 exec, -1                         (the newest stage path only)
#include "IRContext.h"
#include "SCAssembler.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCFetchSetup.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCOperand.h"
#include "SCShaderInfoVS.h"

namespace sc {

namespace {

constexpr uint32_t kOpInputDecl = 297;
constexpr uint32_t kOpMove64 = 448;
constexpr uint32_t kOpSwapPc = 495;
constexpr uint32_t kInputFetchAddress = 11;
constexpr uint32_t kInputFetchScalar = 16;
constexpr uint32_t kOptionDispatchDraw = 60;

uint32_t InputKind(const SCInst* inst) {
    const auto* decl = dynamic_cast<const SCInstInternalOp0*>(inst);
    return inst->opcode == kOpInputDecl && decl != nullptr ? decl->op0ArgA : 0;
}

} // namespace

void SCAssembler::InsertFetchShaderCall() {
    const SCShaderInfo* info = compiler->ShaderInfo();
    if (info == nullptr || info->Stage() != 0) return;
    const auto* vertex = static_cast<const SCShaderInfoVS*>(info);
    if (!vertex->callsFetchShader || ir::TestOption(*compiler, kOptionDispatchDraw)) return;
    SCBlock* entry = compiler->MachineCFG()->MainFuncEntry();
    SCInst* address = nullptr;
    SCInst* scalarInput = nullptr;
    for (SCInst* inst = entry != nullptr ? entry->FirstInst() : nullptr; inst != nullptr; inst = inst->NextInBlock()) {
        if (InputKind(inst) == kInputFetchAddress) address = inst;
        if (InputKind(inst) == kInputFetchScalar) scalarInput = inst;
    }
    // Without its address the call would jump anywhere: the stage is not
    // encoded.
    if (address == nullptr || address->GetDstCount() == 0 || address->GetDstKind(0) != OPERAND_SCALAR_REG) {
        SetEncodeFailed();
        return;
    }
    if (scalarInput != nullptr) {
        entry->Unlink(scalarInput);
        entry->Prepend(scalarInput);
    }
    entry->Unlink(address);
    entry->Prepend(address);

    if (fetchSetup != nullptr) fetchSetup->NoteFetchSetup();
    SCInst* anchor = fetchSetup != nullptr ? fetchSetup->GetFetchAnchor() : nullptr;
    SCInst* call = fetchSetup != nullptr ? fetchSetup->GetFetchCall() : nullptr;
    if (call == nullptr) {
        call = SCInst::Create(*compiler, kOpSwapPc);
        call->SetDst(0, OPERAND_SCALAR_REG, address->GetDst(0)->number, 8);
        call->SetSrcOperand(0, address->GetDst(0));
        call->SetSrcSlotSize(0, 8);
        SCInst* after = anchor != nullptr ? anchor : scalarInput != nullptr ? scalarInput : address;
        SCBlock::InsertAfter(after->block, after, call);
        // The fetch shader of the newest stage path hands back a narrowed
        // EXEC; the stage runs on every lane again.
        if (vertex->UsesNewestTargetStagePath()) {
            SCInst* exec = SCInst::Create(*compiler, kOpMove64);
            exec->SetDst(0, OPERAND_EXEC, 0, 8);
            exec->SetSrcImmed64(0, ~0ull);
            SCBlock::InsertAfter(call->block, call, exec);
        }
    }
    if (fetchSetup != nullptr) fetchSetup->SetFetchCall(call);
}

} // namespace sc
