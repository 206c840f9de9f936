// The if-split mode's phase of the pixel branch phases: an if arm holding
// more implicit-derivative samples than the hardware's scheduling of one
// arm allows is cut into chunks of at most 20, each after the first in an
// if-construct of its own on a copy of the same condition, one after the
// other behind the original footer:
//
//   H ? B[chunk 1] : G0 -> F0 -> T1 -> L1 ? H1[chunk 2] : G1 -> V1 -> ... -> Ln ? Hn : E -> Vn
//
// The arm's old partner E becomes the last construct's else arm and the
// old footer's phis move to the last footer. A value one chunk makes and a
// later one reads is carried by a phi in the footer of its own construct
// (its undefined partner on the else way, never taken when the chunk that
// reads it runs); a constant-buffer load is loaded again where it is read.
#include "CFG.h"

#include "Block.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

constexpr uint32_t kSamplesPerChunk = 20;

bool IsImplicitDerivativeSample(const IRInst* inst) { return inst->Info() && (inst->Info()->PropertyWord() & 2u); }

uint32_t CountSamples(const Block* block) {
    uint32_t samples = 0;
    for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        if (inst->IsLinked() && IsImplicitDerivativeSample(inst)) ++samples;
    return samples;
}

int32_t PredecessorIndex(Block* block, const Block* predecessor) {
    for (uint32_t i = 0; i < block->PredecessorCount(); ++i)
        if (block->Predecessor(i) == predecessor) return static_cast<int32_t>(i);
    return -1;
}

// A two-way phi's sources by the block each comes from, kept while the
// ways in change and put back where those blocks (or the blocks that take
// their place) then stand.
struct PhiWays {
    IRInst* phi;
    Operand value[2];
};

PhiWays KeepWays(IRInst* phi, Block* footer, Block* const ways[2]) {
    PhiWays kept{phi, {}};
    for (int32_t w = 0; w < 2; ++w)
        if (const int32_t at = PredecessorIndex(footer, ways[w]); at >= 0) kept.value[w] = *phi->GetOperand(at + 1);
    return kept;
}

void RestoreWays(const PhiWays& kept, Block* footer, Block* const ways[2]) {
    for (int32_t w = 0; w < 2; ++w)
        if (const int32_t at = PredecessorIndex(footer, ways[w]); at >= 0)
            *kept.phi->GetOperand(at + 1) = kept.value[w];
}

bool IsTwoWayPhi(const IRInst* inst) {
    return inst->IsLinked() && inst->Opcode() == IrPhi && inst->OperandCount() == 2;
}

} // namespace

bool CFG::SplitLargeIfBranches() {
    bool split = false;
    for (Block* block = FirstBlock(); block; block = NextBlock(block)) {
        Block* header = block->ImmediateDominator();
        if (!header) continue;
        const uint32_t samples = CountSamples(block);
        if (samples <= kSamplesPerChunk) continue;
        // A footer runs whenever its header does: nothing conditional to cut.
        if (header->IsIfHeader() && block == header->Footer()) continue;
        Block* footer = header->IsIfHeader() ? header->Footer() : nullptr;
        Block* thenArm = header->IsIfHeader() ? header->ThenBlock() : nullptr;
        Block* elseArm = header->IsIfHeader() ? header->ElseBlock() : nullptr;
        const auto leadsToFooter = [footer](Block* arm) {
            return arm && arm->SuccessorCount() == 1 && arm->Successor(0) == footer;
        };
        // An if without an else arm goes straight from its header to its
        // footer.
        const bool elseWay = elseArm ? leadsToFooter(elseArm) : header->CountSuccessorEdgesTo(footer) == 1;
        if (block->LoopDepth() != 0 || !header->IsIfHeader() || header->IsStatic() ||
            !(header->Flags() & Block::kFlagAlwaysExecuted) || !leadsToFooter(thenArm) || !elseWay ||
            (block != thenArm && block != elseArm)) {
            if (split) ComputeDominators();
            return false;
        }
        if (block == elseArm) SwapArmsOfValueForm(header);
        block = SplitArm(header, block, samples);
        split = true;
    }
    if (split) ComputeDominators();
    return true;
}

