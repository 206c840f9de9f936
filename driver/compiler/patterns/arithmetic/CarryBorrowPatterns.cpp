// Per lane a lane mask's bit is the integer 0 or 1: a select between v and
// v + 1 under m is v + m, one between v and v - 1 is v - m, so the select and
// the add or subtract it meets become one add with carry-in or subtract with
// borrow-in whose carry is m. The matched add or subtract decides, by its
// alternative, which of the paired target opcodes is made.
#include "arithmetic/CarryBorrowPatterns.h"

#include "PatternGraphBuilders.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCOperand.h"
#include "SCOpndPatternDescData.h"

#include <cstdint>

namespace sc {

namespace {

using namespace patterns;

constexpr uint32_t kSelect = 609, kAdd = 545, kSub = 965, kAddCarryIn = 536, kSubBorrowIn = 958, kMaskAnd = 60;
constexpr uint64_t kMinusOne = 0xFFFFFFFFu;

// T0 = (t, or tSub by the matched alternative) (x, k, m), taking `result`:
// x what `from` read in slot 0, m what `sel` read as its lane mask; the
// carry-out every carry-in form also writes is a fresh lane mask.
void CarryTarget(PeepholePatternIndex& index, SCInst& target, uint32_t tSub, SCOperand* result, SCInst* from,
                 uint64_t k, SCInst* sel) {
    SetOpcodeList(index, target, {target.opcode, tSub});
    TakeOver(index, target, result);
    index.AddDstOperand(target, 1, OPERAND_LANE_MASK_TEMP, 8, 0);
    Feed(index, target, 0, from, 0);
    Immediate(index, target, 1, k);
    Feed(index, target, 2, sel, 2);
}

// Match: S0 = select (a0, a1, m); S1 = add (or subtract) exact (x, S0), root.
// Replace: T0 = (t, or tSub by the alternative S1 matched) (x, k, m), taking
// S1's result.
class SelectIntoCarry : public PeepholePattern {
public:
    SelectIntoCarry(PeepholePatternIndex& index, int32_t number, uint64_t a0, uint64_t a1, uint32_t t, uint32_t tSub,
                    uint64_t k)
        : PeepholePattern(index, number) {
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCInst* sel = CreateSourceInst(0, kSelect);
        SCOperand* value = SourceResult(index, *sel, OPERAND_VECTOR_TEMP, 4, 1);
        Immediate(index, *sel, 0, a0);
        Immediate(index, *sel, 1, a1);
        index.AddSrcOperand(*sel, 2, OPERAND_NONE);
        SCInst* op = CreateSourceInst(1, kAdd);
        SetOpcodeList(index, *op, {kAdd, kSub});
        SCOperand* result = RootResult(index, *op);
        index.AddSrcOperand(*op, 0, OPERAND_NONE);
        Read(*op, 1, value);
        CarryTarget(index, *CreateTargetInst(0, t, 3), tSub, result, op, k, sel);
    }
};

#define SELECT_INTO_CARRY(Name, number, a0, a1, t, tSub, k)                                                            \
    class Name : public SelectIntoCarry {                                                                              \
    public:                                                                                                            \
        explicit Name(PeepholePatternIndex& index) : SelectIntoCarry(index, number, a0, a1, t, tSub, k) {}             \
        const char* ClassName() const override { return #Name; }                                                       \
    };

SELECT_INTO_CARRY(PatternCndmask01AddToAddc, 147, 0, 1, kAddCarryIn, kSubBorrowIn, 0)
SELECT_INTO_CARRY(PatternCndmask10AddToSubb, 148, 1, 0, kSubBorrowIn, kAddCarryIn, kMinusOne)
SELECT_INTO_CARRY(PatternCndmask01AddToSubb, 149, 0, kMinusOne, kSubBorrowIn, kAddCarryIn, 0)
SELECT_INTO_CARRY(PatternCndmask10AddToAddc, 150, kMinusOne, 0, kAddCarryIn, kSubBorrowIn, kMinusOne)

#undef SELECT_INTO_CARRY

// Match: S0 = add (or subtract) (b, k1); S1 = select exact (S0, b, m) or
// (b, S0, m), root. Replace: T0 = (t, or tSub by the alternative S0
// matched) (b, k2, m), taking S1's result.
class StepSelectIntoCarry : public PeepholePattern {
public:
    StepSelectIntoCarry(PeepholePatternIndex& index, int32_t number, uint64_t k1, bool stepFirst, uint32_t t,
                        uint32_t tSub, uint64_t k2)
        : PeepholePattern(index, number) {
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCInst* op = CreateSourceInst(0, kAdd);
        SetOpcodeList(index, *op, {kAdd, kSub});
        SCOperand* step = SourceResult(index, *op, OPERAND_VECTOR_TEMP, 4, 1);
        SCOperand* b = Value(index, *op, 0);
        Immediate(index, *op, 1, k1);
        SCInst* sel = CreateSourceInst(1, kSelect);
        SCOperand* result = RootResult(index, *sel);
        Read(*sel, stepFirst ? 0 : 1, step);
        Read(*sel, stepFirst ? 1 : 0, b);
        index.AddSrcOperand(*sel, 2, OPERAND_NONE);
        CarryTarget(index, *CreateTargetInst(0, t, 3), tSub, result, op, k2, sel);
    }
};

#define STEP_SELECT_INTO_CARRY(Name, number, k1, stepFirst, t, tSub, k2)                                               \
    class Name : public StepSelectIntoCarry {                                                                          \
    public:                                                                                                            \
        explicit Name(PeepholePatternIndex& index) : StepSelectIntoCarry(index, number, k1, stepFirst, t, tSub, k2) {} \
        const char* ClassName() const override { return #Name; }                                                       \
    };

STEP_SELECT_INTO_CARRY(PatternAddCndmaskToSubbL, 151, 1, true, kSubBorrowIn, kAddCarryIn, kMinusOne)
STEP_SELECT_INTO_CARRY(PatternAddCndmaskToAddcR, 152, 1, false, kAddCarryIn, kSubBorrowIn, 0)
STEP_SELECT_INTO_CARRY(PatternAddCndmaskToAddcL, 153, kMinusOne, true, kAddCarryIn, kSubBorrowIn, kMinusOne)
STEP_SELECT_INTO_CARRY(PatternAddCndmaskToSubbR, 154, kMinusOne, false, kSubBorrowIn, kAddCarryIn, 0)

#undef STEP_SELECT_INTO_CARRY

// Match: S0 = lane-mask AND (m, n); S1 = add with carry (x, 0, S0), read
// elsewhere too; S2 = x + -1; S3 = select exact (S2, S1, m), root. Replace:
// T0 = add with carry (S1, -1, m): where m is set x + n - 1 + 1, where it is
// clear x + 0 - 1, as the select gives.
class PatternAndAddcAddCndmaskToAddc : public PeepholePattern {
public:
    explicit PatternAndAddcAddCndmaskToAddc(PeepholePatternIndex& index) : PeepholePattern(index, 155) {
        InitSourceInsts(4);
        InitTargetInsts(1);
        SCInst* both = CreateSourceInst(0, kMaskAnd);
        SCOperand* carry = SourceResult(index, *both, OPERAND_LANE_MASK_TEMP, 8, 1);
        SCOperand* m = Value(index, *both, 0);
        index.AddSrcOperand(*both, 1, OPERAND_NONE);
        SCInst* sum = CreateSourceInst(1, kAddCarryIn);
        SCOperand* partial = SourceResult(index, *sum, OPERAND_VECTOR_TEMP, 4, 0);
        SCOperand* carryOut = index.AddDstOperand(*sum, 1, OPERAND_NONE, 8, 0);
        SCOpndPatternDescData::Of(*carryOut)->flags |= SCOpndPatternDescData::kOptional;
        SCOperand* x = Value(index, *sum, 0);
        Immediate(index, *sum, 1, 0);
        Read(*sum, 2, carry);
        SCInst* less = CreateSourceInst(2, kAdd);
        SCOperand* decremented = SourceResult(index, *less, OPERAND_VECTOR_TEMP, 4, 1);
        Read(*less, 0, x);
        Immediate(index, *less, 1, kMinusOne);
        SCInst* sel = CreateSourceInst(3, kSelect);
        SCOperand* result = RootResult(index, *sel);
        Read(*sel, 0, decremented);
        Read(*sel, 1, partial);
        Read(*sel, 2, m);

        SCInst* t = CreateTargetInst(0, kAddCarryIn, 3);
        TakeOver(index, *t, result);
        index.AddDstOperand(*t, 1, OPERAND_LANE_MASK_TEMP, 8, 0);
        index.AddSrcOperand(*t, 0, OPERAND_NONE);
        t->SetSrcOperand(0, partial);
        Immediate(index, *t, 1, kMinusOne);
        Feed(index, *t, 2, sel, 2);
    }
    const char* ClassName() const override { return "PatternAndAddcAddCndmaskToAddc"; }
};

PeepholePattern* Construct(int position, PeepholePatternIndex& index) {
    Arena& arena = index.PatternArena();
    switch (position) {
    case 148: return arena.New<PatternCndmask01AddToAddc>(index);
    case 149: return arena.New<PatternCndmask10AddToSubb>(index);
    case 150: return arena.New<PatternCndmask01AddToSubb>(index);
    case 151: return arena.New<PatternCndmask10AddToAddc>(index);
    case 152: return arena.New<PatternAddCndmaskToSubbL>(index);
    case 153: return arena.New<PatternAddCndmaskToAddcR>(index);
    case 154: return arena.New<PatternAddCndmaskToAddcL>(index);
    case 155: return arena.New<PatternAddCndmaskToSubbR>(index);
    case 156: return arena.New<PatternAndAddcAddCndmaskToAddc>(index);
    default: return nullptr;
    }
}

const PatternPositionRange kPositions[] = {{148, 156}};

} // namespace

const PatternFamily kCarryBorrowPatterns{"carry and borrow forming", kPositions, 1, Construct};

} // namespace sc
