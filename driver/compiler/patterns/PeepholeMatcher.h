#pragma once

#include <cstdint>
#include <vector>

namespace sc {

class MachineSession;
class PeepholePattern;
class PeepholePatternIndex;
class SCInst;
class SCInstVectorAlu;
class SCOperand;
class SCOperandUseMap;
class PeepholeMatcher;

// The record of one match attempt; the winning one is what the rewrite uses.
struct PeepholeContext {
    PeepholePattern* pattern = nullptr;
    // What the match bound, and the uses, for conditions and rewrites.
    const PeepholeMatcher* matcher = nullptr;
    const SCOperandUseMap* uses = nullptr;
    // Starts at the pattern's gain, lowered by every matched instruction that
    // must stay; after a match, the effective gain.
    int32_t priority = 0;
    int32_t realisedGain = 0;
    // Which entry of a multi-entry opcode list matched, -1 before any did.
    int32_t alternativeIndex = -1;
    // Bit k: sources 0 and 1 of the k-th commutative instruction met are
    // taken swapped.
    uint32_t swapCombination = 0;
    // How many of those bits a failed attempt read before it failed: every
    // combination agreeing in them fails the same way. A condition may look
    // at any bit, so an attempt that reached it counts as having read all.
    uint32_t swapBitsRead = 0;
    static constexpr uint32_t kAllSwapBits = 32;
    // Set when the graph matched and the pattern's condition refused it.
    bool refusedByCondition = false;
};

struct PeepholeOperandBinding {
    SCOperand* operand = nullptr;
    uint16_t subLoc = 0;
    uint16_t size = 0;
};

// A copy of one pattern's bindings and swap bits, so the winning attempt's
// survive later attempts of the same pattern (one filed twice under an opcode).
struct PeepholeBindingSnapshot {
    std::vector<SCInst*> insts;
    std::vector<uint8_t> swapBits;
    std::vector<uint8_t> stays;
    std::vector<PeepholeOperandBinding> operands;
};

// Decides whether a pattern applies at a candidate root, binding every
// pattern instruction and operand to what it stands for. The bindings are
// sized once from the index and shared by all attempts: each pattern owns
// its own id ranges, so only attempts of the same pattern touch them.
class PeepholeMatcher {
public:
    // `uses` may be null: then no result counts as used outside the pattern.
    PeepholeMatcher(MachineSession& compiler, const PeepholePatternIndex& index, const SCOperandUseMap* uses);

    bool MatchPattern(PeepholeContext& ctx, SCInst& root);

    SCInst* BoundInst(const SCInst& patternInst) const;
    const PeepholeOperandBinding& BoundOperand(int32_t descriptorId) const;
    bool SwappedSources(const SCInst& patternInst) const;
    PeepholeBindingSnapshot SaveBindings(const PeepholePattern& pattern) const;
    void RestoreBindings(const PeepholePattern& pattern, const PeepholeBindingSnapshot& snapshot);

    // The replacement binds the target instructions and new temporaries too.
    void BindInst(const SCInst& patternInst, SCInst* inst);
    void BindOperand(int32_t descriptorId, const PeepholeOperandBinding& binding);
    // Whether the matched instruction keeps a result used beyond the pattern.
    bool Stays(const SCInst& patternInst) const;

private:
    bool MatchInst(PeepholeContext& ctx, SCInst& inst, SCInst& patternInst);
    // The opcode test; an instruction of the very opcode has its fields
    // compared once the graph is bound.
    bool MatchOpcode(PeepholeContext& ctx, const SCInst& inst, const SCInst& patternInst, uint32_t opcode);
    bool MatchesFields(const SCInst& inst, const SCInst& patternInst) const;
    bool MatchesPatternOpcode(const SCInst& inst, const SCInst& patternInst, uint32_t opcode) const;
    bool MatchSourceOperands(SCInst& inst, SCInst& patternInst, bool swap);
    bool MatchSourceProducers(PeepholeContext& ctx, SCInst& inst, SCInst& patternInst);
    bool MatchSrcModifiers(const SCInstVectorAlu& inst, uint32_t i, uint16_t size, const SCInst& patternInst,
                           const SCInstVectorAlu* pattern, uint32_t d) const;
    bool MatchOperand(const SCOperand* operand, const SCOperand& patternOperand) const;
    uint32_t InstSlot(const SCInst& patternInst) const;

    MachineSession& compiler_;
    const SCOperandUseMap* uses_;
    std::vector<SCInst*> instBindings_;
    std::vector<PeepholeOperandBinding> operandBindings_;
    std::vector<uint8_t> swapBits_;
    std::vector<uint8_t> stays_;
    std::vector<SCInst*> stack_;
    // Field comparisons left for the end of the walk, with the swap bits
    // read when their instruction was bound.
    struct FieldCheck {
        const SCInst* inst;
        const SCInst* patternInst;
        uint32_t bitsRead;
    };
    std::vector<FieldCheck> fieldChecks_;
};

} // namespace sc
