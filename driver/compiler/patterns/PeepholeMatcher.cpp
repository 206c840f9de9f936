/*
 * Decides whether a pattern graph fits the instructions around a candidate root by walking from
 * the root to the instructions that define its sources, with a stack of bound pattern instructions
 * still to be expanded. Operand tests run during the walk, queued field comparisons after it, then
 * the target opcodes are checked for support, and the pattern's own condition is asked last.
 * Bindings sit in arrays indexed by instruction id and descriptor id, which operand checks, later
 * walk steps and conditions share. MatchPattern clears the pattern's own id ranges but not the
 * context's priority or alternativeIndex, so an attempt needs fresh values there.
 */
#include "PeepholeMatcher.h"

#include "IRContext.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"
#include "SCOpndPatternDescData.h"
#include "SCPatternIgnore.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

// Instruction flags a match compares unless the pattern tolerates them.
constexpr uint32_t kComparedFlag8 = 0x8;
constexpr uint32_t kComparedFlag10 = 0x10;
constexpr uint32_t kSlotsWithTolerance = 8;
constexpr uint32_t kVectorMove64 = 825;

// A slot owns 7 consecutive bits of sourceTolerance, so bit 6 of slot 2 is bit 20 of the word, and
// eight slots take 56 bits. Bits 1, 2 and 3 let negation, absolute value and read extension
// differ, while bits 5 and 6 work the other way and pin subLoc and size to the pattern's. A
// missing descriptor or a slot from 8 upward reads as 0.
bool ToleranceBit(const SCInstPatternDescData* desc, uint32_t slot, uint32_t bit) {
    return desc != nullptr && slot < kSlotsWithTolerance && ((desc->sourceTolerance >> (7 * slot + bit)) & 1) != 0;
}

// A set mask is all ones at the width of the target's lane mask: 64 ones for an 8-byte register,
// otherwise 0xFFFFFFFF with the upper half clear. MatchOperand compares the whole value, so the
// width matters.
uint64_t LaneMaskValue(MachineSession& compiler, bool set) {
    if (!set) return 0;
    return ir::Target(compiler).GetRegKindSize(OPERAND_LANE_MASK_TEMP) == 8 ? ~uint64_t{0} : 0xFFFFFFFFu;
}

// Most reads carry no modifier on either side and take whole dwords: then
// the modifiers agree whatever the pattern tolerates.
inline bool PlainReads(const SCInstVectorAlu& inst, uint32_t i, uint16_t size, const SCInstVectorAlu* pattern,
                       uint32_t d, uint16_t patternSize) {
    // False here means no more than that MatchSrcModifiers has to decide. A pattern size of 0
    // passes because that method reads it as at least 4 bytes.
    if (i >= 8 || d >= 8 || size < 4 || (patternSize != 0 && patternSize < 4)) return false;
    const uint32_t modified = static_cast<uint32_t>(inst.negMask | inst.absMask | inst.sextMask);
    const uint32_t patternModified =
        pattern != nullptr ? static_cast<uint32_t>(pattern->negMask | pattern->absMask | pattern->sextMask) : 0;
    // The instruction's masks are read at i and the pattern's at d, as the two differ when sources
    // 0 and 1 are swapped.
    return ((modified >> i) & 1) == 0 && ((patternModified >> d) & 1) == 0;
}

} // namespace

// The index's next free ids become the array lengths, so every id given out so far is a valid
// subscript.
PeepholeMatcher::PeepholeMatcher(MachineSession& compiler, const PeepholePatternIndex& index,
                                 const SCOperandUseMap* uses)
    : compiler_(compiler), uses_(uses), instBindings_(index.NextInstructionId(), nullptr),
      operandBindings_(index.NextDescriptorId()), swapBits_(index.NextInstructionId(), 0),
      stays_(index.NextInstructionId(), 0) {}

uint32_t PeepholeMatcher::InstSlot(const SCInst& patternInst) const { return static_cast<uint32_t>(patternInst.id); }

// Null stands both for an id beyond the arrays and for a pattern instruction not bound yet. The
// walk relies on the second meaning to tell whether a producer still has to be matched.
SCInst* PeepholeMatcher::BoundInst(const SCInst& patternInst) const {
    const uint32_t slot = InstSlot(patternInst);
    return slot < instBindings_.size() ? instBindings_[slot] : nullptr;
}

