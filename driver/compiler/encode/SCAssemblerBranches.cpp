// Branch layout of the assembler pass: the words each final branch reserves
// while its distance is not known, the relaxation to one-word forms, and the
// words written once every block has its place.
//
//   short:           s_branch / s_cbranch_* S      s_call_b64 s[r:r+1], S
//   long jump:       s_getpc_b64 s[r:r+1]
//                    s_add_u32 sr, sr, (S + 4) * 4    (s_sub_u32 behind)
//                    s_addc_u32 sr+1, sr+1, 0
//                    s_setpc_b64 s[r:r+1]            (a call: s_swappc_b64)
//   block address:   the first three of the long jump, (S + 3) * 4: the
//                    target's address stays in s[r:r+1]
#include "SCAssembler.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCEmitter.h"
#include "SCInst.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCRegisterCodes.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpBlockAddress = 302;
constexpr uint32_t kOpBranch = 364;
constexpr uint32_t kOpExecNonZero = 373;
constexpr uint32_t kOpExecZero = 374;
constexpr uint32_t kOpFork = 375;
constexpr uint32_t kOpForkRegister = 376;
constexpr uint32_t kOpSccZero = 378;
constexpr uint32_t kOpSccNonZero = 379;
constexpr uint32_t kOpVccNonZero = 380;
constexpr uint32_t kOpVccZero = 381;
constexpr uint32_t kOpAddCarry = 328;
constexpr uint32_t kOpAdd = 330;
constexpr uint32_t kOpGetPc = 413;
constexpr uint32_t kOpMove64 = 448;
constexpr uint32_t kOpSetPc = 479;
constexpr uint32_t kOpSubBorrow = 491;
constexpr uint32_t kOpSub = 493;
constexpr uint32_t kOpSwapPc = 495;
// Long forms: the program-counter jump, a conditional branch around it, and
// the address computation alone.
constexpr int32_t kLongJumpDwords = 5;
constexpr int32_t kLongConditionalDwords = 7;
constexpr int32_t kBlockAddressDwords = 4;

bool IsConditionalBranch(uint32_t opcode) {
    return opcode == kOpExecNonZero || opcode == kOpExecZero || (opcode >= kOpSccZero && opcode <= kOpVccZero);
}

uint32_t InvertedBranch(uint32_t opcode) {
    switch (opcode) {
    case kOpExecNonZero: return kOpExecZero;
    case kOpExecZero: return kOpExecNonZero;
    case kOpSccZero: return kOpSccNonZero;
    case kOpSccNonZero: return kOpSccZero;
    case kOpVccNonZero: return kOpVccZero;
    default: return kOpVccNonZero;
    }
}

// The scalar register pair of a destination or source; null when the slot
// holds anything else.
const SCOperand* ScalarPair(const SCOperand* op) {
    return op != nullptr && op->kind == OPERAND_SCALAR_REG ? op : nullptr;
}

// The branch that ends the block, when the block reserved words for it.
SCInst* FinalBranch(SCBlock* block) {
    if (SCAssembler::Data(block)->reserved == 0) return nullptr;
    for (SCInst* inst = block->LastInst(); inst != nullptr; inst = inst->PrevInBlock())
        if ((inst->IsBranch() || IsBlockAddress(*inst)) && BranchTarget(*inst) != nullptr) return inst;
    return nullptr;
}

} // namespace

bool IsBlockAddress(const SCInst& inst) {
    if (inst.opcode != kOpBlockAddress || inst.SrcSlotCount() == 0) return false;
    const SCOperand* op = const_cast<SCInst&>(inst).GetSrcOperand(0);
    return op != nullptr && op->kind == OPERAND_BLOCK_LABEL;
}

int32_t SCAssembler::BranchReservation(const SCInst& branch, int32_t& shrink) const {
    shrink = 0;
    if (IsBlockAddress(branch)) return kBlockAddressDwords;
    if (branch.opcode == kOpBranch) {
        shrink = kLongJumpDwords - 1;
        return kLongJumpDwords;
    }
    if (IsConditionalBranch(branch.opcode) || branch.opcode == kOpFork) {
        shrink = kLongConditionalDwords - 1;
        return kLongConditionalDwords;
    }
    // A call of a register target is encoded by its visitor.
    if (branch.opcode == SCOpCallBlock && BranchTarget(branch) != nullptr) {
        if (target->IsOpcodeNative(SCOpCallBlock, false)) shrink = kLongJumpDwords - 1;
        return kLongJumpDwords;
    }
    return -1;
}

bool SCAssembler::MayBeShort(const SCInst& branch) const {
    if (IsBlockAddress(branch)) return false;
    if (branch.opcode == SCOpCallBlock) return target->IsOpcodeNative(SCOpCallBlock, false);
    if (branch.opcode == kOpFork) return !ir::TestOption(*compiler, 113);
    return true;
}

void SCAssembler::NoteFinalBranch(SCBlock* block) {
    if (SCInst* branch = FinalBranch(block))
        fixups_->PushBack(BranchFixup{Data(block), branch, Data(BranchTarget(*branch)), MayBeShort(*branch)});
}

