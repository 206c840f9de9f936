// An add or reverse subtract whose carry-out is absent or unread becomes the
// form without carry-out, which frees the lane-mask register and has a short
// encoding; a narrow integer multiply feeding an add becomes one multiply-add.
#include "arithmetic/CarryOutMulAddPatterns.h"

#include "PatternOrder.h"
#include "PeepholeMatcher.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"
#include "SCOpndPatternDescData.h"

#include <initializer_list>

namespace sc {

namespace {

constexpr uint32_t kAddCarryOut = 537;
constexpr uint32_t kSubBorrowOut = 959;
constexpr uint32_t kAdd = 545;
constexpr uint32_t kSub = 965;
constexpr uint32_t kRevSubBorrowOut = 953;
constexpr uint32_t kRevSub = 956;
// Unsigned 24-bit, signed 24-bit, unsigned 16-bit, signed 16-bit factors.
constexpr uint32_t kMulU24 = 846, kMulI24 = 839, kMulU16 = 845, kMulI16 = 838;
constexpr uint32_t kMadU24 = 773, kMadI24 = 761, kMadU16 = 772, kMadI16 = 760;

void SetOpcodeList(PeepholePatternIndex& index, SCInst& inst, std::initializer_list<uint32_t> opcodes) {
    SCInstPatternDescData::Of(inst)->SetOpcodeList(index.PatternArena(), opcodes);
}

// Match: S0 = from (a, b), root, exact; with `withCarry` it also declares its
// carry-out, which must be unread. Replace: T0 = to (a, b), taking S0's result.
class CarryOutPattern : public PeepholePattern {
public:
    CarryOutPattern(PeepholePatternIndex& index, int32_t number, std::initializer_list<uint32_t> from,
                    std::initializer_list<uint32_t> to, bool withCarry)
        : PeepholePattern(index, number) {
        InitSourceInsts(1);
        InitTargetInsts(1);
        SCInst* s0 = CreateSourceInst(0, *from.begin());
        SCInstPatternDescData::Of(*s0)->exact = true;
        if (from.size() > 1) SetOpcodeList(index, *s0, from);
        SCOperand* result = index.AddDstOperand(*s0, 0, OPERAND_VECTOR_TEMP, 4, 1);
        SCOpndPatternDescData::Of(*result)->flags |= SCOpndPatternDescData::kResultTakenOver;
        if (withCarry) index.AddDstOperand(*s0, 1, OPERAND_LANE_MASK_TEMP, 8, 0);
        index.AddSrcOperand(*s0, 0, OPERAND_NONE);
        index.AddSrcOperand(*s0, 1, OPERAND_NONE);

        SCInst* t0 = CreateTargetInst(0, *to.begin(), 2);
        if (to.size() > 1) SetOpcodeList(index, *t0, to);
        SCOperand* takes = index.AddDstOperand(*t0, 0, OPERAND_VECTOR_TEMP, 4, 0);
        SCOpndPatternDescData* takesDesc = SCOpndPatternDescData::Of(*takes);
        takesDesc->flags |= SCOpndPatternDescData::kBoundById;
        takesDesc->link = result;
        index.AddSrcOperand(*t0, 0, OPERAND_NONE);
        index.AddSrcOperand(*t0, 1, OPERAND_NONE);
        SCInstPatternDescData* t0Desc = SCInstPatternDescData::Of(*t0);
        (*t0Desc->sourceInstMap)[0] = s0;
        (*t0Desc->operandIndexMap)[0] = 0;
        (*t0Desc->sourceInstMap)[1] = s0;
        (*t0Desc->operandIndexMap)[1] = 1;
    }

protected:
    // The carry-out destination of the matched instruction has no reader.
    static bool CarryUnread(const PeepholeContext& ctx, const SCInst& s0) {
        const SCInst* matched = ctx.matcher ? ctx.matcher->BoundInst(s0) : nullptr;
        if (matched == nullptr || matched->GetDstCount() < 2) return false;
        return ctx.uses == nullptr || !ctx.uses->HasMoreUsesThan(const_cast<SCInst*>(matched)->GetDst(1), 0);
    }
};

class PatternCarryOutToNoCarryOut1 : public CarryOutPattern {
public:
    explicit PatternCarryOutToNoCarryOut1(PeepholePatternIndex& index)
        : CarryOutPattern(index, 0, {kAddCarryOut, kSubBorrowOut}, {kAdd, kSub}, false) {}
    const char* ClassName() const override { return "PatternCarryOutToNoCarryOut1"; }
};

class PatternCarryOutToNoCarryOutRev1 : public CarryOutPattern {
public:
    explicit PatternCarryOutToNoCarryOutRev1(PeepholePatternIndex& index)
        : CarryOutPattern(index, 1, {kRevSubBorrowOut}, {kRevSub}, false) {}
    const char* ClassName() const override { return "PatternCarryOutToNoCarryOutRev1"; }
};

class PatternCarryOutToNoCarryOut2 : public CarryOutPattern {
public:
    explicit PatternCarryOutToNoCarryOut2(PeepholePatternIndex& index)
        : CarryOutPattern(index, 2, {kAddCarryOut, kSubBorrowOut}, {kAdd, kSub}, true) {}
    const char* ClassName() const override { return "PatternCarryOutToNoCarryOut2"; }
    bool Condition(const PeepholeContext& ctx) override { return CarryUnread(ctx, *SourceInst(0)); }
};

class PatternCarryOutToNoCarryOutRev2 : public CarryOutPattern {
public:
    explicit PatternCarryOutToNoCarryOutRev2(PeepholePatternIndex& index)
        : CarryOutPattern(index, 3, {kRevSubBorrowOut}, {kRevSub}, true) {}
    const char* ClassName() const override { return "PatternCarryOutToNoCarryOutRev2"; }
    bool Condition(const PeepholeContext& ctx) override { return CarryUnread(ctx, *SourceInst(0)); }
};

// Match: S0 = mul (a, b); S1 = add (S0, c), root, exact.
// Replace: T0 = mad of S0's factor width (a, b, c), taking S1's result.
class PatternMulAddToMad24 : public PeepholePattern {
public:
    explicit PatternMulAddToMad24(PeepholePatternIndex& index) : PeepholePattern(index, 4) {
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCInst* mul = CreateSourceInst(0, kMulU24);
        SetOpcodeList(index, *mul, {kMulU24, kMulI24, kMulU16, kMulI16});
        SCOperand* product = index.AddDstOperand(*mul, 0, OPERAND_VECTOR_TEMP, 4, 1);
        SCOpndPatternDescData::Of(*product)->flags |= SCOpndPatternDescData::kSourceResult;
        index.AddSrcOperand(*mul, 0, OPERAND_NONE);
        index.AddSrcOperand(*mul, 1, OPERAND_NONE);
        SCInst* add = CreateSourceInst(1, kAdd);
        SCInstPatternDescData::Of(*add)->exact = true;
        SCOperand* sum = index.AddDstOperand(*add, 0, OPERAND_VECTOR_TEMP, 4, 1);
        SCOpndPatternDescData::Of(*sum)->flags |= SCOpndPatternDescData::kResultTakenOver;
        add->SetSrcOperand(0, product);
        index.AddSrcOperand(*add, 1, OPERAND_NONE);

        SCInst* mad = CreateTargetInst(0, kMadU24, 3);
        SetOpcodeList(index, *mad, {kMadU24, kMadI24, kMadU16, kMadI16});
        SCOpndPatternDescData* takes =
            SCOpndPatternDescData::Of(*index.AddDstOperand(*mad, 0, OPERAND_VECTOR_TEMP, 4, 0));
        takes->flags |= SCOpndPatternDescData::kBoundById;
        takes->link = sum;
        for (uint32_t i = 0; i < 3; ++i) index.AddSrcOperand(*mad, i, OPERAND_NONE);
        SCInstPatternDescData* desc = SCInstPatternDescData::Of(*mad);
        (*desc->sourceInstMap)[0] = mul;
        (*desc->operandIndexMap)[0] = 0;
        (*desc->sourceInstMap)[1] = mul;
        (*desc->operandIndexMap)[1] = 1;
        (*desc->sourceInstMap)[2] = add;
        (*desc->operandIndexMap)[2] = 1;
    }
    const char* ClassName() const override { return "PatternMulAddToMad24"; }
};

PeepholePattern* Construct(int position, PeepholePatternIndex& index) {
    Arena& arena = index.PatternArena();
    switch (position) {
    case 1: return arena.New<PatternCarryOutToNoCarryOut1>(index);
    case 2: return arena.New<PatternCarryOutToNoCarryOutRev1>(index);
    case 3: return arena.New<PatternCarryOutToNoCarryOut2>(index);
    case 4: return arena.New<PatternCarryOutToNoCarryOutRev2>(index);
    case 5: return arena.New<PatternMulAddToMad24>(index);
    default: return nullptr;
    }
}

const PatternPositionRange kPositions[] = {{1, 5}};

} // namespace

const PatternFamily kCarryOutMulAddPatterns{"carry-out and multiply-add", kPositions, 1, Construct};

} // namespace sc
