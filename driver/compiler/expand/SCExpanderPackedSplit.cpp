// A packed 16-bit operation the target cannot run becomes one operation per
// half. Either the low half writes only its 16 bits and the high half writes
// its 16 bits over the low one's result:
//
//   t0 = op879 v0[0:2], v0[2:2], v2[0:2], v2[2:2]
//     =>  t1 = op736 v0[0:1], v2[0:2], undef      (writes bits 0-15)
//         t0 = op736 v0[2:1], v2[2:2], t1         (writes bits 16-31)
//
// or both halves compute 32 bits and a byte permute joins their low halves.
#include "IRContext.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCInstVectorAlu.h"

namespace sc {

namespace {

constexpr uint32_t kCombine = 307, kPerm = 855, kMove = 824;
constexpr uint32_t kMedianSigned = 797, kMedianUnsigned = 799;
constexpr uint32_t kJoinHalves = 0x05040100u;
// The sub-dword write field (bits 27-31): a 16-bit part at byte 0 or 2.
constexpr uint32_t kPartField = 0xf8000000u;
constexpr uint32_t kLowPart = 0x40000000u, kHighPart = 0x50000000u;

bool IsCountFirstShift(uint32_t opcode) { return opcode == 555 || opcode == 736 || opcode == 744; }

uint32_t SourceCount(const SCInst* packed) {
    const int halves = packed->GetNumSrcs();
    return halves > 4 ? 3 : (halves < 3 ? 1 : 2);
}

void CopyModes(const SCInst* from, SCInst* to) {
    const SCInstVectorAlu* a = from->AsVectorAlu();
    SCInstVectorAlu* b = to->AsVectorAlu();
    if (a == nullptr || b == nullptr) return;
    b->denormMode = a->denormMode;
    b->fpRoundMode = a->fpRoundMode;
    b->ieeeMode = a->ieeeMode;
    b->SetClamp(a->Clamp());
    b->halfResultMode = a->halfResultMode;
    b->omod = a->omod;
}

void SetPart(SCInst* inst, uint32_t part) { inst->flags = (inst->flags & ~kPartField) | part; }

} // namespace

SCInst* SCExpander::NewHalfOf(SCInst* packed, uint32_t halfOpcode, uint32_t half, bool intoDestination) {
    SCInst* h = intoDestination ? Last(packed, halfOpcode) : NewVectorInst(halfOpcode);
    const uint32_t sources = SourceCount(packed);
    for (uint32_t i = 0; i < sources; ++i) CopySrcWithModifiers(h, i, packed, 2 * i + half);
    CopyModes(packed, h);
    return h;
}

bool SCExpander::SplitPackedIntoHalves(SCInst* inst, uint32_t halfOpcode) {
    const uint32_t sources = SourceCount(inst);
    SCInst* lo = NewHalfOf(inst, halfOpcode, 0, false);
    SetPart(lo, kLowPart);
    lo->SetSrcUndefined(sources);
    SCInst* hi = NewHalfOf(inst, halfOpcode, 1, true);
    SetPart(hi, kHighPart);
    SetSrcFromInst(hi, sources, lo);
    if (IsCountFirstShift(halfOpcode)) {
        // The count reads one byte; folding rewrites an immediate at full
        // width, so it comes first.
        for (SCInst* h : {lo, hi}) {
            h->FoldSrcModifiersIntoImmed(0, *compiler);
            h->SetSrcSlotSize(0, 1);
            h->SetSrcExtend(0, 0);
        }
    }
    InsertBefore(inst, lo);
    InsertBefore(inst, hi);
    return Complete(inst, hi);
}

SCInst* SCExpander::SplitPackedWithPerm(SCInst* inst, uint32_t halfOpcode) {
    const uint32_t sources = SourceCount(inst);
    SCInst* lo = NewHalfOf(inst, halfOpcode, 0, false);
    SCInst* hi = NewHalfOf(inst, halfOpcode, 1, false);
    const bool median = halfOpcode == kMedianSigned || halfOpcode == kMedianUnsigned;
    for (SCInst* h : {lo, hi}) {
        if (!median) {
            SetPart(h, kLowPart);
            h->SetSrcUndefined(sources);
            continue;
        }
        // The 32-bit median stands in for the 16-bit one on widened halves.
        h->SetSrcSlotSize(0, 2);
        for (uint32_t s = 0; s < 3 && s < h->SrcSlotCount(); ++s) {
            h->SetSrcExtend(s, halfOpcode == kMedianSigned ? 2 : 1);
            h->FoldSrcModifiersIntoImmed(s, *compiler);
        }
    }
    InsertBefore(inst, lo);
    InsertBefore(inst, hi);
    SCInst* perm = Last(inst, kPerm);
    SetSrcFromInst(perm, 0, hi);
    SetSrcFromInst(perm, 1, lo);
    perm->SetSrcImmed(2, kJoinHalves);
    Complete(inst, perm);
    return perm;
}

bool SCExpander::IsReplicatedCombineSource(SCInst* inst, uint32_t source, bool threePieces, bool allPieces) {
    const SCOperand* op = inst->GetSrcOperand(source);
    if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) return false;
    SCInst* combine = op->Definer();
    if (combine == nullptr || combine->opcode != kCombine) return false;
    const uint32_t have = combine->SrcSlotCount();
    const uint32_t pieces = allPieces ? have : (threePieces ? 3 : 2);
    if (have < (allPieces ? 4u : pieces)) return false;
    bool same = true;
    for (uint32_t i = 1; i < pieces && same; ++i)
        same = combine->GetSrcOperand(i) == combine->GetSrcOperand(0) && combine->SrcSubLoc(i) == combine->SrcSubLoc(0);
    if (same) return true;
    if (pieces != 2) return false;
    // Two 16-bit moves of the halves of one permute that joins a value with
    // itself: the combine is that value twice.
    SCInst* lowMove = combine->GetSrcDefInst(0);
    SCInst* highMove = combine->GetSrcDefInst(1);
    const auto halfMove = [](const SCInst* m, uint16_t sub) {
        return m != nullptr && m->opcode == kMove && m->SrcSlotSize(0) == 2 && m->SrcSubLoc(0) == sub;
    };
    if (!halfMove(lowMove, 0) || !halfMove(highMove, 2)) return false;
    SCInst* perm = lowMove->GetSrcDefInst(0);
    if (perm == nullptr || perm != highMove->GetSrcDefInst(0) || perm->opcode != kPerm) return false;
    const SCOperand* selector = perm->GetSrcOperand(2);
    if (selector == nullptr || !selector->IsImmediate() || static_cast<uint32_t>(selector->payload) != kJoinHalves)
        return false;
    if (perm->GetSrcOperand(0) != perm->GetSrcOperand(1) || perm->SrcSubLoc(0) != perm->SrcSubLoc(1) ||
        perm->SrcSlotSize(0) != 4 || perm->SrcSlotSize(1) != 4)
        return false;
    for (uint32_t i = 0; i < 2; ++i)
        combine->SetSrcOperandSub(i, perm->GetSrcOperand(0), perm->SrcSubLoc(0), 4, *compiler, 0);
    return true;
}

} // namespace sc
