// A select of one value twice, or under a constant lane mask, is a move; the
// AND of a value with select(0, 0xffffffff, m) is select(0, value, m), the
// common form of a compare's result used as a bit mask; an integer or float
// operation or conversion of a select of two immediates is a select of the
// two results.
#include "arithmetic/SelectSimplifyPatterns.h"

#include "PatternGraphBuilders.h"
#include "PeepholeMatcher.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "DenormModes.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"

#include <cfenv>
#include <cstring>

namespace sc {

namespace {

using namespace patterns;

constexpr uint32_t kSelect = 609, kMove = 824, kAnd = 553, kOr = 851, kXor = 998, kNot = 849, kAdd = 545, kSub = 965;
constexpr uint32_t kCvtFromSigned = 626, kCvtFromUnsigned = 627, kAddF32 = 540, kMulF32 = 832;
// The attribute tolerance bit of the float mode.
constexpr uint64_t kFloatModeTolerated = 0x20;
// The instruction flag that float-result instructions compare unless told not to.
constexpr uint32_t kFlag8 = 0x8;
constexpr uint64_t kAllOnes32 = 0xFFFFFFFFu;

// Match: S0 = select exact (a, b, m), root, where `shape` fixes which of the
// three are the same or constant. Replace: T0 = move of the arm that is
// selected, taking S0's result.
class SelectToMove : public PeepholePattern {
public:
    enum Shape { kSameArms, kMaskZero, kMaskAllOnes };

    SelectToMove(PeepholePatternIndex& index, int32_t number, Shape shape) : PeepholePattern(index, number) {
        InitSourceInsts(1);
        InitTargetInsts(1);
        SCInst* sel = CreateSourceInst(0, kSelect);
        SCOperand* result = RootResult(index, *sel);
        SCOperand* a = Value(index, *sel, 0);
        if (shape == kSameArms) {
            Read(*sel, 1, a);
            index.AddSrcOperand(*sel, 2, OPERAND_NONE);
        } else {
            index.AddSrcOperand(*sel, 1, OPERAND_NONE);
            LaneMaskImmediate(index, *sel, 2, shape == kMaskAllOnes);
        }
        SCInst* move = CreateTargetInst(0, kMove, 1);
        TakeOver(index, *move, result);
        Feed(index, *move, 0, sel, shape == kMaskAllOnes ? 1 : 0);
    }
};

class PatternCndmaskToMov : public SelectToMove {
public:
    explicit PatternCndmaskToMov(PeepholePatternIndex& index) : SelectToMove(index, 132, kSameArms) {}
    const char* ClassName() const override { return "PatternCndmaskToMov"; }
};

class PatternCndmaskFalseToMov : public SelectToMove {
public:
    explicit PatternCndmaskFalseToMov(PeepholePatternIndex& index) : SelectToMove(index, 133, kMaskZero) {}
    const char* ClassName() const override { return "PatternCndmaskFalseToMov"; }
};

class PatternCndmaskTrueToMov : public SelectToMove {
public:
    explicit PatternCndmaskTrueToMov(PeepholePatternIndex& index) : SelectToMove(index, 134, kMaskAllOnes) {}
    const char* ClassName() const override { return "PatternCndmaskTrueToMov"; }
};

// Match: S0 = select (0, 0xffffffff, m) or (0xffffffff, 0, m); S1 = AND
// exact (S0, x), root. Replace: T0 = select (0, x, m) or (x, 0, m), taking
// S1's result. The AND is commutative: x is its other source either way.
class MaskSelectAndToSelect : public PeepholePattern {
public:
    MaskSelectAndToSelect(PeepholePatternIndex& index, int32_t number, bool onesWhereSet)
        : PeepholePattern(index, number) {
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCInst* sel = CreateSourceInst(0, kSelect);
        SCOperand* mask = SourceResult(index, *sel, OPERAND_VECTOR_TEMP, 4, 1);
        Immediate(index, *sel, 0, onesWhereSet ? 0 : kAllOnes32);
        Immediate(index, *sel, 1, onesWhereSet ? kAllOnes32 : 0);
        index.AddSrcOperand(*sel, 2, OPERAND_NONE);
        SCInst* andInst = CreateSourceInst(1, kAnd);
        SCOperand* result = RootResult(index, *andInst);
        Read(*andInst, 0, mask);
        index.AddSrcOperand(*andInst, 1, OPERAND_NONE);

        SCInst* t = CreateTargetInst(0, kSelect, 3);
        TakeOver(index, *t, result);
        const uint32_t kept = onesWhereSet ? 1 : 0;
        Immediate(index, *t, 1 - kept, 0);
        Feed(index, *t, kept, andInst, 1);
        Feed(index, *t, 2, sel, 2);
    }
};

class PatternCndmask01AndToCndmask : public MaskSelectAndToSelect {
public:
    explicit PatternCndmask01AndToCndmask(PeepholePatternIndex& index) : MaskSelectAndToSelect(index, 135, true) {}
    const char* ClassName() const override { return "PatternCndmask01AndToCndmask"; }
};

class PatternCndmask10AndToCndmask : public MaskSelectAndToSelect {
public:
    explicit PatternCndmask10AndToCndmask(PeepholePatternIndex& index) : MaskSelectAndToSelect(index, 136, false) {}
    const char* ClassName() const override { return "PatternCndmask10AndToCndmask"; }
};

// Match: S0 = select (k0, k1, m) with immediate arms; S1 = OP exact reading
// S0's result and, for the binary operations, an immediate k (second, or
// first for the reversed subtract), root. Replace: T0 = select (0, 0, m),
// taking S1's result; the rewrite writes OP of each arm into T0's arms.
class SelectArmsFold : public PeepholePattern {
public:
    enum class Fold { kAnd, kOr, kXor, kNot, kAdd, kSubK, kKSub, kFloat, kSigned, kUnsigned };

