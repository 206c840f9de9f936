// A four-dword phi whose two incoming values are both built from four
// single dwords becomes four one-dword phis joined after the phis:
//
//   c0 = combine a0, a1, a2, a3        c0, c1 as before (dead once unread)
//   c1 = combine b0, b1, b2, b3   ->   p0 = phi a0, b0  ...  p3 = phi a3, b3
//   p  = phi c0, c1                    p  = combine p0, p1, p2, p3
//
// The passes after it then see one value per dword and fold through it.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstPrefetch.h"
#include "SCOpcodes.h"
#include "SCOperand.h"

#include <vector>

namespace sc {

namespace {

constexpr int kWideSize = 16;
constexpr uint32_t kParts = 4;

bool IsVectorRegister(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

// The four-part combine defining a phi source, or null.
SCInst* FourPartCombine(const SCInst* phi, uint32_t slot) {
    const SCOperand* op = phi->GetSrcOperand(slot);
    if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) return nullptr;
    SCInst* def = op->Definer();
    if (def == nullptr || def->opcode != SCOpCombine || def->SrcSlotCount() != kParts) return nullptr;
    return def;
}

SCOperand* NewDwordTemp(SCInst* inst, MachineSession& compiler) {
    inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_VECTOR_TEMP)), 4);
    return inst->GetDst(0);
}

bool IsWidePhi(const SCInst* phi) {
    const SCOperand* dst = phi->GetDstCount() > 0 ? phi->GetDst(0) : nullptr;
    return dst != nullptr && IsVectorRegister(dst->kind) && dst->size == kWideSize && phi->SrcSlotCount() == 2;
}

// Splits a wide phi whose two sources are four-part combines; false leaves
// it as it is.
bool SplitPhi(SCInst* phi, MachineSession& compiler) {
    SCInst* c0 = FourPartCombine(phi, 0);
    SCInst* c1 = c0 != nullptr ? FourPartCombine(phi, 1) : nullptr;
    if (c1 == nullptr) return false;
    SCBlock* block = phi->block;
    // The join takes over the phi's operand, so its readers now read the
    // joined dwords.
    SCInst* join = SCInst::Create(compiler, SCOpCombine);
    join->SetDstOperand(0, phi->GetDst(0));
    block->InsertAfterPhis(join);
    join->SetSrcOperand(3, NewDwordTemp(phi, compiler));
    for (uint32_t k = 0; k + 1 < kParts; ++k) {
        SCInst* part = phi->Clone(ir::InstArena(compiler), compiler);
        join->SetSrcOperand(k, NewDwordTemp(part, compiler));
        part->CopySrcFrom(0, k, c0, compiler);
        part->CopySrcFrom(1, k, c1, compiler);
        SCBlock::InsertBefore(block, phi, part);
    }
    phi->CopySrcFrom(0, kParts - 1, c0, compiler);
    phi->CopySrcFrom(1, kParts - 1, c1, compiler);
    return true;
}

// A walk of the blocks reads each one's first phi and its destination; the
// layout's look-ahead asks for the blocks themselves.
constexpr uint32_t kFirstPhiAhead = 6;
constexpr uint32_t kFirstPhiDstAhead = 3;

[[gnu::always_inline]] inline void PrefetchDst(const SCInst* inst) {
    if (inst != nullptr && inst->GetDstCount() > 0) __builtin_prefetch(inst->GetDst(0));
}

// A split reads, one behind the other, the phi, its source operands, the
// combines defining them, their source slots and the operands those name:
// each is asked for once what it is read through has had time to arrive.
constexpr size_t kPhiAhead = 10;
constexpr size_t kPhiSrcsAhead = 8;
constexpr size_t kCombinesAhead = 6;
constexpr size_t kCombineSlotsAhead = 4;
constexpr size_t kCombineSrcsAhead = 2;

// The combine a phi's source names, when it is read without the checks a
// split makes; only ever asked for, never read through.
[[gnu::always_inline]] inline const SCInst* SourceDefiner(const SCInst* phi, uint32_t slot) {
    const SCOperand* op = phi->GetSrcOperand(slot);
    return op != nullptr && SCOperand::IsTempKind(op->kind) ? op->Definer() : nullptr;
}

[[gnu::always_inline]] inline void PrefetchSplitAhead(const std::vector<SCInst*>& wide, size_t i) {
    const size_t n = wide.size();
    if (i + kPhiAhead < n) PrefetchInst(wide[i + kPhiAhead]);
    if (i + kPhiSrcsAhead < n) PrefetchSrcOperands(wide[i + kPhiSrcsAhead]);
    if (i + kCombinesAhead < n) PrefetchSrcDefiners(wide[i + kCombinesAhead]);
    for (uint32_t slot = 0; slot < 2; ++slot) {
        if (i + kCombineSlotsAhead < n)
            if (const SCInst* def = SourceDefiner(wide[i + kCombineSlotsAhead], slot))
                __builtin_prefetch(&def->srcs[kParts - 1]);
        if (i + kCombineSrcsAhead < n)
            if (const SCInst* def = SourceDefiner(wide[i + kCombineSrcsAhead], slot))
                for (uint32_t k = 0; k < kParts && k < def->SrcSlotCount(); ++k)
                    __builtin_prefetch(def->GetSrcOperand(k));
    }
}

} // namespace

bool SCCFG::SplitWidePhis() {
    // The phis a split can apply to, in the order a walk of the blocks meets
    // them: those of four vector dwords and two sources. A split's own phis
    // are one dword wide, and no other phi's destination or sources change,
    // so this list is read in place of every block on each round.
    std::vector<SCInst*> wide;
    const SCBlockLayout& layout = Layout();
    SCBlock* const* blocks = layout.Data();
    for (uint32_t i = 0; i < layout.Size(); ++i) {
        PrefetchBlocksAbove(blocks, layout.Size(), i);
        if (i + kFirstPhiAhead < layout.Size()) PrefetchInst(blocks[i + kFirstPhiAhead]->FirstInst());
        if (i + kFirstPhiDstAhead < layout.Size()) PrefetchDst(blocks[i + kFirstPhiDstAhead]->FirstInst());
        for (SCInst* phi = blocks[i]->FirstInst(); phi != nullptr && phi->opcode == SCOpPhi; phi = phi->NextInBlock())
            if (IsWidePhi(phi)) wide.push_back(phi);
    }
    bool changed = false;
    // A split's join now defines the value its phi defined, so a phi that
    // reads it may split too: in the same round when it comes later, in the
    // next when it came earlier (a loop header's across the back edge).
    for (bool again = !wide.empty(); again;) {
        again = false;
        size_t kept = 0;
        for (size_t i = 0; i < wide.size(); ++i) {
            PrefetchSplitAhead(wide, i);
            if (SplitPhi(wide[i], *compiler))
                changed = again = true;
            else
                wide[kept++] = wide[i];
        }
        wide.resize(kept);
    }
    return changed;
}

} // namespace sc
