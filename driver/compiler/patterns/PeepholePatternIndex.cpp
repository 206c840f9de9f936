/*
 * Supplies ids and placeholder register numbers while patterns are being built, then files
 * finished patterns by the opcodes their roots can have. A pattern's constructor draws on the
 * shared counters through the operand helpers, and Add closes its ranges at the counters' present
 * values. Add therefore has to follow the constructor directly, before another pattern takes ids.
 * Lookups afterwards read the filed lists without changing them.
 */
#include "PeepholePatternIndex.h"

#include "IRContext.h"
#include "SCInst.h"
#include "SCInstOperandTable.h"
#include "SCInstPatternDescData.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCOpndPatternDescData.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOperandTableOpcode = 848;

} // namespace

PeepholePatternIndex::PeepholePatternIndex(Arena& arena, MachineSession& session) : arena_(arena), session_(session) {
    // Built by the table class directly: the opcode's own row names another class.
    operandTable_ =
        SCInstOperandTable::Create(arena_, session_, kOperandTableOpcode, static_cast<int32_t>(TakeInstructionId()));
}

SCOpndPatternDescData* PeepholePatternIndex::NewDescriptor(SCOperand& operand) {
    auto* desc = arena_.New<SCOpndPatternDescData>();
    desc->id = static_cast<int32_t>(TakeDescriptorId());
    operand.passData = desc;
    return desc;
}

SCOperand* PeepholePatternIndex::AddDstOperand(SCInst& inst, uint32_t slot, uint32_t kind, int size,
                                               uint32_t innerUseCount) {
    inst.SetDst(slot, kind, --nextRegisterNumber_, size);
    SCOperand* operand = inst.GetDst(slot);
    NewDescriptor(*operand)->innerUseCount = innerUseCount;
    return operand;
}

SCOperand* PeepholePatternIndex::AddSrcOperand(SCInst& inst, uint32_t slot, uint32_t kind) {
    SCOperand* operand = nullptr;
    // An immediate uses up no register number, but it still gets a descriptor and so an id.
    if (kind == OPERAND_IMMEDIATE) {
        inst.SetSrcImmed(slot, 0);
        operand = inst.GetSrcOperand(slot);
    } else {
        const int size = ir::Target(session_).GetRegKindSize(kind);
        operand = static_cast<SCInstOperandTable*>(operandTable_)->NewOperand(kind, --nextRegisterNumber_, size);
        inst.SetSrcOperand(slot, operand);
    }
    NewDescriptor(*operand);
    return operand;
}

// An operand that already has a descriptor keeps it, so a second call for the same slot returns
// the same id and leaves the counter alone. An empty slot gives null.
SCOpndPatternDescData* PeepholePatternIndex::GetSrcOperandDesc(SCInst& inst, uint32_t slot) {
    SCOperand* operand = inst.GetSrcOperand(slot);
    if (operand == nullptr) return nullptr;
    SCOpndPatternDescData* desc = SCOpndPatternDescData::Of(*operand);
    return desc != nullptr ? desc : NewDescriptor(*operand);
}

void PeepholePatternIndex::Add(PeepholePattern* pattern) {
    // The ends are exclusive: if the first descriptor id was 10 and the constructor took five, the
    // counter stands at 15 and the range is 10 to 14.
    pattern->endDescriptorId_ = nextDescriptorId_;
    pattern->endInstructionId_ = nextInstructionId_;
    int32_t commutative = 0;
    for (int32_t i = 0; i < pattern->SourceCount(); ++i) {
        const SCInst* inst = pattern->SourceInst(i);
        if (inst != nullptr && SCOpcodeInfo::Row(inst->opcode).commutative != 0) ++commutative;
    }
    pattern->commutativeCount_ = commutative;
    // The gain can be computed here because both graphs are complete by now. A priority the
    // constructor set itself is kept.
    if (pattern->priority_ == PeepholePattern::kComputedPriority) {
        pattern->priority_ = pattern->ComputePriority(session_);
    }
    pattern->registrationIndex_ = static_cast<uint32_t>(patterns_.size());
    patterns_.push_back(pattern);

    const SCInst* root = pattern->Root();
    // A pattern without a root stays in patterns_ and can be found by number, but no opcode leads
    // to it.
    if (root == nullptr) return;
    pattern->rootFilter_.Build(*root);
    const SCInstPatternDescData* desc = SCInstPatternDescData::Of(*root);
    const bool exact = desc != nullptr && desc->exact;
    // The range test comes before the table row is read, so a key outside the opcode table is
    // filed under itself alone.
    auto fileWithAlternate = [&](uint32_t key) {
        File(key, pattern);
        if (key >= SCOpcodeInfo::kOpcodeCount || exact) return;
        const uint32_t alternate = SCOpcodeInfo::Row(key).counterpart;
        if (alternate != SCOpcodeInfo::kNoOpcode) File(alternate, pattern);
    };
    // A list takes the place of the root's own opcode, which is then filed only if it is in the
    // list or is the alternate of an opcode there.
    if (desc != nullptr && desc->opcodeList != nullptr) {
        for (uint32_t i = 0; i < desc->opcodeList->Size(); ++i) {
            fileWithAlternate(static_cast<uint32_t>(desc->opcodeList->At(i)));
        }
    } else {
        fileWithAlternate(root->opcode);
    }
}

void PeepholePatternIndex::File(uint32_t opcode, PeepholePattern* pattern) { byOpcode_[opcode].push_back(pattern); }

const std::vector<PeepholePattern*>& PeepholePatternIndex::FindByOpcode(const SCInst& inst) const {
    // The shared empty vector gives a reference that stays valid, and using find keeps a failed
    // lookup from adding an entry to the map.
    static const std::vector<PeepholePattern*> kNone;
    auto it = byOpcode_.find(inst.opcode);
    return it == byOpcode_.end() ? kNone : it->second;
}

PeepholePattern* PeepholePatternIndex::PatternByNumber(int32_t number) const {
    // Registration order is number order, with gaps where families are absent.
    for (PeepholePattern* pattern : patterns_) {
        if (pattern->Number() == number) return pattern;
        // The early stop relies on ascending numbers: with 3, 5 and 9 registered, a search for 7
        // ends at 9. Patterns added out of order could be missed.
        if (pattern->Number() > number) break;
    }
    return nullptr;
}

} // namespace sc
