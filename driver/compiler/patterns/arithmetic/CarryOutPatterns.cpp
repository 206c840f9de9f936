// An add or reverse subtract whose carry-out is absent or unread becomes the
// form without carry-out, which frees the lane-mask register and has a short
// encoding.
#include "arithmetic/CarryOutPatterns.h"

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

void SetOpcodeList(PeepholePatternIndex& index, SCInst& inst, std::initializer_list<uint32_t> opcodes) {
    SCInstPatternDescData* desc = SCInstPatternDescData::Of(inst);
    desc->InitOpcodeList(index.PatternArena());
    for (uint32_t opcode : opcodes) desc->opcodeList->PushBack(static_cast<int32_t>(opcode));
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

PeepholePattern* Construct(int position, PeepholePatternIndex& index) {
    Arena& arena = index.PatternArena();
    switch (position) {
    case 1: return arena.New<PatternCarryOutToNoCarryOut1>(index);
    case 2: return arena.New<PatternCarryOutToNoCarryOutRev1>(index);
    case 3: return arena.New<PatternCarryOutToNoCarryOut2>(index);
    case 4: return arena.New<PatternCarryOutToNoCarryOutRev2>(index);
    default: return nullptr;
    }
}

const PatternPositionRange kPositions[] = {{1, 4}};

} // namespace

const PatternFamily kCarryOutPatterns{"carry-out", kPositions, 1, Construct};

} // namespace sc
