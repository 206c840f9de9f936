#include "FrontEndHarness.h"

#include "frontend/Durnok.h"
#include "frontend/IROpcodes.h"
#include "frontend/RegisterTypeTable.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeBary = 99;
constexpr int32_t kOpEvalCentroid = 360;
constexpr int32_t kOpEvalSnapped = 361;
constexpr uint8_t kFlat = 1u << 2;
constexpr uint8_t kLinear = 1u << 3;

// A pixel stage reading input `type` 3 through one pending evaluation,
// which selects x and y of the input.
struct PendingEvaluation {
    FrontEndHarness h;
    Durnok* hw = nullptr;
    VRegInfo* input = nullptr;
    IRInst* eval = nullptr;

    PendingEvaluation(const char* type, uint8_t flagsB, int32_t opcode) {
        h.BeginStage(1);
        hw = dynamic_cast<Durnok*>(h.compiler()->HardwareObject());
        EXPECT_EQ(h.compiler()->RunGuarded([&] {
            input = h.cfg()->FindOrCreateVReg(RegisterTypeTable::Find(type), 3, 0);
            IRInst* decl = IRInst::Create(IrLoadInterp, h.compiler(), true);
            decl->SetOperandVReg(0, input, h.compiler());
            decl->SetInterpFlagsB(flagsB);
            decl->SetLocationWord(3);
            decl->SetPartnerLocation(3);
            input->AddDef(decl);
            input->SetPixelLoad(decl);
            h.cfg()->EntryBlock()->Append(decl);
            eval = IRInst::Create(opcode, h.compiler(), true);
            eval->SetOperandVReg(0, h.cfg()->FindOrCreateVReg(kTypeR, 50, 0), h.compiler());
            eval->SetOperandVReg(1, input, h.compiler());
            eval->SetOperandSwizzle(1, 0x01000100u);
            eval->SetOperandVReg(2, h.cfg()->FindOrCreateVReg(kTypeR, 51, 0), h.compiler());
            eval->SetOperandSwizzle(2, 0x01000100u);
            h.cfg()->RegisterInstOperands(eval);
            h.cfg()->EntryBlock()->Append(eval);
            hw->AddPendingObject(eval);
        }),
                  0);
    }

    // The classes of the instructions in front of the evaluation, after the
    // declaration, and the barycentric register the interpolation reads
    // ("none" for a flat input).
    std::string Made(int32_t* bary) const {
        std::string out;
        *bary = -1;
        for (IRInst* inst = static_cast<IRInst*>(input->PixelLoad()->next); inst && inst != eval;
             inst = static_cast<IRInst*>(inst->next)) {
            out += std::string(out.empty() ? "" : " ") + (inst->Info()->ClassName() + 2);
            const Operand* source = inst->GetOperand(2);
            if (source && source->vreg && source->vreg->RegType() == kTypeBary) *bary = source->vreg->RegNum();
        }
        return out;
    }
};

// A centroid evaluation interpolates its input again with the centroid pair
// of the input's mode (perspective 2, linear 5; a flat input none) and
// becomes a move of the result, read through the evaluation's selector.
TEST(PixelEvaluations, CentroidEvaluationsTakeTheCentroidPairOfTheirMode) {
    struct Case {
        uint8_t flagsB;
        const char* made;
        int32_t bary;
    };
    const Case cases[] = {
        {0, "InterpXY InterpXY", 2},
        {kLinear, "InterpXY InterpXY", 5},
        {kFlat, "InterpLoadP0 InterpLoadP0", -1},
    };
    for (const Case& c : cases) {
        PendingEvaluation p("IN", c.flagsB, kOpEvalCentroid);
        ASSERT_EQ(p.h.compiler()->RunGuarded([&] { p.hw->LowerPendingEvaluations(p.h.compiler()); }), 0);
        int32_t bary = 0;
        EXPECT_EQ(p.Made(&bary), c.made) << int(c.flagsB);
        EXPECT_EQ(bary, c.bary) << int(c.flagsB);
        EXPECT_EQ(p.eval->Opcode(), IrMovFloat);
        const Operand* source = p.eval->GetOperand(1);
        IRInst* last = static_cast<IRInst*>(p.eval->prev);
        EXPECT_EQ(source->vreg, last->GetDstValue());
        EXPECT_EQ(source->component, 0x01000100u);
        EXPECT_FALSE(p.input->HasUse(p.eval));
        EXPECT_EQ(p.hw->PendingCount(), 0u);
    }
}