// The cast turns a negative id into a very large slot, -1 into 0xFFFFFFFF, so one comparison sends
// negative and too large ids alike to the shared empty binding.
const PeepholeOperandBinding& PeepholeMatcher::BoundOperand(int32_t descriptorId) const {
    static const PeepholeOperandBinding kUnbound;
    const auto slot = static_cast<uint32_t>(descriptorId);
    return slot < operandBindings_.size() ? operandBindings_[slot] : kUnbound;
}

bool PeepholeMatcher::SwappedSources(const SCInst& patternInst) const {
    const uint32_t slot = InstSlot(patternInst);
    return slot < swapBits_.size() && swapBits_[slot] != 0;
}

// Entry i of the snapshot belongs to the pattern's first id plus i. The ids themselves are not
// stored, and the ends are clamped so that a pattern newer than the arrays is not read past their
// end.
PeepholeBindingSnapshot PeepholeMatcher::SaveBindings(const PeepholePattern& pattern) const {
    PeepholeBindingSnapshot snapshot;
    const uint32_t firstInst = pattern.FirstInstructionId();
    const uint32_t endInst =
        std::min<uint32_t>(pattern.EndInstructionId(), static_cast<uint32_t>(instBindings_.size()));
    for (uint32_t id = firstInst; id < endInst; ++id) {
        snapshot.insts.push_back(instBindings_[id]);
        snapshot.swapBits.push_back(swapBits_[id]);
        snapshot.stays.push_back(stays_[id]);
    }
    const uint32_t endOperand =
        std::min<uint32_t>(pattern.EndDescriptorId(), static_cast<uint32_t>(operandBindings_.size()));
    for (uint32_t id = pattern.FirstDescriptorId(); id < endOperand; ++id)
        snapshot.operands.push_back(operandBindings_[id]);
    return snapshot;
}

// The pattern has to be the one the snapshot was saved from: its first ids decide where the copies
// go, and the snapshot's lengths decide how many are written.
void PeepholeMatcher::RestoreBindings(const PeepholePattern& pattern, const PeepholeBindingSnapshot& snapshot) {
    for (uint32_t i = 0; i < snapshot.insts.size(); ++i) {
        const uint32_t id = pattern.FirstInstructionId() + i;
        instBindings_[id] = snapshot.insts[i];
        swapBits_[id] = snapshot.swapBits[i];
        stays_[id] = snapshot.stays[i];
    }
    for (uint32_t i = 0; i < snapshot.operands.size(); ++i) {
        operandBindings_[pattern.FirstDescriptorId() + i] = snapshot.operands[i];
    }
}

// A slot outside the arrays drops the binding without notice, and BoundInst then answers null for
// it.
void PeepholeMatcher::BindInst(const SCInst& patternInst, SCInst* inst) {
    const uint32_t slot = InstSlot(patternInst);
    if (slot < instBindings_.size()) instBindings_[slot] = inst;
}

void PeepholeMatcher::BindOperand(int32_t descriptorId, const PeepholeOperandBinding& binding) {
    const auto slot = static_cast<uint32_t>(descriptorId);
    if (slot < operandBindings_.size()) operandBindings_[slot] = binding;
}

bool PeepholeMatcher::Stays(const SCInst& patternInst) const {
    const uint32_t slot = InstSlot(patternInst);
    return slot < stays_.size() && stays_[slot] != 0;
}

