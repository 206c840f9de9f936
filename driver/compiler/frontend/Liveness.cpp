#include "CFG.h"

#include "FrontEndSession.h"
#include "IRInst.h"
#include "VRegInfo.h"
#include "support/Arena.h"
#include "support/BitVector.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
// An instruction that writes only part of its register, or no register
// value: it does not kill what the register held.
constexpr uint32_t kFlagNoFullWrite = 1u << 1;

// The temporary an operand names, as its id; -1 for anything else.
int32_t TempId(const Operand* operand) {
    if (!operand || !operand->vreg || operand->vreg->RegType() != kTypeR || operand->vreg->Id() < 0) return -1;
    return operand->vreg->Id();
}

bool SameBits(const BitVector& a, const BitVector& b) {
    for (uint64_t w = 0; w < a.WordCount(); ++w)
        if (a.Word(w) != b.Word(w)) return false;
    return true;
}

} // namespace

void IRInst::AddUseDef(BitVector* use, BitVector* def) const {
    for (int32_t i = operandCount_; i >= 1; --i) {
        const int32_t id = TempId(GetOperand(i));
        if (id >= 0 && static_cast<uint64_t>(id) < use->BitCount() && !def->Test(static_cast<uint64_t>(id)))
            use->Set(static_cast<uint64_t>(id));
    }
    if (!HasDestination() || (flags_ & kFlagNoFullWrite)) return;
    const int32_t id = TempId(GetOperand(0));
    if (id >= 0 && static_cast<uint64_t>(id) < def->BitCount()) def->Set(static_cast<uint64_t>(id));
}

void IRInst::AddUseDefByNumber(BitVector* use, BitVector* def) const {
    for (int32_t i = operandCount_; i >= 1; --i) {
        const IRInst* source = GetOperandDef(i);
        if (!source || !source->DefinesRegisterValue()) continue;
        const auto number = static_cast<uint64_t>(source->Number());
        if (number < use->BitCount() && !def->Test(number)) use->Set(number);
    }
    if (DefinesRegisterValue() && static_cast<uint64_t>(number_) < def->BitCount())
        def->Set(static_cast<uint64_t>(number_));
}

void Block::ComputeUseDefByNumber() {
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaScratch);
    const uint64_t universe = compiler_->InstructionIdsIssued();
    use_ = BitVector::Create(universe, arena);
    def_ = BitVector::Create(universe, arena);
    for (IRInst* inst = FirstInstruction(); inst && inst != ExitMarker(); inst = static_cast<IRInst*>(inst->next))
        if (inst->Flags() & IRInst::kFlagLive) inst->AddUseDefByNumber(use_, def_);
}

void Block::ComputeUseDef(uint64_t universe, Arena* arena) {
    use_ = BitVector::Create(universe, arena);
    def_ = BitVector::Create(universe, arena);
    for (IRInst* inst = FirstInstruction(); inst && inst != ExitMarker(); inst = static_cast<IRInst*>(inst->next))
        if (inst->Flags() & IRInst::kFlagLive) inst->AddUseDef(use_, def_);
    liveIn_ = BitVector::Create(universe, arena);
    liveOut_ = BitVector::Create(universe, arena);
}

void CFG::ComputeLiveness() {
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
    // The universe: every temporary id the graph's instructions name.
    int32_t highest = -1;
    for (Block* block = FirstBlock(); block; block = NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            for (int32_t i = 0; i <= inst->OperandCount(); ++i) {
                const int32_t id = TempId(inst->GetOperand(i));
                if (id > highest) highest = id;
            }
    const uint64_t universe = static_cast<uint64_t>(highest + 1);
    for (Block* block = FirstBlock(); block; block = NextBlock(block)) block->ComputeUseDef(universe, arena);

    // The order is computed afresh: a cached one may predate the last
    // change of the block list.
    InvalidateAnalyses();
    Block** order = GetPostOrder();
    const uint32_t count = OrderCount();
    BitVector* scratch = BitVector::Create(universe, arena);
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t n = 1; n <= count; ++n) {
            Block* block = order[n];
            scratch->ClearAll();
            for (uint32_t s = 0; s < block->SuccessorCount(); ++s)
                if (Block* successor = block->Successor(s)) scratch->OrWith(*successor->LiveIn());
            if (!SameBits(*scratch, *block->LiveOut())) {
                block->LiveOut()->CopyFrom(*scratch);
                changed = true;
            }
            for (uint64_t w = 0; w < scratch->WordCount(); ++w)
                scratch->SetWord(w, block->UseSet()->Word(w) | (block->LiveOut()->Word(w) & ~block->DefSet()->Word(w)));
            if (!SameBits(*scratch, *block->LiveIn())) {
                block->LiveIn()->CopyFrom(*scratch);
                changed = true;
            }
        }
    }
}

} // namespace sc
