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
constexpr uint8_t kCentred = 1u << 2;
constexpr uint8_t kHalf = 1u << 3;
constexpr uint8_t kPaired = 1u << 4;
constexpr uint8_t kFlat = 1u << 2;
constexpr uint8_t kThreeWeights = 1u << 4;

std::string Letters(uint64_t mask) {
    std::string out;
    for (int k = 0; k < 4; ++k) out += static_cast<char>(mask >> (8 * k));
    return out;
}

// A pixel stage with one input register, its declaration, a destination
// temporary and the instruction the interpolation goes in front of.
struct InterpolationFixture {
    FrontEndHarness h;
    Durnok* hw = nullptr;
    VRegInfo* input = nullptr;
    VRegInfo* dst = nullptr;
    VRegInfo* bary = nullptr;
    IRInst* decl = nullptr;
    IRInst* where = nullptr;
    VRegInfo* partner = nullptr;

    InterpolationFixture(uint8_t flagsA, uint8_t flagsB, uint32_t location, uint32_t partner) {
        h.BeginStage(1);
        hw = dynamic_cast<Durnok*>(h.compiler()->HardwareObject());
        const int32_t in = RegisterTypeTable::Find("IN");
        EXPECT_EQ(h.compiler()->RunGuarded([&] {
            input = h.cfg()->FindOrCreateVReg(in, static_cast<int32_t>(location), 0);
            decl = IRInst::Create(IrLoadInterp, h.compiler(), true);
            decl->SetOperandVReg(0, input, h.compiler());
            decl->SetInterpFlagsA(flagsA);
            decl->SetInterpFlagsB(flagsB);
            decl->SetLocationWord(location);
            decl->SetPartnerLocation(partner);
            h.cfg()->EntryBlock()->Append(decl);
            input->SetPixelLoad(decl);
            dst = h.cfg()->FindOrCreateVReg(kTypeR, 100, 0);
            bary = h.cfg()->FindOrCreateVReg(kTypeBary, 0, 0);
            where = IRInst::Create(IrMovFloat, h.compiler(), true);
            h.cfg()->EntryBlock()->Append(where);
        }),
                  0);
    }

    // The instructions made, in order, as "class:mask(sources)", a source
    // named by its register ("in", "partner", "bary", "dst", "lit") and
    // its swizzle in hex.
    std::string Made() const {
        std::string out;
        for (IRInst* inst = static_cast<IRInst*>(decl->next); inst && inst != where;
             inst = static_cast<IRInst*>(inst->next)) {
            if (!out.empty()) out += ' ';
            out += std::string(inst->Info()->ClassName() + 2) + ":" + Letters(inst->GetOperand(0)->component) + "(";
            for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
                const Operand* source = inst->GetOperand(i);
                const VRegInfo* reg = source->vreg;
                const char* name = reg == input                  ? "in"
                                   : reg == dst                  ? "dst"
                                   : reg == bary                 ? "bary"
                                   : reg == partner              ? "partner"
                                   : reg && reg->RegType() == 13 ? "lit"
                                                                 : "other";
                char swizzle[16];
                snprintf(swizzle, sizeof swizzle, "%08x", static_cast<uint32_t>(source->component));
                out += std::string(i > 1 ? "," : "") + name + "." + swizzle;
            }
            out += ")";
        }
        return out;
    }
};