    SelectArmsFold(PeepholePatternIndex& index, int32_t number, uint32_t opcode, Fold fold)
        : PeepholePattern(index, number), fold_(fold) {
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCInst* sel = CreateSourceInst(0, kSelect);
        SCOperand* value = SourceResult(index, *sel, OPERAND_VECTOR_TEMP, 4, 1);
        index.AddSrcOperand(*sel, 0, OPERAND_IMMEDIATE);
        index.AddSrcOperand(*sel, 1, OPERAND_IMMEDIATE);
        index.AddSrcOperand(*sel, 2, OPERAND_NONE);
        SCInst* op = CreateSourceInst(1, opcode);
        SCOperand* result = RootResult(index, *op);
        const bool unary = fold == Fold::kNot || fold == Fold::kSigned || fold == Fold::kUnsigned;
        if (unary) {
            Read(*op, 0, value);
        } else {
            const uint32_t selectSlot = fold == Fold::kKSub ? 1 : 0;
            Read(*op, selectSlot, value);
            index.AddSrcOperand(*op, 1 - selectSlot, OPERAND_IMMEDIATE);
        }
        if (fold == Fold::kSigned) SCInstPatternDescData::Of(*op)->flagTolerance |= kFlag8;
        if (fold == Fold::kFloat) {
            SetOpcodeList(index, *op, {kAddF32, kMulF32});
            SCInstPatternDescData::Of(*op)->attributeTolerance |= kFloatModeTolerated;
        }

        SCInst* t = CreateTargetInst(0, kSelect, 3);
        TakeOver(index, *t, result);
        Immediate(index, *t, 0, 0);
        Immediate(index, *t, 1, 0);
        Feed(index, *t, 2, sel, 2);
    }

    void Rewrite(PeepholeContext& ctx) override {
        const SCInst* sel = ctx.matcher->BoundInst(*SourceInst(0));
        const SCInst* op = ctx.matcher->BoundInst(*SourceInst(1));
        SCInst* t = ctx.matcher->BoundInst(*TargetInst(0));
        if (sel == nullptr || op == nullptr || t == nullptr) return;
        // k is the operation's immediate source, whichever slot it stands in.
        uint64_t k = 0;
        for (uint32_t i = 0; i < op->SrcSlotCount() && i < 2; ++i)
            if (op->GetSrcOperand(i) != nullptr && op->GetSrcOperand(i)->IsImmediate())
                k = op->GetSrcOperand(i)->payload;
        // Rounded to nearest even whatever rounding the calling thread set.
        RoundToNearest nearest;
        for (uint32_t arm = 0; arm < 2; ++arm) {
            const uint64_t v = sel->GetSrcOperand(arm)->payload;
            switch (fold_) {
            case Fold::kFloat:
                t->SetSrcImmedFloatBits(arm, FoldFloat(*op, static_cast<uint32_t>(v), static_cast<uint32_t>(k)));
                continue;
            case Fold::kSigned:
                t->SetSrcImmedFloat(arm, static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(v))));
                continue;
            case Fold::kUnsigned: t->SetSrcImmedFloat(arm, static_cast<float>(static_cast<uint32_t>(v))); continue;
            default: break;
            }
            uint64_t r = 0;
            switch (fold_) {
            case Fold::kAnd: r = v & k; break;
            case Fold::kOr: r = v | k; break;
            case Fold::kXor: r = v ^ k; break;
            case Fold::kNot: r = ~v; break;
            case Fold::kAdd: r = v + k; break;
            case Fold::kSubK: r = v - k; break;
            case Fold::kKSub: r = k - v; break;
            default: break;
            }
            t->SetSrcImmed(arm, static_cast<uint32_t>(r));
        }
    }

private:
    class RoundToNearest {
    public:
        RoundToNearest() : saved_(std::fegetround()) { std::fesetround(FE_TONEAREST); }
        ~RoundToNearest() { std::fesetround(saved_); }
        RoundToNearest(const RoundToNearest&) = delete;
        RoundToNearest& operator=(const RoundToNearest&) = delete;