// Runs one attempt, with ctx.pattern, priority and swapCombination set beforehand. After a false
// result the priority may already be lowered and the bindings half filled, so neither describes a
// match.
bool PeepholeMatcher::MatchPattern(PeepholeContext& ctx, SCInst& root) {
    PeepholePattern& pattern = *ctx.pattern;
    // A failure before any commutative instruction is met leaves this at 0, which says that no
    // other combination can fare better.
    ctx.swapBitsRead = 0;
    // A pattern added after the bindings were sized cannot be matched.
    if (pattern.EndInstructionId() > instBindings_.size() || pattern.EndDescriptorId() > operandBindings_.size()) {
        return false;
    }
    // Leftovers of an earlier attempt would mislead the walk: an old operand would pass for a
    // value already read, and an old instruction would keep its producer from being matched.
    for (uint32_t id = pattern.FirstDescriptorId(); id < pattern.EndDescriptorId(); ++id) operandBindings_[id] = {};
    for (uint32_t id = pattern.FirstInstructionId(); id < pattern.EndInstructionId(); ++id) {
        instBindings_[id] = nullptr;
        swapBits_[id] = 0;
        stays_[id] = 0;
    }
    SCInst* patternRoot = pattern.Root();
    if (patternRoot == nullptr) return false;
    // The root is bound before its opcode is tested. Its MatchInst call comes inside the loop,
    // once its operands have passed.
    instBindings_[InstSlot(*patternRoot)] = &root;
    stack_.clear();
    stack_.push_back(patternRoot);
    fieldChecks_.clear();

    // Each instruction's operands are compared before the walk goes down to
    // the instructions writing them, and the fields of the instructions of
    // the pattern's own opcodes only once the whole graph is bound: most
    // attempts fail on a fixed immediate, a register kind or two reads that
    // must be one value, which costs far less to find than a field
    // comparison. Every such test is a pure condition of the match, so the
    // order decides nothing but how soon a failing attempt ends.
    uint32_t commutativeMet = 0;
    while (!stack_.empty()) {
        SCInst* patternInst = stack_.back();
        stack_.pop_back();
        // An instruction is bound before it is pushed, so this pointer is never null.
        SCInst& inst = *instBindings_[InstSlot(*patternInst)];
        bool stays = false;
        const uint32_t patternDsts = patternInst->GetDstCount();
        const uint32_t dsts = inst.GetDstCount();
        for (uint32_t k = 0; k < patternDsts; ++k) {
            // A result the instruction lacks becomes null, which MatchOperand accepts just for an
            // operand marked optional.
            SCOperand* operand = k < dsts ? inst.GetDst(k) : nullptr;
            const SCOperand* patternOperand = patternInst->GetDst(k);
            if (patternOperand == nullptr || !MatchOperand(operand, *patternOperand)) return false;
            const SCOpndPatternDescData* desc = SCOpndPatternDescData::Of(*patternOperand);
            if (desc == nullptr) return false;
            // A result with more uses than the pattern itself accounts for keeps its instruction
            // alive, unless the descriptor marks the result as taken over by the rewrite. With an
            // innerUseCount of 1, a second use is enough.
            if ((desc->flags & SCOpndPatternDescData::kResultTakenOver) == 0 && uses_ != nullptr &&
                operand != nullptr && uses_->HasMoreUsesThan(operand, desc->innerUseCount)) {
                stays = true;
            }
            operandBindings_[static_cast<uint32_t>(desc->id)] = {operand, 0,
                                                                 static_cast<uint16_t>(operand ? operand->size : 0)};
        }
        bool swap = false;
        if (SCOpcodeInfo::Row(inst.opcode).commutative != 0) {
            // Bits are numbered in the order the walk meets commutative instructions: a
            // swapCombination of 2 leaves the first as it is and swaps the second. From the 33rd
            // on nothing is swapped, as the shift would exceed the word.
            swap = commutativeMet < 32 && ((ctx.swapCombination >> commutativeMet) & 1) != 0;
            ++commutativeMet;
            // Raised before the sources are compared, because their outcome already depends on
            // this bit.
            ctx.swapBitsRead = commutativeMet;
        }
        if (!MatchSourceOperands(inst, *patternInst, swap)) return false;
        if (patternInst == patternRoot) {
            // Whether the root matches depends on no swap bit.
            const uint32_t bitsRead = ctx.swapBitsRead;
            // The root's queued field check records this 0 too, so a mismatch found there later
            // rules out all combinations at once.
            ctx.swapBitsRead = 0;
            if (!MatchInst(ctx, root, *patternRoot)) return false;
            ctx.swapBitsRead = bitsRead;
        }
        if (stays) {
            stays_[InstSlot(*patternInst)] = 1;
            // An instruction that stays saves nothing, so its cost comes off the gain: a priority
            // of 5 and a cost of 2 leave 3.
            ctx.priority -= inst.GetCost(compiler_);
        }
        if (!MatchSourceProducers(ctx, inst, *patternInst)) return false;
    }

    // A failed field comparison fails every combination that bound the same
    // instruction, those agreeing in the bits read before it was bound.
    for (const FieldCheck& check : fieldChecks_) {
        if (!MatchesFields(*check.inst, *check.patternInst)) {
            // If the instruction was bound after 1 bit and the walk went on to read 3, reporting 1
            // lets all combinations with the same bit 0 be skipped, not just those agreeing in
            // three bits.
            ctx.swapBitsRead = check.bitsRead;
            return false;
        }
    }

    for (int32_t t = 0; t < pattern.TargetCount(); ++t) {
        const SCInst* target = pattern.TargetInst(t);
        if (target == nullptr) return false;
        uint32_t opcode = target->opcode;
        const SCInstPatternDescData* desc = SCInstPatternDescData::Of(*target);
        // A target with several opcodes takes the entry at the position settled while matching, so
        // its list has to run parallel to the matched one: matching entry 2 selects entry 2 here.
        // An index still at -1 or past the end of the list fails the match. With a single entry
        // the list is passed over and target->opcode stands.
        if (desc != nullptr && desc->opcodeList != nullptr && desc->opcodeList->Size() > 1) {
            if (ctx.alternativeIndex < 0 || static_cast<uint32_t>(ctx.alternativeIndex) >= desc->opcodeList->Size()) {
                return false;
            }
            opcode = static_cast<uint32_t>(desc->opcodeList->At(static_cast<uint32_t>(ctx.alternativeIndex)));
        }
        // A compare is encoded by its condition: the target has no opcode
        // for the compare as such.
        // A 64-bit vector move is split into two moves by the assembler
        // where the generation has none.
        const SCTargetInfo& info = ir::Target(compiler_);
        const bool supported = target->IsCompare() ? info.HardwareCompareOpcode(opcode, target->GetCondition()) >= 0
                                                   : opcode == kVectorMove64 || info.IsOpcodeSupported(opcode);
        if (!supported) return false;
    }
    // The condition reaches the finished bindings through ctx, so these are set before it runs.
    ctx.matcher = this;
    ctx.uses = uses_;
    ctx.swapBitsRead = PeepholeContext::kAllSwapBits;
    ctx.refusedByCondition = !pattern.Condition(ctx);
    return !ctx.refusedByCondition;
}