// One instruction per asked component, x and y from the XY form and z and w
// from the ZW form, each after the first also reading the destination;
// a half-precision input converts every component after it.
TEST(InterpolationBuilders, PerComponentInterpolationsChainTheirDestination) {
    struct Case {
        uint8_t flagsA;
        uint32_t mask;
        const char* made;
        bool centred;
    };
    const Case cases[] = {
        {0, 0x01000001u,
         "InterpXY:wDDD(in.00000000,bary.01010100) InterpZW:DDDw(in.03030303,bary.01010100,dst.03020100)", false},
        {kCentred, 0x00000100u, "InterpXY:DwDD(in.01010101,bary.01010100)", true},
        {kHalf, 0x00010001u,
         "InterpXY:wDDD(in.00000000,bary.01010100) Flt32ToFlt16:wDDD(dst.00000000,dst.03020100) "
         "InterpZW:DDwD(in.02020202,bary.01010100,dst.03020100) Flt32ToFlt16:DDwD(dst.02020202,dst.03020100)",
         false},
        {0, 0, "", false},
    };
    for (const Case& c : cases) {
        InterpolationFixture f(c.flagsA, 0, 3, 3);
        IRInst* last = nullptr;
        ASSERT_EQ(f.h.compiler()->RunGuarded([&] {
            VRegInfo* const bary[4] = {f.bary, f.bary, f.bary, f.bary};
            last = f.hw->EmitPerComponentInterpolation(f.dst, f.input, bary, c.mask, true, f.where, f.h.compiler());
        }),
                  0);
        EXPECT_EQ(f.Made(), c.made) << std::hex << c.mask;
        if (c.mask == 0) {
            EXPECT_EQ(last, nullptr);
            continue;
        }
        ASSERT_NE(last, nullptr);
        EXPECT_NE(last->Opcode(), 204) << "the answer is the interpolation, never a conversion";
        EXPECT_TRUE(last->Flags() & IRInst::kFlagMarked);
        EXPECT_EQ((last->KindData(0) & 1u) != 0, c.centred);
    }
}

// With one barycentric register: a flat input loads the provoking vertex
// (a paired one from its partner's register, then shifted down by 16), an
// input that is the barycentric pair is one move of it, any other input
// interpolates per component reading the partner when paired.
TEST(InterpolationBuilders, BarycentricInterpolationByInputKind) {
    struct Case {
        const char* what;
        uint8_t flagsA;
        uint8_t flagsB;
        bool direct;
        uint32_t mask;
        const char* made;
        int32_t answer; // index of the answered instruction among those made
    };
    const Case cases[] = {
        {"flat, paired", kPaired, kFlat, false, 0x00000101u,
         "InterpLoadP0:wDDD(partner.00000000) InterpLoadP0:DwDD(partner.01010101,dst.03020100) "
         "LshrInt:wwDD(dst.03020100,lit.00000000)",
         1},
        {"flat, half", kHalf, kFlat, false, 0x00000001u,
         "InterpLoadP0:wDDD(in.00000000) Flt32ToFlt16:wDDD(dst.00000000,dst.03020100)", 1},
        {"the pair itself", 0, 0, true, 0x00000101u, "MovFloat:wwDD(bary.01000100)", 0},
        {"the pair with three weights", 0, kThreeWeights, true, 0x00010101u, "MovFloat:wwwD(bary.02020100)", 0},
        {"paired", kPaired, 0, false, 0x01000000u, "InterpZW:DDDw(partner.03030303,bary.01010100)", 0},
    };
    for (const Case& c : cases) {
        InterpolationFixture f(c.flagsA, c.flagsB, 3, (c.flagsA & kPaired) ? 5 : 3);
        IRInst* last = nullptr;
        ASSERT_EQ(f.h.compiler()->RunGuarded([&] {
            f.partner = f.h.cfg()->FindOrCreateVReg(f.input->RegType(), 5, 0);
            f.input->SetDirectBarycentric(c.direct);
            last = f.hw->EmitBarycentricInterpolation(f.dst, f.input, f.bary, c.mask, false, f.where, f.h.compiler());
        }),
                  0)
            << c.what;
        EXPECT_EQ(f.Made(), c.made) << c.what;
        IRInst* answer = static_cast<IRInst*>(f.decl->next);
        for (int32_t i = 0; i < c.answer; ++i) answer = static_cast<IRInst*>(answer->next);
        EXPECT_EQ(last, answer) << c.what;
        EXPECT_FALSE(last->Flags() & IRInst::kFlagMarked) << c.what;
    }
}

