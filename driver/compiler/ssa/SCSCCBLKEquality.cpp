// Equality on an edge: below the successor an integer test x == y sends
// control to when it holds (or x != y when it fails), x is y, so the reads
// of x there read y instead; a constant y becomes known to every rule that
// follows.
//
//   B1: if (x == 5) -> B2          B2: a = x + 1     (B2 itself unchanged)
//                                  B3: b = x * 2  =>  b = 5 * 2
//
// Only integer compares: a float x == y also holds for +0 and -0, which
// differ in what they compute. The successor must have no other way in, or
// the blocks below it would also run where the test was never made.
#include "SCSCCBLK.h"

#include "IRContext.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace sc {

namespace {

// The slot reads y in x's place; its own extension and modifiers stay.
void ReadInstead(SCInst* user, uint32_t slot, const SCInst* k, MachineSession& compiler) {
    SCInstVectorAlu* alu = user->AsVectorAlu();
    const uint8_t neg = alu != nullptr ? alu->negMask : 0, abs = alu != nullptr ? alu->absMask : 0;
    const int extend = user->GetSrcExtend(slot);
    const SCOperand* y = k->GetSrcOperand(1);
    if (y->kind == OPERAND_IMMEDIATE)
        // A fresh immediate: the compare's own is changed through its slot.
        user->SetSrcImmedSized(slot, y->payload, static_cast<int>(user->SrcSlotSize(slot)));
    else
        user->SetSrcOperandSub(slot, const_cast<SCOperand*>(y), static_cast<int32_t>(k->SrcSubLoc(1)),
                               static_cast<int32_t>(k->SrcSlotSize(1)), compiler, extend);
    if (alu != nullptr) {
        alu->negMask = neg;
        alu->absMask = abs;
    }
}

} // namespace

void SC_SCCBLK::NumberDominatorTree() {
    domNumbered_ = true;
    places_.Number(cfg_, ir::PassArena(*cfg_.compiler));
}

bool SC_SCCBLK::StrictlyDominatedBy(const SCBlock* block, const SCBlock* by) const {
    if (block == nullptr || block == by) return false;
    if (places_.PlaceOf(block) != 0 && places_.PlaceOf(by) != 0) return places_.StrictlyDominates(by, block);
    for (const SCBlock* d = block->Idom(); d != nullptr; d = d->Idom())
        if (d == by) return true;
    return false;
}

void SC_SCCBLK::PropagateEquality(const SCInst* k, SCBlock* block, bool trueSuccessor) {
    constexpr uint32_t kEq = 1, kNe = 2;
    const uint32_t b = k->GetCondition();
    if (!((b == kEq && trueSuccessor) || (b == kNe && !trueSuccessor))) return;
    if (!IsIntegerCompare(k->opcode) || block->PredecessorCount() != 1 || k->SrcSlotCount() < 2) return;
    const SCOperand* x = k->GetSrcOperand(0);
    const SCOperand* y = k->GetSrcOperand(1);
    if (x == nullptr || y == nullptr || !SCOperand::IsTempKind(x->kind) || k->SrcSlotSize(0) != k->SrcSlotSize(1) ||
        (y->kind != OPERAND_IMMEDIATE && !SCOperand::IsTempKind(y->kind)))
        return;
    MachineSession& compiler = *cfg_.compiler;
    if (uses_ == nullptr) {
        uses_ = ir::NewInArena<SCOperandUseMap>(ir::PassArena(compiler), compiler);
        uses_->Build();
    }
    if (!domNumbered_) NumberDominatorTree();
    // Whether the slot still reads x as the compare does; if so it reads y.
    const auto rewrite = [&](const SCUseEntry& use) {
        SCInst* user = use.inst;
        if (!StrictlyDominatedBy(user->block, block) || user->GetSrcOperand(use.slot) != x ||
            user->SrcSubLoc(use.slot) != k->SrcSubLoc(0) || user->SrcSlotSize(use.slot) != k->SrcSlotSize(0))
            return false;
        ReadInstead(user, use.slot, k, compiler);
        uses_->RemoveUse(x, use);
        if (y->kind != OPERAND_IMMEDIATE) uses_->AddUse(y, user, use.slot);
        return true;
    };
    if (PlaceOf(block) == 0) {
        SCUseList reads(ArenaAllocator<SCUseEntry>(&ir::PassArena(compiler)));
        uses_->CopyUsesOf(x, reads);
        bool rewritten = false;
        for (const SCUseEntry& use : reads) rewritten = rewrite(use) || rewritten;
        // x's list by place, if made, would still hold the reads just moved.
        if (rewritten) readsByPlace_.erase(x);
    } else {
        std::vector<PlacedRead>& placed = ReadsByPlace(x);
        std::vector<uint32_t> below;
        ReadsBelow(placed, block, below);
        for (const uint32_t at : below)
            if (rewrite(placed[at].use)) placed[at].use.inst = nullptr;
    }
    if (y->kind != OPERAND_IMMEDIATE) readsByPlace_.erase(y);
}

std::vector<SC_SCCBLK::PlacedRead>& SC_SCCBLK::ReadsByPlace(const SCOperand* x) {
    auto [it, made] = readsByPlace_.try_emplace(x);
    std::vector<PlacedRead>& placed = it->second;
    if (!made) return placed;
    SCUseList reads(ArenaAllocator<SCUseEntry>(&ir::PassArena(*cfg_.compiler)));
    uses_->CopyUsesOf(x, reads);
    placed.reserve(reads.size());
    for (uint32_t i = 0; i < reads.size(); ++i)
        placed.push_back(PlacedRead{PlaceOf(reads[i].inst->block), i, reads[i]});
    std::sort(placed.begin(), placed.end(), [](const PlacedRead& a, const PlacedRead& b) {
        return a.place != b.place ? a.place < b.place : a.position < b.position;
    });
    return placed;
}

void SC_SCCBLK::ReadsBelow(const std::vector<PlacedRead>& placed, const SCBlock* block,
                           std::vector<uint32_t>& below) const {
    const auto placeBelow = [&](uint32_t place) {
        return std::partition_point(placed.begin(), placed.end(),
                                    [&](const PlacedRead& r) { return r.place < place; }) -
               placed.begin();
    };
    // A read outside the walk is judged by walking its dominators.
    const auto outside = static_cast<size_t>(placeBelow(1));
    const auto first = static_cast<size_t>(placeBelow(places_.PlaceOf(block) + 1));
    const auto last = static_cast<size_t>(placeBelow(places_.LastBelow(block) + 1));
    for (size_t i = 0; i < outside; ++i)
        if (placed[i].use.inst != nullptr) below.push_back(static_cast<uint32_t>(i));
    for (size_t i = first; i < last; ++i)
        if (placed[i].use.inst != nullptr) below.push_back(static_cast<uint32_t>(i));
    std::sort(below.begin(), below.end(),
              [&](uint32_t a, uint32_t b) { return placed[a].position < placed[b].position; });
}

} // namespace sc