void SCAssembler::RelaxBranches() {
    bool changed = true;
    while (changed) {
        changed = false;
        for (const BranchFixup& fixup : *fixups_) {
            if (!fixup.mayBeShort) continue;
            SCBlockAssemblerPhaseData* data = fixup.data;
            // The distance the short form would branch; a target behind it
            // stays, one ahead of it only comes closer when it shrinks.
            const int32_t shortEnd = data->startDword + static_cast<int32_t>(data->code.Size()) + 1;
            const int32_t offset = fixup.target->startDword - shortEnd;
            if (offset < -0x8000 || offset > 0x7fff) continue;
            if (data->endDword == shortEnd) continue;
            data->endDword = shortEnd;
            changed = true;
        }
        if (!changed) break;
        // Lay the blocks out again; offsets only shrink, so a short branch stays short.
        SCBlockAssemblerPhaseData* previous = nullptr;
        for (SCBlockAssemblerPhaseData* data : *blockData_) {
            if (previous != nullptr) {
                const int32_t move = previous->endDword - data->startDword;
                data->startDword += move;
                data->endDword += move;
            }
            previous = data;
        }
    }
}

void SCAssembler::WriteBranches() {
    for (const BranchFixup& fixup : *fixups_) WriteBranch(fixup);
}

void SCAssembler::WriteBranch(const BranchFixup& fixup) {
    SCBlockAssemblerPhaseData* data = fixup.data;
    const SCInst& branch = *fixup.branch;
    Bind(data);
    const int32_t distance = fixup.target->startDword - data->endDword;
    const bool isLong = data->endDword - static_cast<int32_t>(data->code.Size()) - data->startDword != 1;
    auto hw = [&](uint32_t opcode) {
        return static_cast<uint32_t>(emitter->GetHwOpcode(static_cast<int32_t>(opcode)));
    };
    const SCOperand* pair = ScalarPair(branch.GetDstCount() > 0 ? branch.GetDst(0) : nullptr);
    const SCOperand* source = ScalarPair(branch.SrcSlotCount() > 0 ? branch.GetSrcOperand(0) : nullptr);
    // A call's return address and a fork's mask are scalar pairs; the words
    // keep their reserved length whatever fails.
    auto fail = [&]() {
        SetEncodeFailed();
        for (int32_t i = static_cast<int32_t>(data->code.Size()); i < data->endDword - data->startDword; ++i)
            emitter->Emit32(0);
    };
    const uint32_t simm16 = static_cast<uint32_t>(distance) & 0xFFFFu;
    if (!isLong) {
        if (branch.opcode == SCOpCallBlock) {
            if (pair == nullptr) return fail();
            emitter->EncodeSOPK(hw(SCOpCallBlock), static_cast<uint32_t>(pair->number), simm16);
        } else if (branch.opcode == kOpFork) {
            if (source == nullptr) return fail();
            emitter->EncodeSOPK(hw(kOpFork), static_cast<uint32_t>(source->number), simm16);
        } else {
            emitter->EncodeSOPP(hw(branch.opcode), simm16);
        }
        return;
    }
    // The long form needs a scalar register pair for the address.
    if (pair == nullptr || (branch.opcode == kOpFork && source == nullptr)) return fail();
    if (IsConditionalBranch(branch.opcode)) {
        emitter->EncodeSOPP(hw(InvertedBranch(branch.opcode)), 6);
        WriteNop(0);
    } else if (branch.opcode == kOpFork) {
        emitter->EncodeSOP1(hw(kOpMove64), kVccCode, static_cast<uint32_t>(source->number));
        WriteNop(0);
    }
    const uint32_t r = static_cast<uint32_t>(pair->number);
    emitter->EncodeSOP1(hw(kOpGetPc), r, 0);
    // The address read is that of the word after the get; the target lies
    // distance + 3 words past it (add, its literal, add with carry), and
    // one more where a jump follows them.
    const bool jumps = !IsBlockAddress(branch);
    const int32_t words = distance + 3 + (jumps ? 1 : 0);
    if (words < 0) {
        emitter->SetLiteral(static_cast<uint32_t>(-words) * 4u);
        emitter->EncodeSOP2(hw(kOpSub), r, r, kLiteralCode);
        emitter->EncodeSOP2(hw(kOpSubBorrow), r + 1, r + 1, kInlineZeroCode);
    } else {
        emitter->SetLiteral(static_cast<uint32_t>(words) * 4u);
        emitter->EncodeSOP2(hw(kOpAdd), r, r, kLiteralCode);
        emitter->EncodeSOP2(hw(kOpAddCarry), r + 1, r + 1, kInlineZeroCode);
    }
    if (!jumps) return;
    if (branch.opcode == SCOpCallBlock) {
        emitter->EncodeSOP1(hw(kOpSwapPc), r, r);
    } else if (branch.opcode == kOpFork) {
        // The mask was copied into VCC unless the fork keeps it in the pair it also jumps through.
        const uint32_t mask = source->number == pair->number ? kVccCode : static_cast<uint32_t>(source->number);
        emitter->EncodeSOP2(hw(kOpForkRegister), 0, mask, r);
    } else {
        emitter->EncodeSOP1(hw(kOpSetPc), 0, r);
    }
}

} // namespace sc
