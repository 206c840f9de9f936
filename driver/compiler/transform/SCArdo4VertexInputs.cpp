// The LS half's vector inputs when its wave has no second-half threads: the
// hardware then delivers them two registers lower, so input k + 2 is read
// from the register of input k. The half selects the right register at run
// time:
//
//   entry: inputs 0-5, count = second-half threads
//   H: if count == 0   T: moves of inputs 3, 2, 1, 0   J: phis of inputs 5-2
#include "SCArdo4Transform.h"

#include <algorithm>

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCShaderInfo.h"
#include "session/CompileSession.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

constexpr uint32_t kOptionRestoreLsInputs = 186;
constexpr uint32_t kOpInputDecl = 297;
constexpr uint32_t kOpExtractUnsigned = 351;
constexpr uint32_t kOpBranchOnValue = 291;
constexpr uint32_t kOpVectorMove = 824;
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kCompareEqual = 1;
constexpr uint32_t kSecondHalfCountField = 0x80008;
constexpr uint32_t kShiftedInputs = 6;

// A read of a vector input register: the reader, its slot and the register.
struct InputRead {
    SCInst* inst;
    uint32_t slot;
    int32_t reg;
};

} // namespace

SCInst* SCArdo4Transform::EnsureVectorInputDef(int32_t reg, int32_t* offset) {
    *offset = 0;
    if (SCInst* def = FindInputDeclCovering(reg, 1, false, offset)) return def;
    SCCFG& cfg = *ir::CurrentCFG(*compiler);
    SCInst* def = SCInst::Create(*compiler, kOpInputDecl);
    def->SetDst(0, OPERAND_VECTOR_REG, reg, std::max(4, def->GetDstSize(0, *compiler)));
    cfg.MainFuncEntry()->AppendBeforeBranch(def);
    cfg.FindOrAddInstById(def);
    *offset = 0;
    return def;
}

void SCArdo4Transform::PrepareVertexInputs() {
    const SCShaderInfo* info = compiler->ShaderInfo();
    if (info == nullptr || info->HwStageWord() != kHwLs || !compiler->TestOption(kOptionRestoreLsInputs)) return;
    SCCFG& cfg = *ir::CurrentCFG(*compiler);
    SCBlock* entry = cfg.MainFuncEntry();
    SCInst* waveInfo = cfg.MarkedSlot(kSlotWaveInfoLsHs);
    if (entry == nullptr || waveInfo == nullptr) return;
    Arena& arena = ir::PassArena(*compiler);

    int32_t offset = 0;
    // The fetch shader writes inputs 2 and 5 itself; without one they are
    // kept where the shader reads them.
    keepLsInput2 = FindInputDeclCovering(2, 1, false, &offset) != nullptr;
    keepLsInput5 = FindInputDeclCovering(5, 1, false, &offset) != nullptr;
    keepLsInput4 = FindInputDeclCovering(4, 1, false, &offset) != nullptr;

    // The reads of inputs 2-5 before anything here reads them too.
    ArenaVector<InputRead> reads(&arena);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const SCOperand* op = inst->GetSrcOperand(s);
                if (op == nullptr || op->kind != OPERAND_VECTOR_REG) continue;
                const int32_t reg = op->number + inst->SrcSubLoc(s) / 4;
                if (reg < 2 || reg > 5) continue;
                // One phi stands for one register: a read across two would
                // take the wrong registers for its upper part.
                if (inst->SrcSlotSize(s) > 4 || (inst->SrcSubLoc(s) % 4) != 0)
                    compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(inst->opcode));
                reads.PushBack({inst, s, reg});
            }

    const bool wanted[kShiftedInputs] = {keepLsInput2 != 0, true, keepLsInput2 || keepLsInput4, true, keepLsInput4 != 0,
                                         keepLsInput5 != 0};
    SCInst* defs[kShiftedInputs] = {};
    int32_t offsets[kShiftedInputs] = {};
    for (int32_t r = 0; r < static_cast<int32_t>(kShiftedInputs); ++r)
        if (wanted[r]) defs[r] = EnsureVectorInputDef(r, &offsets[r]);

    SCInst* count = SCInst::Create(*compiler, kOpExtractUnsigned);
    count->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_SCALAR_TEMP)), 4);
    count->SetSrcOperand(0, waveInfo->GetDst(0));
    count->SetSrcImmed(1, kSecondHalfCountField);
    entry->AppendBeforeBranch(count);

    IfThenElse* construct = cfg.InsertIfThenElse(entry, nullptr);
    SCBlock* header = construct->header;
    SCBlock* then = header->Successor(0);
    SCBlock* join = construct->closing;
    auto* branch = static_cast<SCInstInternalCF*>(SCInst::Create(*compiler, kOpBranchOnValue));
    branch->condition = kCompareEqual;
    branch->SetSrcOperand(0, count->GetDst(0));
    branch->SetSrcImmed(1, 0);
    header->Append(branch);
    cfg.FindOrAddInstById(branch);

    auto readInput = [&](SCInst* inst, uint32_t slot, int32_t reg) {
        inst->SetSrcOperand(slot, defs[reg]->GetDst(0));
        inst->SetSrcByteOffset(slot, static_cast<uint16_t>(4 * offsets[reg]));
        inst->SetSrcSlotSize(slot, 4);
    };
    // Moves of inputs 3, 2, 1, 0 (those whose shifted input is kept).
    SCInst* moves[4] = {};
    const bool moved[4] = {keepLsInput2 != 0, true, keepLsInput4 != 0, keepLsInput5 != 0};
    for (int32_t r = 3; r >= 0; --r) {
        if (!moved[r]) continue;
        SCInst* move = SCInst::Create(*compiler, kOpVectorMove);
        move->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_VECTOR_TEMP)),
                     4);
        readInput(move, 0, r);
        then->Append(move);
        moves[r] = move;
    }
    // Phis of inputs 5, 4, 3, 2: the lower register without second-half
    // threads, the input's own otherwise.
    SCInst* phis[kShiftedInputs] = {};
    const bool thenFirst = join->PredecessorIndex(then) == 0;
    for (int32_t r = 5; r >= 2; --r) {
        SCInst* move = moves[r - 2];
        if (move == nullptr || defs[r] == nullptr) continue;
        SCInst* phi = SCInst::Create(*compiler, kOpPhi);
        phi->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_VECTOR_TEMP)), 4);
        if (thenFirst) {
            phi->SetSrcOperand(0, move->GetDst(0));
            readInput(phi, 1, r);
        } else {
            readInput(phi, 0, r);
            phi->SetSrcOperand(1, move->GetDst(0));
        }
        join->Append(phi);
        phis[r] = phi;
    }

    for (const InputRead& read : reads) {
        SCInst* phi = phis[read.reg];
        if (phi == nullptr) continue;
        const uint16_t size = read.inst->SrcSlotSize(read.slot);
        read.inst->SetSrcOperand(read.slot, phi->GetDst(0));
        read.inst->SetSrcByteOffset(read.slot, 0);
        read.inst->SetSrcSlotSize(read.slot, size);
    }
}

} // namespace sc