// A paired input whose partner register was never made, and an input
// without its declaration, stop the compile with an internal error.
TEST(InterpolationBuilders, AMissingPartnerOrDeclarationIsAnInternalError) {
    for (bool declared : {true, false}) {
        InterpolationFixture f(kPaired, kFlat, 3, 9);
        if (!declared) f.input->SetPixelLoad(nullptr);
        const int32_t code = f.h.compiler()->RunGuarded(
            [&] { f.hw->EmitBarycentricInterpolation(f.dst, f.input, f.bary, 0x1u, false, f.where, f.h.compiler()); });
        EXPECT_EQ(code, CompileSession::kErrorGeneric) << declared;
        EXPECT_EQ(f.Made(), "") << declared;
    }
}

// An evaluation at the centroid re-does the interpolation it reads, one
// component per channel its input swizzle selects (each after the first
// completing the one before), with the pair its second source computes; it
// becomes a move of the last, and the old interpolation goes when nothing
// else reads it. An evaluation whose sources were never linked to their
// definitions stops the compile with an internal error.
TEST(InterpolationBuilders, EvaluationsInterpolateAgainWithTheirPair) {
    struct Case {
        const char* what;
        uint64_t swizzle;
        bool linked;
        const char* made;
    };
    const Case cases[] = {
        {"x and y", 0x01010000u, true, "InterpXY:wDDD/2 InterpXY:DwDD/3 MovFloat:wwww/1"},
        {"w only", 0x03030303u, true, "InterpZW:DDDw/2 MovFloat:wwww/1"},
        {"never linked", 0x03020100u, false, ""},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        h.BeginStage(1);
        auto* hw = dynamic_cast<Durnok*>(h.compiler()->HardwareObject());
        Block* entry = h.cfg()->EntryBlock();
        IRInst *parameter = nullptr, *interpolation = nullptr, *pair = nullptr, *eval = nullptr, *last = nullptr;
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            parameter = IRInst::Create(IrLoadInterp, h.compiler(), true);
            interpolation = IRInst::Create(357, h.compiler(), true);
            pair = IRInst::Create(IrMovFloat, h.compiler(), true);
            eval = IRInst::Create(360, h.compiler(), true);
            for (IRInst* inst : {parameter, interpolation, pair, eval}) entry->Append(inst);
            if (c.linked) {
                interpolation->ReplaceOperandValue(1, parameter, false, h.compiler());
                eval->ReplaceOperandValue(1, interpolation, false, h.compiler());
                eval->ReplaceOperandValue(2, pair, false, h.compiler());
                for (IRInst* def : {parameter, interpolation, pair}) def->AddUse(h.cfg()->UseCountBase());
            }
            eval->SetOperandSwizzle(1, c.swizzle);
        }),
                  0);
        const int32_t code = h.compiler()->RunGuarded([&] { last = hw->InterpolateEvaluation(eval, h.compiler()); });
        if (!c.linked) {
            EXPECT_EQ(code, CompileSession::kErrorGeneric) << c.what;
            continue;
        }
        ASSERT_EQ(code, 0) << c.what;
        std::string made;
        IRInst* previous = nullptr;
        for (IRInst* inst = static_cast<IRInst*>(pair->next); inst && inst != entry->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            made += std::string(made.empty() ? "" : " ") + (inst->Info()->ClassName() + 2) + ":" +
                    Letters(inst->GetOperand(0)->component) + "/" + std::to_string(inst->OperandCount());
            if (inst == eval) continue;
            EXPECT_EQ(inst->GetOperandDef(1), parameter) << c.what;
            EXPECT_EQ(inst->GetOperandDef(2), pair) << c.what;
            EXPECT_EQ(inst->GetOperand(2)->component, 0x04040100u) << c.what;
            EXPECT_EQ(inst->GetOperand(0)->regNum, inst->Number()) << c.what;
            if (previous) EXPECT_EQ(inst->GetOperandDef(inst->OperandCount()), previous) << c.what;
            previous = inst;
        }
        EXPECT_EQ(made, c.made) << c.what;
        EXPECT_EQ(last, previous) << c.what;
        EXPECT_EQ(eval->GetOperandDef(1), last) << c.what;
        EXPECT_EQ(eval->GetOperand(1)->component, c.swizzle) << c.what;
        EXPECT_FALSE(interpolation->IsLinked() && interpolation->GetBlock())
            << c.what << ": the old interpolation stays";
    }
}

} // namespace
