// Square roots, reciprocals and roundings that cancel or repeat, under the
// relaxed float option: each row's program over a (and b), the shape the
// pass leaves, and the same values on samples where the rewrite is exact.
#include "PatternRowTest.h"
#include "SCInstVectorAlu.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace sc;

namespace {

// The `after` strings in the tables below spell an expected instruction as "op" and its number, so
// "op931 a" is kRsqF32 applied to a. Changing a number here means changing those strings too. The
// samples are raw IEEE single bits, which lets -0.0 and NaN be told from other values.
constexpr uint32_t kSqrtF32 = 948, kSqrtF16 = 947, kSqrtF64 = 949, kRcpF32 = 918, kRcpF16 = 917, kRsqF32 = 931;
constexpr uint32_t kMulF32 = 832, kMulF64 = 833, kMadF32 = 758, kAddF32 = 540;
constexpr uint32_t kTrunc = 972, kCeil = 581, kRoundEven = 926, kFloor = 698;
constexpr uint32_t kOne = 0x3F800000, kFour = 0x40800000, kNine = 0x41100000, kQuarter = 0x3E800000;
constexpr uint32_t kInf = 0x7F800000, kNaN = 0x7FC00000, kMinusZero = 0x80000000, kMinusThree = 0xC0400000;

class SqrtRcpRoundPatternsTest : public PatternRowTest {
public:
    // Detaches the shader info that Relaxed() installed from `descriptor`. A derived destructor's
    // body runs before its members and its base are destroyed, so the compiler has let go of the
    // info while `descriptor` still exists.
    ~SqrtRcpRoundPatternsTest() override { harness.compiler().SetShaderInfo(nullptr); }
    // Lets float operations be inexact, as the non-IEEE option does.
    void Relaxed() {
        // The stage is set before the shader info is created from the compiler and the descriptor.
        harness.compiler().SetCurrentStage(1);
        harness.compiler().SetShaderInfo(CreateShaderInfo(harness.compiler(), descriptor));
        harness.compiler().SetOption(23);
    }
    // Callers use the result without a null check, so `opcode` has to be one whose instruction is
    // a vector ALU. `size` is the operand size in bytes: 4 by default, 8 for the double forms.
    SCInstVectorAlu* Alu(uint32_t opcode, const std::vector<SCOperand*>& sources, int size = 4) {
        return Op(opcode, sources, OPERAND_VECTOR_TEMP, size)->AsVectorAlu();
    }
    // Builds outer(inner(x)): Of(kRcpF32, kSqrtF32, a) is the reciprocal of a's square root. The
    // inner result has the outer operation as its one reader.
    SCOperand* Of(uint32_t outer, uint32_t inner, SCOperand* x) {
        return Alu(outer, {Alu(inner, {x})->GetDst(0)})->GetDst(0);
    }

