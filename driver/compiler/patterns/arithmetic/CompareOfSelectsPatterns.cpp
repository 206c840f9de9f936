// compare(select(a0, a1, c0), select(b0, b1, c1)) with immediate arms gives
// in each lane one of four results, chosen by the lane's bits of c0 and c1:
// the four form a truth table, and the compare becomes the lane-mask
// operation of c0 and c1 with that table, a move or NOT of one of them, or a
// constant. The eight patterns accept disjoint sets of tables, all sixteen
// between them.
#include "arithmetic/CompareOfSelectsPatterns.h"

#include "PatternCompareEval.h"
#include "PatternGraphBuilders.h"
#include "PeepholeMatcher.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCOperand.h"
#include "SCOpndPatternDescData.h"

#include <initializer_list>

namespace sc {

namespace {

using namespace patterns;

constexpr uint32_t kSelect = 609, kCmpI32 = 604, kCmpU32 = 607, kCmpF32 = 601;
constexpr uint32_t kMaskAnd = 60, kMaskAndNot = 61, kMaskMove = 63, kMaskNand = 64, kMaskNor = 65, kMaskNot = 66,
                   kMaskOr = 67, kMaskOrNot = 68, kMaskXnor = 69, kMaskXor = 70, kNoOpcode = 310;
// Any condition, any float mode.
constexpr uint64_t kConditionAndFloatModeTolerated = 0x21;

// What each pattern does with the conditions.
enum class Form { kLogical, kLogicalSwapped, kFalse, kTrue, kMove0, kMove1, kNot0, kNot1 };

class CompareOfSelects : public PeepholePattern {
public:
    CompareOfSelects(PeepholePatternIndex& index, int32_t number, Form form, uint32_t acceptedCodes)
        : PeepholePattern(index, number), form_(form), accepted_(acceptedCodes) {
        InitSourceInsts(3);
        InitTargetInsts(1);
        SCOperand* values[2] = {};
        for (int32_t i = 0; i < 2; ++i) {
            SCInst* sel = CreateSourceInst(i, kSelect);
            values[i] = SourceResult(index, *sel, OPERAND_VECTOR_TEMP, 4, 1);
            index.AddSrcOperand(*sel, 0, OPERAND_IMMEDIATE);
            index.AddSrcOperand(*sel, 1, OPERAND_IMMEDIATE);
            index.AddSrcOperand(*sel, 2, OPERAND_NONE);
        }
        SCInst* cmp = CreateSourceInst(2, kCmpI32);
        SetOpcodeList(index, *cmp, {kCmpI32, kCmpU32, kCmpF32});
        SCInstPatternDescData::Of(*cmp)->attributeTolerance = kConditionAndFloatModeTolerated;
        SCOperand* result = RootResult(index, *cmp, OPERAND_LANE_MASK_TEMP, 8);
        Read(*cmp, 0, values[0]);
        Read(*cmp, 1, values[1]);

        SCInst* sel0 = SourceInst(0);
        SCInst* sel1 = SourceInst(1);
        switch (form) {
        case Form::kLogical:
        case Form::kLogicalSwapped: {
            SCInst* t = CreateTargetInst(0, form == Form::kLogical ? kMaskAnd : kMaskAndNot, 2);
            TakeOver(index, *t, result);
            Feed(index, *t, 0, form == Form::kLogical ? sel0 : sel1, 2);
            Feed(index, *t, 1, form == Form::kLogical ? sel1 : sel0, 2);
            break;
        }
        case Form::kFalse:
        case Form::kTrue: {
            SCInst* t = CreateTargetInst(0, kMaskMove, 1);
            TakeOver(index, *t, result);
            LaneMaskImmediate(index, *t, 0, form == Form::kTrue);
            break;
        }
        default: {
            const bool move = form == Form::kMove0 || form == Form::kMove1;
            SCInst* t = CreateTargetInst(0, move ? kMaskMove : kMaskNot, 1);
            TakeOver(index, *t, result);
            Feed(index, *t, 0, form == Form::kMove0 || form == Form::kNot0 ? sel0 : sel1, 2);
            break;
        }
        }
    }

    bool Condition(const PeepholeContext& ctx) override {
        const int32_t code = Code(ctx);
        return code >= 0 && ((accepted_ >> code) & 1) != 0;
    }

