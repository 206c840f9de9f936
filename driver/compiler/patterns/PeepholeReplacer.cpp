/*
 * Turns a match's bindings into real instructions, links them into the block and removes the
 * sources that nothing reads any more. Replace walks the target graph in order and binds new
 * results in the matcher, so that later targets can read them; new instructions wait in pending_
 * until their place is known. Retire and SweepDead then feed each other through deadCandidates_,
 * so a chain of dead definitions goes in one call. The context's realisedGain is charged for what
 * is made and credited for what is retired. NoteRegisteredInsts prepares a quick answer for the
 * sweep, which asks the graph's set directly when there is no note.
 */
#include "PeepholeReplacer.h"

#include "IRContext.h"
#include "PeepholeMatcher.h"
#include "PeepholePattern.h"
#include "RegisteredInstSet.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"
#include "SCOpndPatternDescData.h"
#include "SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

// The instruction whose retired state we track lives outside the IR flags:
// retired instructions are unlinked, so a null block marks them.
bool IsRetired(const SCInst& inst) { return inst.block == nullptr; }

// Retire applies the same kind test when it removes uses, so the two must change together or the
// use counts drift.
void RecordUse(SCOperandUseMap& uses, SCInst& inst, uint32_t slot) {
    const SCOperand* operand = inst.GetSrcOperand(slot);
    if (operand != nullptr && !SCOperand::IsNonRegisterKind(operand->kind)) uses.AddUse(operand, &inst, slot);
}

} // namespace

PeepholeReplacer::PeepholeReplacer(MachineSession& compiler, PeepholeMatcher& matcher, SCOperandUseMap& uses)
    : compiler_(compiler), matcher_(matcher), uses_(uses) {}

// Going in one after another before the same instruction keeps their order: pending A and B before
// X gives A, B, X. Clearing the list means a later call places just what has been made since.
void PeepholeReplacer::InsertPendingBefore(SCInst& before) {
    for (SCInst* inst : pending_) SCBlock::InsertBefore(before.block, &before, inst);
    pending_.clear();
}