    SCStageDescriptor descriptor{};
};

// One table entry. A null `after` means that the pass must leave the program as built. `relaxed`
// false builds it without the float option, and `evaluate` false checks the shape alone, as the
// 16-bit rows do.
struct Row {
    const char* what;
    std::function<SCOperand*(SqrtRcpRoundPatternsTest&, SCOperand* a, SCOperand* b)> build;
    const char* after;
    std::vector<uint32_t> samples;
    bool relaxed = true;
    bool evaluate = true;
};

TEST_F(SqrtRcpRoundPatternsTest, CancellingAndRepeatedOperationsGo) {
    using T = SqrtRcpRoundPatternsTest;
    // Inputs on which the root cancellations hold exactly. Negatives and -0.0 are left out:
    // sqrt(-3) is NaN, so sqrt(a) * sqrt(a) is NaN where the rewrite gives -3, and for -0.0 the
    // product is +0.0 where the rewrite keeps -0.0.
    const std::vector<uint32_t> squares = {0, kOne, kFour, kNine, kQuarter, kInf};
    // Inputs for rewrites that hold on special values as well, such as one rounding of another.
    // The last entry is 1.5, a value with a fraction, so the roundings have something to round.
    const std::vector<uint32_t> any = {0, kMinusZero, kOne, kFour, kMinusThree, kQuarter, kInf, kNaN, 0x3FC00000};
    const Row rows[] = {
        {"rcp(sqrt(a))", [](T& t, SCOperand* a, SCOperand*) { return t.Of(kRcpF32, kSqrtF32, a); }, "op931 a", any},
        {"rcp(sqrt(a)), 16-bit", [](T& t, SCOperand* a, SCOperand*) { return t.Of(kRcpF16, kSqrtF16, a); }, "op930 a",
         any, true, false},
        {"rcp(sqrt(a)): a 16-bit root and a 32-bit reciprocal",
         [](T& t, SCOperand* a, SCOperand*) { return t.Of(kRcpF32, kSqrtF16, a); }, nullptr, any, true, false},
        {"rcp(sqrt(a)): another 16-bit overflow mode",
         [](T& t, SCOperand* a, SCOperand*) {
             // Only the root gets the other mode, so the two instructions disagree and one
             // combined instruction could not carry both modes.
             SCInstVectorAlu* root = t.Alu(kSqrtF32, {a});
             root->halfResultMode = 2;
             return t.Alu(kRcpF32, {root->GetDst(0)})->GetDst(0);
         },
         nullptr, any},
        {"rcp(sqrt(a)) where float operations are exact",
         [](T& t, SCOperand* a, SCOperand*) { return t.Of(kRcpF32, kSqrtF32, a); }, nullptr, any, false},
        {"rcp(rsq(a))", [](T& t, SCOperand* a, SCOperand*) { return t.Of(kRcpF32, kRsqF32, a); }, "op948 a", squares},
        {"rsq(rcp(a))", [](T& t, SCOperand* a, SCOperand*) { return t.Of(kRsqF32, kRcpF32, a); }, "op948 a", squares},
        {"sqrt(a * a)",
         [](T& t, SCOperand* a, SCOperand*) {
             return t.Alu(kSqrtF32, {t.Alu(kMulF32, {a, a})->GetDst(0)})->GetDst(0);
         },
         "op824 a",
         {0, kMinusZero, kOne, kMinusThree, kQuarter, kInf, kNaN}},
        {"sqrt(-a * -a)",
         [](T& t, SCOperand* a, SCOperand*) {
             // Bits 0 and 1 negate the first and second factor. With both set the signs cancel,
             // and the product is still a square.
             SCInstVectorAlu* square = t.Alu(kMulF32, {a, a});
             square->negMask = 3;
             return t.Alu(kSqrtF32, {square->GetDst(0)})->GetDst(0);
         },
         "op824 a",
         {0, kOne, kMinusThree, kQuarter, kInf}},
        {"sqrt(a * b)",
         [](T& t, SCOperand* a, SCOperand* b) {
             return t.Alu(kSqrtF32, {t.Alu(kMulF32, {a, b})->GetDst(0)})->GetDst(0);
         },
         nullptr, squares},
        {"sqrt(a) * sqrt(a)",
         [](T& t, SCOperand* a, SCOperand*) {
             // Both factors must be the same root operand. Two separate square roots of a would be
             // a different program from the one this row tests.
             SCOperand* root = t.Alu(kSqrtF32, {a})->GetDst(0);
             return t.Alu(kMulF32, {root, root})->GetDst(0);
         },
         "op824 a", squares},
        {"mad(sqrt(a), sqrt(a), b)",
         [](T& t, SCOperand* a, SCOperand* b) {
             // The product of the two roots is a, which leaves the multiply-add as a plain
             // addition of a and b.
             SCOperand* root = t.Alu(kSqrtF32, {a})->GetDst(0);
             return t.Alu(kMadF32, {root, root, b})->GetDst(0);
         },
         "op540 a, b", squares},
        {"trunc(floor(a))", [](T& t, SCOperand* a, SCOperand*) { return t.Of(kTrunc, kFloor, a); }, "op824 op698", any},
        {"floor(ceil(a))", [](T& t, SCOperand* a, SCOperand*) { return t.Of(kFloor, kCeil, a); }, "op824 op581", any},
        {"ceil(rndne(a))", [](T& t, SCOperand* a, SCOperand*) { return t.Of(kCeil, kRoundEven, a); }, "op824 op926",
         any},
        {"trunc(a + 2.5)",
         [](T& t, SCOperand* a, SCOperand*) {
             // The sum is made with one source, and Imm then fills source 1 with the bits of 2.5.
             // For a = 1 the sum is 3.5, so the truncation has work to do and must stay.
             SCInst* sum = t.Alu(kAddF32, {a});
             t.Imm(1, sum, 0x40200000);
             return t.Alu(kTrunc, {sum->GetDst(0)})->GetDst(0);
         },
         nullptr, any},
        {"trunc(8388608.0), the smallest float without a fraction bit",
         [](T& t, SCOperand*, SCOperand*) {
             SCInst* trunc = t.Alu(kTrunc, {});
             // 0x4B000000 is 2^23. From there up, neighbouring floats are at least 1 apart, so the
             // constant is whole and the truncation becomes a move.
             t.Imm(0, trunc, 0x4B000000);
             return trunc->GetDst(0);
         },
         "op824 #0x4b000000",
         {0}},
        {"trunc(8388607.5)",
         [](T& t, SCOperand*, SCOperand*) {
             SCInst* trunc = t.Alu(kTrunc, {});
             // One bit pattern below 2^23, where floats are still 0.5 apart: 8388607.5 truncates
             // to 8388607, so replacing the truncation by a move would change the value.
             t.Imm(0, trunc, 0x4AFFFFFF);
             return trunc->GetDst(0);
         },
         nullptr,
         {0}},
        {"trunc(-0.0): not known whole",
         [](T& t, SCOperand*, SCOperand*) {
             SCInst* trunc = t.Alu(kTrunc, {});
             t.Imm(0, trunc, kMinusZero);
             return trunc->GetDst(0);
         },
         nullptr,
         {0}},
    };
    // The program is built after the row's float option is set. The shader info is dropped at the
    // end of the pass through the loop, so that a row with `relaxed` false does not meet the info
    // of the row before it.
    for (const Row& row : rows) {
        NewProgram();
        if (row.relaxed) Relaxed();
        Check check{row.what, row.after, {}, row.samples, {kOne, kNine}};
        check.floats = true;
        check.evaluate = row.evaluate;
        ExpectRow(row.build(*this, a, b), check);
        harness.compiler().SetShaderInfo(nullptr);
    }
}

// The move left for sqrt(x * x) takes the absolute value of x and drops
// the factors' negation (which would make it -|x|); factors of different
// negation or absolute value multiply to no square, and stay.
TEST_F(SqrtRcpRoundPatternsTest, TheMoveOfASquaresRootIsOfTheAbsoluteValue) {
    struct Case {
        const char* what;
        uint8_t neg, abs;
        bool replaced;
    };
    // For a = -3, -a * -a and |a| * |a| both give 9, whose root is 3. The mixed forms give -9,
    // whose root is NaN, so a move of |a| would be wrong for them.
    for (const Case& c :
         {Case{"sqrt(-a * -a)", 3, 0, true}, Case{"sqrt(|a| * |a|)", 0, 3, true}, Case{"sqrt(-a * a)", 1, 0, false},
          Case{"sqrt(a * -a)", 2, 0, false}, Case{"sqrt(|a| * a)", 0, 1, false}}) {
        NewProgram();
        Relaxed();
        SCInstVectorAlu* square = Alu(kMulF32, {a, a});
        square->negMask = c.neg;
        square->absMask = c.abs;
        SCOperand* root = Alu(kSqrtF32, {square->GetDst(0)})->GetDst(0);
        ExpectRow(
            root,
            {c.what, c.replaced ? "op824 a" : nullptr, {}, {0, kOne, kMinusThree, kQuarter, kInf}, {0}, true, true});
        // Read after ExpectRow, so this is whatever defines the root once the pass has run: the
        // move in a replaced case, the untouched square root otherwise. The modifier checks
        // therefore apply to replaced cases only.
        const SCInstVectorAlu* move = root->Definer()->AsVectorAlu();
        ASSERT_NE(move, nullptr);
        if (c.replaced) EXPECT_EQ(move->absMask & 1u, 1u) << c.what;
        if (c.replaced) EXPECT_EQ(move->negMask & 1u, 0u) << c.what;
        harness.compiler().SetShaderInfo(nullptr);
    }
    // The double forms: a 64-bit move, which the assembler splits where the
    // generation has none.
    for (const bool square : {true, false}) {
        // The operands are 8 bytes wide and no samples are given, so these two programs are
        // checked by their shape and by the modifiers on the move.
        NewProgram();
        Relaxed();
        SCOperand* wide = nullptr;
        if (square) {
            SCInstVectorAlu* product = Alu(kMulF64, {a, a}, 8);
            product->negMask = 3;
            wide = Alu(kSqrtF64, {product->GetDst(0)}, 8)->GetDst(0);
        } else {
            SCOperand* root = Alu(kSqrtF64, {a}, 8)->GetDst(0);
            wide = Alu(kMulF64, {root, root}, 8)->GetDst(0);
        }
        ExpectRow(wide, {square ? "double sqrt(-a * -a)" : "double sqrt(a) * sqrt(a)", "op825 a", {}, {}, {}, false});
        const SCInstVectorAlu* move = wide->Definer()->AsVectorAlu();
        ASSERT_NE(move, nullptr);
        // sqrt(-a * -a) needs the absolute value, while sqrt(a) * sqrt(a) gives back a itself, so
        // its move must carry no modifier.
        EXPECT_EQ(move->absMask & 1u, square ? 1u : 0u) << square;
        EXPECT_EQ(move->negMask & 1u, 0u) << square;
        harness.compiler().SetShaderInfo(nullptr);
    }
    NewProgram();
    Relaxed();
    SCOperand* sqrtA = Alu(kSqrtF32, {a})->GetDst(0);
    // Gives the root a second reader besides the product. The product may become a move of a, but
    // deleting the root with it would leave this reader without a definition, which the last two
    // checks guard against.
    harness.cfg().FindOrAddInstById(Op(kInput, {sqrtA}));
    SCOperand* product = Alu(kMulF32, {sqrtA, sqrtA})->GetDst(0);
    ExpectRow(product, {"sqrt(a) * sqrt(a) with the root read elsewhere", "op824 a", {}, {kFour, kNine}, {0}});
    ASSERT_NE(sqrtA->Definer(), nullptr);
    EXPECT_NE(sqrtA->Definer()->block, nullptr) << "the square root its other reader keeps stays";
}

} // namespace