    // The two logical forms were built as AND and AND-NOT: the table picks
    // the operation of the same class.
    void Rewrite(PeepholeContext& ctx) override {
        if (form_ != Form::kLogical && form_ != Form::kLogicalSwapped) return;
        SCInst* t = ctx.matcher->BoundInst(*TargetInst(0));
        if (t == nullptr) return;
        t->opcode = form_ == Form::kLogical ? LogicalOpcode(Code(ctx)) : SwappedOpcode(Code(ctx));
    }

private:
    // The truth-table code of the matched compare, -1 without a match.
    int32_t Code(const PeepholeContext& ctx) const {
        if (ctx.matcher == nullptr) return -1;
        const SCInst* s0 = ctx.matcher->BoundInst(*SourceInst(0));
        const SCInst* s1 = ctx.matcher->BoundInst(*SourceInst(1));
        const SCInst* cmp = ctx.matcher->BoundInst(*SourceInst(2));
        if (s0 == nullptr || s1 == nullptr || cmp == nullptr) return -1;
        const SCOperand* arms[4] = {s0->GetSrcOperand(0), s0->GetSrcOperand(1), s1->GetSrcOperand(0),
                                    s1->GetSrcOperand(1)};
        for (const SCOperand* arm : arms)
            if (arm == nullptr || !arm->IsImmediate()) return -1;
        return static_cast<int32_t>(
            EvaluateCompareTruthTable(*cmp, arms[0]->payload, arms[1]->payload, arms[2]->payload, arms[3]->payload));
    }

    static uint32_t LogicalOpcode(int32_t code) {
        switch (code) {
        case 1: return kMaskNor;
        case 4: return kMaskAndNot;
        case 6: return kMaskXor;
        case 7: return kMaskNand;
        case 8: return kMaskAnd;
        case 9: return kMaskXnor;
        case 13: return kMaskOrNot;
        case 14: return kMaskOr;
        default: return kNoOpcode;
        }
    }
    static uint32_t SwappedOpcode(int32_t code) {
        switch (code) {
        case 2: return kMaskAndNot;
        case 11: return kMaskOrNot;
        default: return kNoOpcode;
        }
    }

    Form form_;
    uint32_t accepted_;
};

constexpr uint32_t Codes(std::initializer_list<int> codes) {
    uint32_t mask = 0;
    for (int c : codes) mask |= 1u << c;
    return mask;
}

#define COMPARE_OF_SELECTS(Name, number, form, ...)                                                                    \
    class Name : public CompareOfSelects {                                                                             \
    public:                                                                                                            \
        explicit Name(PeepholePatternIndex& index)                                                                     \
            : CompareOfSelects(index, number, Form::form, Codes({__VA_ARGS__})) {}                                     \
        const char* ClassName() const override { return #Name; }                                                       \
    };

COMPARE_OF_SELECTS(PatternCndmaskCndmaskCmpToLogical, 66, kLogical, 1, 4, 6, 7, 8, 9, 13, 14)
COMPARE_OF_SELECTS(PatternCndmaskCndmaskCmpToLogicalSwapped, 67, kLogicalSwapped, 2, 11)
COMPARE_OF_SELECTS(PatternCndmaskCndmaskCmpToFalse, 68, kFalse, 0)
COMPARE_OF_SELECTS(PatternCndmaskCndmaskCmpToTrue, 69, kTrue, 15)
COMPARE_OF_SELECTS(PatternCndmaskCndmaskCmpToMov1, 70, kMove0, 12)
COMPARE_OF_SELECTS(PatternCndmaskCndmaskCmpToMov2, 71, kMove1, 10)
COMPARE_OF_SELECTS(PatternCndmaskCndmaskCmpToNot1, 72, kNot0, 3)
COMPARE_OF_SELECTS(PatternCndmaskCndmaskCmpToNot2, 73, kNot1, 5)

#undef COMPARE_OF_SELECTS

PeepholePattern* Construct(int position, PeepholePatternIndex& index) {
    Arena& arena = index.PatternArena();
    switch (position) {
    case 67: return arena.New<PatternCndmaskCndmaskCmpToLogical>(index);
    case 68: return arena.New<PatternCndmaskCndmaskCmpToLogicalSwapped>(index);
    case 69: return arena.New<PatternCndmaskCndmaskCmpToFalse>(index);
    case 70: return arena.New<PatternCndmaskCndmaskCmpToTrue>(index);
    case 71: return arena.New<PatternCndmaskCndmaskCmpToMov1>(index);
    case 72: return arena.New<PatternCndmaskCndmaskCmpToMov2>(index);
    case 73: return arena.New<PatternCndmaskCndmaskCmpToNot1>(index);
    case 74: return arena.New<PatternCndmaskCndmaskCmpToNot2>(index);
    default: return nullptr;
    }
}

const PatternPositionRange kPositions[] = {{67, 74}};

} // namespace

const PatternFamily kCompareOfSelectsPatterns{"compare of two selects", kPositions, 1, Construct};

} // namespace sc