void PeepholeReplacer::Replace(PeepholeContext& ctx, SCInst& root) {
    PeepholePattern& pattern = *ctx.pattern;
    // These start afresh for each rewrite, while retired_ keeps growing over the pass.
    ctx.realisedGain = 0;
    deadCandidates_.clear();
    pending_.clear();
    made_.clear();
    for (int32_t t = 0; t < pattern.TargetCount(); ++t) {
        SCInst& target = *pattern.TargetInst(t);
        const SCInstPatternDescData* desc = SCInstPatternDescData::Of(target);
        // The index the match settled on also picks the target's opcode: with a list of A, B, C
        // and index 1, the new instruction becomes B. A negative index or a single-entry list
        // leaves the target's own opcode.
        uint32_t opcode = target.opcode;
        if (desc != nullptr && desc->opcodeList != nullptr && desc->opcodeList->Size() > 1 &&
            ctx.alternativeIndex >= 0) {
            opcode = static_cast<uint32_t>(desc->opcodeList->At(static_cast<uint32_t>(ctx.alternativeIndex)));
        }
        // A copy by the target's class: its attributes (clamp, output shift,
        // float mode, condition code, offsets, ...) are what the pattern
        // gives the new instruction; an alternative opcode is of the same
        // class, so it replaces the opcode in place.
        SCInst* inst = target.Clone(ir::InstArena(compiler_), compiler_);
        inst->opcode = opcode;
        pending_.push_back(inst);
        made_.push_back(inst);
        matcher_.BindInst(target, inst);
        ctx.realisedGain -= inst->GetCost(compiler_);

        for (uint32_t k = 0; k < target.GetDstCount(); ++k) {
            const SCOperand* patternDst = target.GetDst(k);
            const SCOpndPatternDescData* dstDesc = patternDst ? SCOpndPatternDescData::Of(*patternDst) : nullptr;
            // Here the new instruction takes over the very operand that a matched source defined,
            // so its readers need no rewiring. The old definer has to be read before SetDstOperand
            // hands the operand on.
            if (dstDesc != nullptr && (dstDesc->flags & SCOpndPatternDescData::kBoundById) != 0 &&
                dstDesc->link != nullptr) {
                const SCOpndPatternDescData* linked = SCOpndPatternDescData::Of(*dstDesc->link);
                SCOperand* taken = linked ? matcher_.BoundOperand(linked->id).operand : nullptr;
                if (taken == nullptr) continue; // an optional result that was not there
                SCInst* previous = taken->Definer();
                deadCandidates_.push_back(previous);
                inst->SetDstOperand(k, taken);
                if (previous != nullptr) {
                    // Without the inherited flag, the dead sweep could later drop an instruction
                    // whose predecessor had to stay.
                    inst->flags |= previous->flags & SCInst::FlagRequired;
                    // Placing the new code where the old definer stands, and not at the root,
                    // keeps the result defined ahead of readers that lie between the two. Targets
                    // still pending go in with it, in order.
                    if (previous->block != nullptr) InsertPendingBefore(*previous);
                }
                continue;
            }
            const uint32_t kind = patternDst ? patternDst->kind : OPERAND_VECTOR_TEMP;
            const int size = patternDst && patternDst->size ? patternDst->size : 4;
            // Kinds in this range get a fresh register number; the others get -1. A pattern result
            // without a size counts as 4 bytes.
            const bool temporary = kind >= OPERAND_VECTOR_TEMP && kind <= 12;
            inst->SetDst(k, kind, temporary ? static_cast<int32_t>(ir::NextRegNumber(compiler_, kind)) : -1, size);
            if (dstDesc != nullptr) {
                // Later targets that read this result find the new operand under the descriptor's
                // id.
                matcher_.BindOperand(dstDesc->id, {inst->GetDst(k), 0, static_cast<uint16_t>(size)});
            }
        }

        for (uint32_t i = 0; i < target.srcs.Count(); ++i) {
            const SCOperand* patternSrc = target.GetSrcOperand(i);
            const SCOpndPatternDescData* srcDesc = patternSrc ? SCOpndPatternDescData::Of(*patternSrc) : nullptr;
            // A source is filled in one of three ways, tried in this order: an immediate the
            // pattern fixes, a slot copied from a matched instruction through the two maps, or the
            // operand bound to the descriptor's id.
            SCInst* from =
                desc && desc->sourceInstMap && i < desc->sourceInstMap->Size() ? desc->sourceInstMap->At(i) : nullptr;
            if (patternSrc != nullptr &&
                (srcDesc == nullptr || (srcDesc->flags & SCOpndPatternDescData::kImmediateValue))) {
                if (srcDesc != nullptr && srcDesc->valueIsLaneMask) {
                    // A true lane mask has as many one bits as the target's mask register: 64 when
                    // that is 8 bytes wide, otherwise 32. A false one is 0 at either width.
                    const bool wide = ir::Target(compiler_).GetRegKindSize(OPERAND_LANE_MASK_TEMP) == 8;
                    inst->SetSrcImmed64(i, srcDesc->laneMask ? (wide ? ~uint64_t{0} : 0xFFFFFFFFu) : 0);
                } else {
                    inst->SetSrcImmedSized(i, patternSrc->payload, target.srcs[i].size ? target.srcs[i].size : 4);
                }
                continue;
            }
            if (from != nullptr) {
                SCInst* matched = matcher_.BoundInst(*from);
                const auto j = static_cast<uint32_t>(desc->operandIndexMap->At(i));
                // If the match took this instruction's first two sources exchanged, the pattern's
                // source 0 sits in slot 1 and source 1 in slot 0. Slots from 2 on stay where they
                // are.
                const uint32_t jSwapped = j < 2 && matcher_.SwappedSources(*from) ? 1 - j : j;
                if (matched == nullptr || jSwapped >= matched->srcs.Count()) continue;
                const SCSrcSlot& slot = matched->srcs[jSwapped];
                if (slot.operand == nullptr) continue;
                // Position and size come from the matched slot, so a read of part of a register
                // stays a read of the same part.
                inst->SetSrcOperandSub(i, slot.operand, slot.subLoc, slot.size, compiler_, 0);
                RecordUse(uses_, *inst, i);
                continue;
            }
            if (srcDesc == nullptr) continue;
            const PeepholeOperandBinding& bound = matcher_.BoundOperand(srcDesc->id);
            if (bound.operand == nullptr) continue;
            inst->SetSrcOperand(i, bound.operand);
            inst->srcs[i].subLoc = target.srcs[i].subLoc;
            // A size of 0 in the pattern means none was given, so the one SetSrcOperand left is
            // kept.
            if (target.srcs[i].size != 0) inst->srcs[i].size = target.srcs[i].size;
            RecordUse(uses_, *inst, i);
        }
    }
    // This places the targets made since the last takeover. If the last target took over the
    // root's result, the list is already empty.
    InsertPendingBefore(root);
    pattern.Rewrite(ctx);
    ++rewrites_;
    // A root without results (a store) hands nothing over: its replacement
    // stands before it, so it goes here, or the program would do it twice.
    if (root.GetDstCount() == 0) Retire(ctx, root);
    SweepDead(ctx);
}