    private:
        int saved_;
    };

    static uint32_t FlushDenormal(uint32_t bits) {
        return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0 ? bits & 0x80000000u : bits;
    }
    static float AsFloat(uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    static uint32_t Bits(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    }

    // The arm's value as the add or multiply gives it under its float mode:
    // denormal inputs and results become zeros of their sign where the mode
    // flushes them.
    static uint32_t FoldFloat(const SCInst& op, uint32_t arm, uint32_t k) {
        const SCInstVectorAlu* alu = op.AsVectorAlu();
        const uint32_t mode = alu != nullptr ? alu->denormMode : 0;
        if (FloatModeFlushesInputDenormals(mode)) {
            arm = FlushDenormal(arm);
            k = FlushDenormal(k);
        }
        uint32_t r = Bits(op.opcode == kMulF32 ? AsFloat(arm) * AsFloat(k) : AsFloat(arm) + AsFloat(k));
        return FloatModeFlushesOutputDenormals(mode) ? FlushDenormal(r) : r;
    }

    Fold fold_;
};

#define SELECT_ARMS_FOLD(Name, number, opcode, fold)                                                                   \
    class Name : public SelectArmsFold {                                                                               \
    public:                                                                                                            \
        explicit Name(PeepholePatternIndex& index) : SelectArmsFold(index, number, opcode, Fold::fold) {}              \
        const char* ClassName() const override { return #Name; }                                                       \
    };

SELECT_ARMS_FOLD(PatternCndmaskAndToCndmask, 137, kAnd, kAnd)
SELECT_ARMS_FOLD(PatternCndmaskOrToCndmask, 138, kOr, kOr)
SELECT_ARMS_FOLD(PatternCndmaskXorToCndmask, 139, kXor, kXor)
SELECT_ARMS_FOLD(PatternCndmaskNotToCndmask, 140, kNot, kNot)
SELECT_ARMS_FOLD(PatternCndmaskAddToCndmask, 141, kAdd, kAdd)
SELECT_ARMS_FOLD(PatternCndmaskSubToCndmaskL, 142, kSub, kSubK)
SELECT_ARMS_FOLD(PatternCndmaskSubToCndmaskR, 143, kSub, kKSub)
SELECT_ARMS_FOLD(PatternCndmaskOpF32ToCndmask, 144, kAddF32, kFloat)
SELECT_ARMS_FOLD(PatternCndmaskCvtFIToCndmask, 145, kCvtFromSigned, kSigned)
SELECT_ARMS_FOLD(PatternCndmaskCvtFUToCndmask, 146, kCvtFromUnsigned, kUnsigned)

#undef SELECT_ARMS_FOLD

PeepholePattern* Construct(int position, PeepholePatternIndex& index) {
    Arena& arena = index.PatternArena();
    switch (position) {
    case 133: return arena.New<PatternCndmaskToMov>(index);
    case 134: return arena.New<PatternCndmaskFalseToMov>(index);
    case 135: return arena.New<PatternCndmaskTrueToMov>(index);
    case 136: return arena.New<PatternCndmask01AndToCndmask>(index);
    case 137: return arena.New<PatternCndmask10AndToCndmask>(index);
    case 138: return arena.New<PatternCndmaskAndToCndmask>(index);
    case 139: return arena.New<PatternCndmaskOrToCndmask>(index);
    case 140: return arena.New<PatternCndmaskXorToCndmask>(index);
    case 141: return arena.New<PatternCndmaskNotToCndmask>(index);
    case 142: return arena.New<PatternCndmaskAddToCndmask>(index);
    case 143: return arena.New<PatternCndmaskSubToCndmaskL>(index);
    case 144: return arena.New<PatternCndmaskSubToCndmaskR>(index);
    case 145: return arena.New<PatternCndmaskOpF32ToCndmask>(index);
    case 146: return arena.New<PatternCndmaskCvtFIToCndmask>(index);
    case 147: return arena.New<PatternCndmaskCvtFUToCndmask>(index);
    default: return nullptr;
    }
}

const PatternPositionRange kPositions[] = {{133, 147}};

} // namespace

const PatternFamily kSelectSimplifyPatterns{"select simplification", kPositions, 1, Construct};

} // namespace sc