// Tests an instruction apart from its operands: float leniency, the required flag, then the
// opcode. When opcode lists have several entries, the first such instruction picks the entry and
// the later ones must follow it.
bool PeepholeMatcher::MatchInst(PeepholeContext& ctx, SCInst& inst, SCInst& patternInst) {
    // A rewrite that may change a float result in its last bit or its sign
    // of zero runs only where the shader lets float operations be inexact.
    if (ctx.pattern != nullptr && (ctx.pattern->PatternFlags() & PeepholePattern::kRelaxedFloat) != 0) {
        const SCShaderInfo* info = ir::ShaderInfo(compiler_);
        // Without shader info nothing shows that inexact results are allowed, so the rewrite is
        // refused.
        if (info == nullptr || info->CheckInstOption23(inst)) return false;
    }
    const SCInstPatternDescData* desc = SCInstPatternDescData::Of(patternInst);
    const bool exact = desc != nullptr && desc->exact;
    // A required instruction is matched solely by a pattern instruction marked exact, and a
    // missing descriptor counts as not exact.
    if ((inst.flags & SCInst::FlagRequired) != 0 && !exact) return false;
    const ArenaVector<int32_t>* list = desc != nullptr ? desc->opcodeList : nullptr;
    // A missing or empty list falls back to the pattern instruction's own opcode. Neither this
    // case nor a single entry settles an alternative index.
    if (list == nullptr || list->Size() == 0) return MatchOpcode(ctx, inst, patternInst, patternInst.opcode);
    if (list->Size() == 1) return MatchOpcode(ctx, inst, patternInst, static_cast<uint32_t>(list->At(0)));
    // With index 1 already chosen, entry 1 alone is tried, even if another entry would fit this
    // instruction.
    if (ctx.alternativeIndex >= 0) {
        const auto chosen = static_cast<uint32_t>(ctx.alternativeIndex);
        return chosen < list->Size() && MatchOpcode(ctx, inst, patternInst, static_cast<uint32_t>(list->At(chosen)));
    }
    // Which entry matches is settled here, fields and all, as later
    // instructions' entries follow it.
    for (uint32_t i = 0; i < list->Size(); ++i) {
        if (MatchesPatternOpcode(inst, patternInst, static_cast<uint32_t>(list->At(i)))) {
            // The first fitting entry wins. If a later instruction fails with it, this attempt
            // does not come back for the next entry.
            ctx.alternativeIndex = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

bool PeepholeMatcher::MatchOpcode(PeepholeContext& ctx, const SCInst& inst, const SCInst& patternInst,
                                  uint32_t opcode) {
    // A different opcode is settled at once, since it can pass only as a counterpart. For the same
    // opcode, true is provisional until the queued comparison has run.
    if (inst.opcode != opcode) return MatchesPatternOpcode(inst, patternInst, opcode);
    fieldChecks_.push_back(FieldCheck{&inst, &patternInst, ctx.swapBitsRead});
    return true;
}

bool PeepholeMatcher::MatchesFields(const SCInst& inst, const SCInst& patternInst) const {
    // The base rule (flags 8 and 0x10, no more sources or results than the
    // pattern) and the class attributes: output shift and clamp, float,
    // rounding and half-overflow modes, compare conditions, memory fields;
    // each compared unless the pattern tolerates it.
    const SCInstPatternDescData* desc = SCInstPatternDescData::Of(patternInst);
    SCPatternIgnore ignore;
    if (desc != nullptr) {
        // The mask keeps the low kFieldBits bits of the tolerance word, which are the ones that
        // stand for fields.
        ignore.fields = desc->attributeTolerance & ((uint64_t{1} << SCPatternIgnore::kFieldBits) - 1);
        ignore.flags = desc->flagTolerance;
    }
    return inst.MatchesPattern(patternInst, ignore, compiler_);
}

// An instruction of another opcode still matches when the opcode table names it as the counterpart
// of the requested one and the pattern is not exact. Fields are not compared on that path. The
// range test has to precede the table lookup, and the kNoOpcode test keeps an entry without a
// counterpart from matching.
bool PeepholeMatcher::MatchesPatternOpcode(const SCInst& inst, const SCInst& patternInst, uint32_t opcode) const {
    if (inst.opcode == opcode) return MatchesFields(inst, patternInst);
    const SCInstPatternDescData* desc = SCInstPatternDescData::Of(patternInst);
    const bool exact = desc != nullptr && desc->exact;
    return !exact && opcode < SCOpcodeInfo::kOpcodeCount && SCOpcodeInfo::Row(opcode).counterpart == inst.opcode &&
           inst.opcode != SCOpcodeInfo::kNoOpcode;
}

// Compares and binds the sources the pattern lists. Bindings are written along the way, so a
// failure leaves some behind for the next attempt's clearing.
bool PeepholeMatcher::MatchSourceOperands(SCInst& inst, SCInst& patternInst, bool swap) {
    // Stored for MatchSourceProducers as well, which has to pair the sources in the same way.
    swapBits_[InstSlot(patternInst)] = swap ? 1 : 0;
    const SCInstPatternDescData* instDesc = SCInstPatternDescData::Of(patternInst);
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    const SCInstVectorAlu* patternAlu = alu != nullptr ? patternInst.AsVectorAlu() : nullptr;
    const auto count = static_cast<uint32_t>(patternInst.srcs.Count());
    for (uint32_t i = 0; i < count; ++i) {
        const bool present = i < inst.srcs.Count();
        SCOperand* operand = present ? inst.srcs[i].operand : nullptr;
        const uint16_t subLoc = present ? inst.srcs[i].subLoc : 0;
        const uint16_t size = present ? inst.srcs[i].size : 0;
        // Here i counts the instruction's sources and d the pattern's. Under a swap 0 pairs with 1
        // and 1 with 0, while source 2 still pairs with 2.
        const uint32_t d = i < 2 && swap ? 1 - i : i;
        const SCSrcSlot& patternSlot = patternInst.srcs[d];
        if (patternSlot.operand == nullptr) return false;
        const SCOperand& patternOperand = *patternSlot.operand;
        if (!MatchOperand(operand, patternOperand)) return false;
        const bool fixedSubLoc = ToleranceBit(instDesc, d, 5);
        const bool fixedSize = ToleranceBit(instDesc, d, 6);
        if (operand != nullptr) {
            if (fixedSubLoc && subLoc != patternSlot.subLoc) return false;
            if (fixedSize && size != patternSlot.size) return false;
            if (alu != nullptr && !PlainReads(*alu, i, size, patternAlu, d, patternSlot.size) &&
                !MatchSrcModifiers(*alu, i, size, patternInst, patternAlu, d))
                return false;
        }
        const SCOpndPatternDescData* desc = SCOpndPatternDescData::Of(patternOperand);
        if (desc == nullptr) continue; // a fixed immediate of the pattern: MatchOperand compared it
        if ((desc->flags & (SCOpndPatternDescData::kSourceResult | SCOpndPatternDescData::kBoundById)) != 0) {
            // A linked descriptor shares the binding of the one it links to, so reads declared to
            // be one value meet in a single entry: the first read fills it and the later ones are
            // compared with it.
            const SCOpndPatternDescData* keyDesc = desc->link ? SCOpndPatternDescData::Of(*desc->link) : desc;
            if (keyDesc == nullptr) return false;
            PeepholeOperandBinding& bound = operandBindings_[static_cast<uint32_t>(keyDesc->id)];
            if (bound.operand != nullptr) {
                // Immediates are compared by payload, since separate operand objects can hold the
                // same constant.
                const bool same = bound.operand == operand ||
                                  (operand != nullptr && operand->IsImmediate() && bound.operand->IsImmediate() &&
                                   operand->payload == bound.operand->payload);
                if (!same) return false;
                // Reads of one value must also take the same part of it. A slot with a pinned
                // subLoc or size is held to the pattern's figure instead, so one pattern can read
                // the same value at subLoc 0 and again at 4.
                if (subLoc != (fixedSubLoc ? patternSlot.subLoc : bound.subLoc)) return false;
                if (size != (fixedSize ? patternSlot.size : bound.size)) return false;
            } else {
                // An absent optional operand leaves the entry's operand null, so the next read of
                // that value fills it again.
                bound = {operand, subLoc, size};
            }
        }
        // The read is also stored under its own id, so a linked descriptor keeps its own subLoc
        // and size apart from the shared entry.
        operandBindings_[static_cast<uint32_t>(desc->id)] = {operand, subLoc, size};
        // A value with no defining instruction cannot be the result the
        // pattern asks for.
        if ((desc->flags & SCOpndPatternDescData::kSourceResult) != 0 &&
            (operand == nullptr || SCOperand::IsNonRegisterKind(operand->kind) || operand->Definer() == nullptr ||
             patternOperand.Definer() == nullptr)) {
            return false;
        }
    }
    return true;
}

// Goes from the sources down to the instructions defining them. It depends on MatchSourceOperands
// having succeeded first, for the swap bit and for the operands and definers used here without
// null tests.
bool PeepholeMatcher::MatchSourceProducers(PeepholeContext& ctx, SCInst& inst, SCInst& patternInst) {
    const bool swap = swapBits_[InstSlot(patternInst)] != 0;
    const auto count = static_cast<uint32_t>(patternInst.srcs.Count());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t d = i < 2 && swap ? 1 - i : i;
        const SCOperand& patternOperand = *patternInst.srcs[d].operand;
        const SCOpndPatternDescData* desc = SCOpndPatternDescData::Of(patternOperand);
        if (desc == nullptr || (desc->flags & SCOpndPatternDescData::kSourceResult) == 0) continue;
        // The operand pass proved both definitions exist.
        SCInst* definer = inst.srcs[i].operand->Definer();
        SCInst* producer = patternOperand.Definer();
        // A producer whose result is read several times is matched and pushed once. For repeated
        // reads of one pattern value, the operand pass has already demanded the same operand, and
        // so the same definer.
        if (BoundInst(*producer) == nullptr) {
            if (!MatchInst(ctx, *definer, *producer)) return false;
            instBindings_[InstSlot(*producer)] = definer;
            // The last producer pushed is expanded first, and that order fixes which swap bit a
            // commutative instruction gets.
            stack_.push_back(producer);
        }
    }
    return true;
}

// A negated, absolute or extended read is another value than the pattern's
// plain one unless the pattern lets that slot differ.
bool PeepholeMatcher::MatchSrcModifiers(const SCInstVectorAlu& inst, uint32_t i, uint16_t size,
                                        const SCInst& patternInst, const SCInstVectorAlu* pattern, uint32_t d) const {
    const SCInstPatternDescData* desc = SCInstPatternDescData::Of(patternInst);
    const SCInstVectorAlu* alu = &inst;
    // Slots from 8 upward lie outside the 8-bit masks and count as unmodified.
    const auto bit = [](uint8_t mask, uint32_t slot) { return slot < 8 && ((mask >> slot) & 1) != 0; };
    // A pattern instruction without a vector ALU form counts as reading its sources plain.
    if (bit(alu->negMask, i) != (pattern != nullptr && bit(pattern->negMask, d)) && !ToleranceBit(desc, d, 1))
        return false;
    if (bit(alu->absMask, i) != (pattern != nullptr && bit(pattern->absMask, d)) && !ToleranceBit(desc, d, 2))
        return false;
    if (ToleranceBit(desc, d, 3)) return true;
    const SCSrcSlot& patternSlot = patternInst.srcs[d];
    // A pattern size of 0 stands for the operand's own size but at least 4: an operand of 2 bytes
    // gives 4, one of 8 gives 8.
    int patternSize = patternSlot.size;
    if (patternSize == 0)
        patternSize = std::max<int>(4, patternSlot.operand != nullptr ? patternSlot.operand->size : 0);
    // The read extension as SCInst::GetSrcReadExtend gives it, its common
    // answers (a sign extension, a whole-dword read) without the call.
    const auto extension = [&](const SCInst& x, const SCInstVectorAlu* xAlu, uint32_t slot, int readSize) {
        // The sign bit is tested before the size, so a sign-extended slot answers 2 even for a
        // whole-dword read. Both sides go through the same steps, and their answers are only
        // compared for equality.
        if (slot >= 8) return 0;
        if (xAlu != nullptr && bit(xAlu->sextMask, slot)) return 2;
        if (readSize >= 4) return 0;
        return x.GetSrcReadExtend(slot, compiler_, false, readSize);
    };
    return extension(inst, alu, i, size) == extension(patternInst, pattern, d, patternSize);
}

// Judges an operand on its own, without looking at the bindings; whether two reads are one value
// is left to MatchSourceOperands.
bool PeepholeMatcher::MatchOperand(const SCOperand* operand, const SCOperand& patternOperand) const {
    const SCOpndPatternDescData* desc = SCOpndPatternDescData::Of(patternOperand);
    if (operand == nullptr) return desc != nullptr && (desc->flags & SCOpndPatternDescData::kOptional) != 0;
    if (desc == nullptr) {
        // A fixed immediate written straight into the pattern instruction.
        if (patternOperand.IsImmediate()) return operand->IsImmediate() && operand->payload == patternOperand.payload;
        // A pattern operand of kind OPERAND_NONE takes any kind.
        return patternOperand.kind == OPERAND_NONE || patternOperand.kind == operand->kind;
    }
    if ((desc->flags & SCOpndPatternDescData::kImmediateValue) != 0) {
        // A lane-mask constant depends on the target's mask width, so it is worked out here, while
        // other constants come straight from the descriptor.
        const uint64_t value = desc->valueIsLaneMask ? LaneMaskValue(compiler_, desc->laneMask) : desc->number;
        return operand->IsImmediate() && operand->payload == value;
    }
    if (patternOperand.kind == OPERAND_NONE || patternOperand.kind == operand->kind) return true;
    if (desc->kindList != nullptr) {
        for (uint32_t i = 0; i < desc->kindList->Size(); ++i) {
            const int32_t kind = desc->kindList->At(i);
            // The list widens the pattern's own kind, and an entry of 0 admits any operand.
            if (kind == 0 || static_cast<uint32_t>(kind) == operand->kind) return true;
        }
    }
    return false;
}

} // namespace sc