// The instruction must still be in a block, since the block is used to unlink it. Its source slots
// stay filled after it is unlinked.
void PeepholeReplacer::Retire(PeepholeContext& ctx, SCInst& inst) {
    for (uint32_t i = 0; i < inst.srcs.Count(); ++i) {
        SCOperand* operand = inst.srcs[i].operand;
        if (operand == nullptr || SCOperand::IsNonRegisterKind(operand->kind)) continue;
        uses_.RemoveUse(operand, {&inst, i});
        // Losing this use may have been the last thing keeping the definer alive, so the sweep
        // looks at it next. The definer can be null, which the sweep skips.
        deadCandidates_.push_back(operand->Definer());
    }
    inst.block->Unlink(&inst);
    inst.block = nullptr;
    retired_.push_back(&inst);
    // Sources of cost 3 and 2 replaced by an instruction of cost 4 give a gain of 1. If the source
    // of cost 2 is still read elsewhere and stays, the result is -1.
    ctx.realisedGain += inst.GetCost(compiler_);
}

void PeepholeReplacer::SweepDead(PeepholeContext& ctx) {
    while (!deadCandidates_.empty()) {
        SCInst* candidate = deadCandidates_.back();
        deadCandidates_.pop_back();
        // The graph's registered instructions (its marked and entry
        // instructions among them) are referred to from outside the blocks.
        const SCCFG* cfg = ir::CurrentCFG(compiler_);
        // One definer can be on the list several times, as when an instruction reads it twice;
        // after the first retirement its null block stops a second unlinking. The registered-set
        // question comes last because it can be the costly one.
        if (candidate == nullptr || IsRetired(*candidate) || uses_.AnyDstHasUses(candidate) ||
            (candidate->flags & SCInst::FlagRequired) != 0 || (cfg != nullptr && MayBeRegistered(*cfg, *candidate))) {
            continue;
        }
        Retire(ctx, *candidate);
    }
}

void PeepholeReplacer::NoteRegisteredInsts() {
    registeredIds_.clear();
    notedRegisteredCount_ = -1;
    const SCCFG* cfg = ir::CurrentCFG(compiler_);
    if (cfg == nullptr || cfg->registeredInsts == nullptr) return;
    notedRegisteredCount_ = cfg->registeredInsts->Count();
    // An empty set leaves a valid note without bits, so MayBeRegistered answers no for as long as
    // the count remains 0.
    if (cfg->registeredInsts->Count() == 0 || cfg->maxRegisteredId < cfg->minRegisteredId) return;
    firstRegisteredId_ = cfg->minRegisteredId;
    // The subtraction is done in 64 bits so that far-apart ids cannot overflow. Both ends count:
    // ids 100 to 170 span 71 bits and take two words, and id 165 becomes bit 1 of the second word.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(cfg->maxRegisteredId) - firstRegisteredId_) + 1;
    registeredIds_.assign(static_cast<size_t>((span + 63) / 64), 0);
    cfg->registeredInsts->ForEach([&](const SCInst* inst) {
        const int64_t bit = static_cast<int64_t>(inst->id) - firstRegisteredId_;
        if (bit >= 0 && static_cast<uint64_t>(bit) < span)
            registeredIds_[static_cast<size_t>(bit / 64)] |= uint64_t{1} << (bit % 64);
    });
}

bool PeepholeReplacer::MayBeRegistered(const SCCFG& cfg, const SCInst& inst) const {
    if (notedRegisteredCount_ < 0 || cfg.registeredInsts == nullptr ||
        static_cast<int64_t>(cfg.registeredInsts->Count()) != notedRegisteredCount_)
        return cfg.ContainsInst(&inst);
    const int64_t bit = static_cast<int64_t>(inst.id) - firstRegisteredId_;
    // The limit is that of whole words, so an id slightly past the highest noted one may pass
    // here; its bit is zero and the next test turns it away.
    if (bit < 0 || static_cast<uint64_t>(bit) >= 64 * static_cast<uint64_t>(registeredIds_.size())) return false;
    if ((registeredIds_[static_cast<size_t>(bit / 64)] >> (bit % 64) & 1u) == 0) return false;
    return cfg.ContainsInst(&inst);
}

} // namespace sc
