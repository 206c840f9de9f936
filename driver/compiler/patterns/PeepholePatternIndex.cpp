#include "PeepholePatternIndex.h"

#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCOpcodeInfo.h"

namespace sc {

void PeepholePatternIndex::Add(PeepholePattern* pattern) {
    pattern->endDescriptorId_ = nextDescriptorId_;
    pattern->endInstructionId_ = nextInstructionId_;
    int32_t commutative = 0;
    for (int32_t i = 0; i < pattern->SourceCount(); ++i) {
        const SCInst* inst = pattern->SourceInst(i);
        if (inst != nullptr && SCOpcodeInfo::Row(inst->opcode).commutative != 0) ++commutative;
    }
    pattern->commutativeCount_ = commutative;
    if (pattern->priority_ == PeepholePattern::kComputedPriority) {
        pattern->priority_ = pattern->ComputePriority(session_);
    }
    patterns_.push_back(pattern);

    const SCInst* root = pattern->Root();
    if (root == nullptr) return;
    const SCInstPatternDescData* desc = SCInstPatternDescData::Of(*root);
    const bool exact = desc != nullptr && desc->exact;
    auto fileWithAlternate = [&](uint32_t key) {
        File(key, pattern);
        if (key >= SCOpcodeInfo::kOpcodeCount || exact) return;
        const uint32_t alternate = SCOpcodeInfo::Row(key).counterpart;
        if (alternate != SCOpcodeInfo::kNoOpcode) File(alternate, pattern);
    };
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
    static const std::vector<PeepholePattern*> kNone;
    auto it = byOpcode_.find(inst.opcode);
    return it == byOpcode_.end() ? kNone : it->second;
}

PeepholePattern* PeepholePatternIndex::PatternByNumber(int32_t number) const {
    // Registration order is number order, with gaps where families are absent.
    for (PeepholePattern* pattern : patterns_) {
        if (pattern->Number() == number) return pattern;
        if (pattern->Number() > number) break;
    }
    return nullptr;
}

} // namespace sc