// A snapped evaluation moves the pixel-centre pair of its input's mode (6
// perspective, 4 linear) along its offset's two first components by the
// pair's derivatives, a perspective pair divided by its z, and interpolates
// with that; a flat input needs no pair. An element of an indexed range
// needs scratch memory, which this generation cannot make yet: the compile
// ends as not supported rather than read the input unevaluated.
TEST(PixelEvaluations, SnappedEvaluationsOffsetTheCentrePair) {
    struct Case {
        uint8_t flagsB;
        const char* made;
        int32_t centre;
    };
    const Case cases[] = {
        {0, "Dsx Dsy MulAddIEEE MulAddIEEE RecipIEEE MulIEEE InterpXY InterpXY", 6},
        {kLinear, "Dsx Dsy MulAddIEEE MulAddIEEE InterpXY InterpXY", 4},
        {kFlat, "InterpLoadP0 InterpLoadP0", -1},
    };
    for (const Case& c : cases) {
        PendingEvaluation p("IN", c.flagsB, kOpEvalSnapped);
        ASSERT_EQ(p.h.compiler()->RunGuarded([&] { p.hw->LowerPendingEvaluations(p.h.compiler()); }), 0);
        int32_t bary = 0;
        EXPECT_EQ(p.Made(&bary), c.made) << int(c.flagsB);
        EXPECT_EQ(p.eval->Opcode(), IrMovFloat);
        if (c.centre < 0) continue;
        IRInst* dsx = static_cast<IRInst*>(p.input->PixelLoad()->next);
        ASSERT_EQ(dsx->Opcode(), IrDsx);
        EXPECT_EQ(dsx->GetOperand(1)->vreg->RegType(), kTypeBary);
        EXPECT_EQ(dsx->GetOperand(1)->vreg->RegNum(), c.centre);
        EXPECT_EQ(WriteMaskLetters(dsx->GetOperand(0)->component), "wwwD");
        // The first multiply-add reads the offset's x, the second its y.
        IRInst* first = static_cast<IRInst*>(dsx->next->next);
        IRInst* second = static_cast<IRInst*>(first->next);
        ASSERT_EQ(first->Opcode(), 209);
        EXPECT_EQ(first->GetOperand(2)->component, 0x00000000u);
        EXPECT_EQ(second->GetOperand(2)->component, 0x01010101u);
        EXPECT_EQ(second->GetOperand(3)->vreg, first->GetDstValue());
    }
    PendingEvaluation indexed("PARAM", 0, kOpEvalCentroid);
    EXPECT_EQ(indexed.h.compiler()->RunGuarded([&] { indexed.hw->LowerPendingEvaluations(indexed.h.compiler()); }),
              CompileSession::kErrorNotSupported);
}

// When the translator is set up, an evaluation at a zero offset becomes a
// move of the input it evaluates.
TEST(PixelEvaluations, AnEvaluationAtAZeroOffsetReadsItsInput) {
    PendingEvaluation p("IN", 0, kOpEvalSnapped);
    ASSERT_EQ(p.h.compiler()->RunGuarded([&] {
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        p.eval->SetSrcLiteralFloat4(p.h.cfg(), 2, zero);
        p.hw->ResolvePendingEvaluations(p.h.compiler());
    }),
              0);
    EXPECT_EQ(p.eval->Opcode(), IrMovFloat);
    EXPECT_EQ(p.eval->GetOperand(1)->vreg, p.input);
    EXPECT_EQ(p.hw->PendingCount(), 0u);
}

// The pixel stage's interpolation lowers the pending evaluations, also in a
// stage with an input range, whose reads are interpolated per use first
// (the evaluation keeps its read for its own lowering).
TEST(PixelEvaluations, PixelInputInterpolationLowersTheEvaluations) {
    for (bool range : {false, true}) {
        PendingEvaluation p("IN", 0, kOpEvalCentroid);
        if (range) p.h.cfg()->SetRangeFlags(0x10);
        const int32_t code =
            p.h.compiler()->RunGuarded([&] { p.hw->InterpolatePixelInputs(p.h.cfg(), p.h.compiler()); });
        EXPECT_EQ(code, 0) << range;
        EXPECT_EQ(p.eval->Opcode(), IrMovFloat) << range;
    }
}

} // namespace
