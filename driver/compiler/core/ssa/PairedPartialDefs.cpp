// Packed two-half operations written component by component: an IL register
// whose x and y (or z and w) come from two packed instructions becomes one
// packed instruction writing both halves. The later instruction takes the
// earlier one's half of each source pair through a copy placed before the
// earlier instruction, so a redefinition between the two cannot change
// what the merged instruction reads.
//
//   before:  r0.x___ = op858 a, b, c, d, r0      (a, c: its lower halves)
//            r0._y__ = op858 e, f, g, h, r0      (f, h: its upper halves)
//   after:   t1 = op824 a          t2 = op824 c
//            r0.x___ = op858 a, b, c, d, r0
//            r0.xy__ = op858 t1, f, t2, h, r0
#include "SSAValues.h"

#include "core/Compiler.h"
#include "frontend/CFG.h"
#include "frontend/VRegInfo.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstPrefetch.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCOpcodeInfo.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

namespace sc {

using namespace ssa;

namespace {

bool IsPackedTwoHalf(const SCInst* inst) {
    return (SCOpcodeInfo::Row(inst->opcode).flagWord & SCOpcodeInfo::FlagPacksTwo) != 0;
}

int32_t& MaskOf(SCInst* inst) { return inst->GetDst(0)->number; }

void MarkWritten(SCInst* inst, uint32_t first) {
    int32_t& mask = MaskOf(inst);
    auto bits = static_cast<uint32_t>(mask);
    for (uint32_t c = first; c < first + 2; ++c) bits = (bits & ~(0xffu << (8 * c))) | (kWritten << (8 * c));
    mask = static_cast<int32_t>(bits);
}

bool WritesBoth(SCInst* inst, uint32_t first) { return Writes(MaskOf(inst), first) && Writes(MaskOf(inst), first + 1); }

// The previous value a partial write carries sits behind the operation's
// own sources; an instruction without it keeps every source.
void DropCarriedValue(SCInst* inst) {
    if (inst->SrcSlotCount() > static_cast<uint32_t>(inst->GetNumSrcs())) inst->RemoveSrc(inst->SrcSlotCount() - 1);
}

uint8_t Bit(uint8_t mask, uint32_t n) { return n < 8 ? static_cast<uint8_t>((mask >> n) & 1u) : 0; }

} // namespace

SCInst* Compiler::MergePartialDefPair(SCInst* first, SCInst* second) {
    if (first == nullptr || second == nullptr || first == second) return nullptr;
    if (first->opcode != second->opcode || !first->IsVectorInst() || !second->IsVectorInst()) return nullptr;
    if (first->block == nullptr || first->block != second->block) return nullptr;
    SCInstVectorAlu* a = first->AsVectorAlu();
    SCInstVectorAlu* b = second->AsVectorAlu();
    if (a == nullptr || b == nullptr) return nullptr;
    if ((a->outputControl & 1u) != (b->outputControl & 1u) || a->omod != b->omod) return nullptr;
    SCInstVectorAlu* early = first->id < second->id ? a : b;
    SCInstVectorAlu* late = early == a ? b : a;
    const uint32_t count = early->SrcSlotCount();
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        // The earlier instruction's half of the pair.
        const uint32_t k = late == a ? i + 1 : i;
        const SCOperand* from = early->GetSrcOperand(k);
        if (from == nullptr) continue;
        VRegInfo* t = GetFrontEndCFG()->FindOrCreateVReg(kTypeR, NextDescendingId(), 0);
        SCInst* copy = SCInst::Create(*this, kOpMove);
        copy->SetDstValue(0, t);
        if (from->kind == OPERAND_VALUE_REF) {
            copy->SetSrcValue(0, ValueOf(from));
            copy->SetSrcSwizzle(0, static_cast<uint32_t>(from->number));
        } else {
            copy->SetSrcOperand(0, early->GetSrcOperand(k));
            copy->SetSrcSlotSize(0, early->SrcSlotSize(k));
            copy->SetSrcByteOffset(0, early->SrcSubLoc(k));
        }
        if (SCInstVectorAlu* move = copy->AsVectorAlu()) {
            move->negMask = Bit(early->negMask, k);
            move->absMask = Bit(early->absMask, k);
        }
        SCBlock::InsertBefore(early->block, early, copy);
        late->SetSrcValue(k, t);
        late->SetSrcSwizzle(k, 0x03020100u);
        if (k < 8) {
            late->negMask = static_cast<uint8_t>(late->negMask & ~(1u << k));
            late->absMask = static_cast<uint8_t>(late->absMask & ~(1u << k));
        }
    }
    return late;
}

void Compiler::MergePairedPartialDefs() {
    SCCFG& cfg = *MachineCFG();
    if (cfg.packedTwoHalfMade == 0) return;
    Arena& scratch = ir::PassArena(*this);
    const uint32_t valueCount = RegisterIdsIssued();
    // Each value's packed definitions in program order, by value id, until
    // another instruction is found defining it as well: from there on the
    // value is only marked mixed, and the list it may already hold is
    // passed over, since nothing of a mixed value is merged.
    ArenaVector<ArenaVector<SCInst*>*> defs(&scratch, true);
    ArenaVector<uint8_t> mixed(&scratch, true);
    StreamAhead stream;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            VRegInfo* v = inst->GetDstCount() > 0 ? DstValue(inst, 0) : nullptr;
            if (v == nullptr || static_cast<uint32_t>(v->Id()) >= valueCount) continue;
            const auto id = static_cast<uint32_t>(v->Id());
            if (!IsPackedTwoHalf(inst)) {
                mixed[id] = 1;
                continue;
            }
            if (mixed[id]) continue;
            ArenaVector<SCInst*>*& list = defs[id];
            if (list == nullptr) list = scratch.New<ArenaVector<SCInst*>>(&scratch);
            list->PushBack(inst);
        }
    for (uint32_t id = 0; id < defs.Size(); ++id) {
        ArenaVector<SCInst*>* list = defs[id];
        if (list == nullptr || list->Size() < 2 || mixed[id]) continue;
        SCInst* last[4] = {};
        for (uint32_t n = 0; n < list->Size(); ++n) {
            SCInst* d = list->At(n);
            for (uint32_t c = 0; c < 4; ++c)
                if (Writes(MaskOf(d), c)) last[c] = d;
            SCInst* low = nullptr;
            if (last[0] != last[1] && (low = MergePartialDefPair(last[0], last[1])) != nullptr) {
                MarkWritten(low, 0);
                last[0] = last[1] = low;
            }
            if (last[2] != last[3]) {
                SCInst* high = MergePartialDefPair(last[2], last[3]);
                if (high != nullptr) {
                    MarkWritten(high, 2);
                    last[2] = last[3] = high;
                    if (WritesBoth(high, 0)) {
                        DropCarriedValue(high);
                        continue;
                    }
                }
            }
            if (low != nullptr && WritesBoth(low, 0) && WritesBoth(low, 2)) DropCarriedValue(low);
        }
    }
}

} // namespace sc