// The arms trade places with their edges and the footer's phi sources; the
// condition's relation is inverted.
void CFG::SwapArmsOfValueForm(Block* header) {
    Block* footer = header->Footer();
    Block* oldThen = header->ThenBlock();
    Block* oldElse = header->ElseBlock();
    Block* const ways[2] = {oldThen, oldElse};
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    auto* kept = scratch->New<ArenaVector<PhiWays>>(scratch);
    for (IRInst* inst = footer->FirstInstruction(); inst && inst != footer->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        if (IsTwoWayPhi(inst)) kept->PushBack(KeepWays(inst, footer, ways));
    header->SwapArms();
    header->RemoveSuccessor(oldThen);
    header->RemoveSuccessor(oldElse);
    header->AddSuccessor(oldElse);
    header->AddSuccessor(oldThen);
    oldThen->RemoveSuccessor(footer);
    oldElse->RemoveSuccessor(footer);
    oldElse->AddSuccessor(footer);
    oldThen->AddSuccessor(footer);
    for (const PhiWays& phi : *kept) RestoreWays(phi, footer, ways);
}

Block* CFG::SplitArm(Block* header, Block* arm, uint32_t samples) {
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    Block* firstFooter = header->Footer();
    Block* oldElse = header->ElseBlock();
    const uint32_t perChunk = samples / ((samples + kSamplesPerChunk - 1) / kSamplesPerChunk);
    // The footer's phis of before the split, moved to the last footer at
    // the end; their ways: the arm's, and the else arm's (or the header's
    // own).
    Block* const oldWays[2] = {arm, oldElse ? oldElse : header};
    auto* oldPhis = scratch->New<ArenaVector<PhiWays>>(scratch);
    for (IRInst* inst = firstFooter->FirstInstruction(); inst && inst != firstFooter->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        if (IsTwoWayPhi(inst)) oldPhis->PushBack(KeepWays(inst, firstFooter, oldWays));
    // An empty else arm in place of the old one, which goes to the last
    // construct (or of the header's own way to the footer).
    if (oldElse) {
        header->RemoveSuccessor(oldElse);
        oldElse->RemoveSuccessor(firstFooter);
        UnlinkBlock(oldElse);
    } else {
        header->RemoveSuccessor(firstFooter);
    }
    Block* emptyElse = Block::Create(Block::Kind::kSimple, this, compiler_);
    InsertBlockBefore(firstFooter, emptyElse);
    header->AddSuccessor(emptyElse);
    emptyElse->AddSuccessor(firstFooter);
    header->SetElseBlock(emptyElse);
    auto* chunks = scratch->New<ArenaVector<SplitChunk>>(scratch);
    chunks->PushBack({arm, emptyElse, firstFooter});
    // The first chunk's samples stay in the arm.
    IRInst* at = arm->FirstInstruction();
    for (uint32_t passed = 0; at && at != arm->ExitMarker() && passed < perChunk; at = static_cast<IRInst*>(at->next))
        if (at->IsLinked() && IsImplicitDerivativeSample(at)) ++passed;
    Block* footer = firstFooter;
    while (at && at != arm->ExitMarker()) {
        Block* after = footer->Successor(0);
        Block* plain = Block::Create(Block::Kind::kSimple, this, compiler_);
        IRInst* condition = header->Condition()->Clone(compiler_);
        Block* next = Block::CreateIfHeader(this, compiler_, condition, nullptr, false);
        RegisterInstOperands(condition);
        for (int32_t k = 1; k <= condition->OperandCount(); ++k)
            if (IRInst* source = condition->GetOperandDef(k)) source->AddUse(useCountBase_);
        Block* chunkArm = next->ThenBlock();
        Block* chunkElse = Block::Create(Block::Kind::kSimple, this, compiler_);
        next->SetElseBlock(chunkElse);
        Block* chunkFooter = next->Footer();
        InsertBlockAfter(footer, plain);
        InsertBlockAfter(plain, next);
        InsertBlockAfter(next, chunkArm);
        InsertBlockAfter(chunkArm, chunkElse);
        InsertBlockAfter(chunkElse, chunkFooter);
        footer->ReplaceSuccessor(after, plain);
        plain->AddSuccessor(next);
        next->AddSuccessor(chunkArm);
        next->AddSuccessor(chunkElse);
        chunkArm->AddSuccessor(chunkFooter);
        chunkElse->AddSuccessor(chunkFooter);
        chunkFooter->AddSuccessor(after);
        // The next samples and what lies between them; what follows the
        // last sample takes a construct of its own when a chunk ends on it,
        // as the first chunk's remainder goes with the second.
        for (uint32_t moved = 0; at && at != arm->ExitMarker() && moved < perChunk;) {
            IRInst* inst = at;
            at = static_cast<IRInst*>(at->next);
            if (inst->IsLinked() && IsImplicitDerivativeSample(inst)) ++moved;
            inst->Unlink();
            chunkArm->Append(inst);
        }
        chunks->PushBack({chunkArm, chunkElse, chunkFooter});
        footer = chunkFooter;
    }
    // The old else arm is the last construct's.
    SplitChunk& last = chunks->At(chunks->Size() - 1);
    if (oldElse) {
        Block* lastHeader = last.arm->Predecessor(0);
        // The footer's ways in stay the arm's, then the else arm's.
        last.otherArm->RemoveSuccessor(last.footer);
        lastHeader->ReplaceSuccessor(last.otherArm, oldElse);
        oldElse->AddSuccessor(last.footer);
        InsertBlockBefore(last.footer, oldElse);
        last.otherArm->RemoveFromCFG();
        lastHeader->SetElseBlock(oldElse);
        last.otherArm = oldElse;
    }
    Block* const lastWays[2] = {last.arm, last.otherArm};
    auto* moved = scratch->New<ArenaVector<IRInst*>>(scratch);
    for (const PhiWays& phi : *oldPhis) {
        phi.phi->Unlink();
        last.footer->InsertAtStart(phi.phi);
        RestoreWays(phi, last.footer, lastWays);
        moved->PushBack(phi.phi);
    }
    RepairChunkValues(*chunks, *moved);
    InvalidateAnalyses();
    return last.footer;
}

// Values crossing chunks, from the last chunk back: a read of what an
// earlier chunk made goes through that chunk's phi (or a constant-buffer
// load again in front of the reader); so do the moved phis' values of the
// arm's way.
void CFG::RepairChunkValues(ArenaVector<SplitChunk>& chunks, ArenaVector<IRInst*>& oldPhis) {
    const int32_t base = useCountBase_;
    const auto chunkOf = [&chunks](const IRInst* def) -> int32_t {
        for (uint32_t i = 0; i < chunks.Size(); ++i)
            if (def && def->GetBlock() == chunks.At(i).arm) return static_cast<int32_t>(i);
        return -1;
    };
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    auto* carried = scratch->New<ArenaVector<IRInst*>>(scratch);
    const auto carrier = [&](int32_t chunk, IRInst* def) {
        SplitChunk& c = chunks.At(static_cast<uint32_t>(chunk));
        for (IRInst* phi : *carried)
            if (phi->GetBlock() == c.footer && phi->GetOperandDef(PredecessorIndex(c.footer, c.arm) + 1) == def)
                return phi;
        VRegInfo* reg = def->GetDstValue();
        const uint64_t mask = def->GetOperand(0)->component;
        IRInst* undefined = IRInst::Create(IrUndefined, compiler_, true);
        undefined->SetFlags2(IRInst::kFlag2Destination);
        undefined->SetOperandVReg(0, reg, compiler_);
        undefined->SetOperandSwizzle(0, mask);
        AppendInst(undefined, c.otherArm);
        IRInst* phi = IRInst::Create(IrPhi, compiler_, true);
        phi->SetFlags2(IRInst::kFlag2Destination);
        phi->SetOperandVReg(0, reg, compiler_);
        phi->SetOperandSwizzle(0, mask);
        IRInst* const sources[2] = {def, undefined};
        Block* const ways[2] = {c.arm, c.otherArm};
        for (int32_t w = 0; w < 2; ++w) {
            const int32_t i = PredecessorIndex(c.footer, ways[w]) + 1;
            phi->SetOperandVReg(i, reg, compiler_);
            phi->SetOperandSwizzle(i, IRInst::kIdentitySwizzle);
            phi->AttachOperandValue(i, sources[w], compiler_);
            sources[w]->AddUse(base);
        }
        phi->SetOperandCount(2);
        c.footer->InsertAtStart(phi);
        RegisterInstOperands(phi);
        carried->PushBack(phi);
        return phi;
    };
    const auto repoint = [&](IRInst* reader, int32_t operand, IRInst* value) {
        reader->GetOperandDef(operand)->DropUse();
        reader->AttachOperandValue(operand, value, compiler_);
        value->AddUse(base);
    };
    for (uint32_t m = chunks.Size(); m-- > 1;) {
        Block* arm = chunks.At(m).arm;
        for (IRInst* inst = arm->FirstInstruction(); inst && inst != arm->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            if (!inst->IsLinked()) continue;
            for (int32_t j = 1; j <= inst->OperandCount(); ++j) {
                IRInst* def = inst->GetOperandDef(j);
                const int32_t chunk = chunkOf(def);
                if (chunk < 0 || chunk >= static_cast<int32_t>(m) || !def->HasDestination() || !def->GetDstValue())
                    continue;
                bool loadsAgain = def->Opcode() == IrCbLoad;
                for (int32_t k = 1; loadsAgain && k <= def->OperandCount(); ++k)
                    loadsAgain = chunkOf(def->GetOperandDef(k)) < 0;
                if (loadsAgain) {
                    IRInst* again = def->Clone(compiler_);
                    arm->InsertBefore(inst, again);
                    for (int32_t k = 1; k <= again->OperandCount(); ++k)
                        if (IRInst* source = again->GetOperandDef(k)) source->AddUse(base);
                    repoint(inst, j, again);
                    continue;
                }
                repoint(inst, j, carrier(chunk, def));
            }
        }
    }
    const auto last = static_cast<int32_t>(chunks.Size() - 1);
    SplitChunk& lastChunk = chunks.At(chunks.Size() - 1);
    const int32_t armWay = PredecessorIndex(lastChunk.footer, lastChunk.arm) + 1;
    for (IRInst* phi : oldPhis) {
        IRInst* def = phi->GetOperandDef(armWay);
        const int32_t chunk = chunkOf(def);
        if (chunk >= 0 && chunk < last && def->GetDstValue()) repoint(phi, armWay, carrier(chunk, def));
    }
}

} // namespace sc
