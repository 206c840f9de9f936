/*
 * Checks how the pixel stage turns values the hardware supplies, such as front face, primitive
 * type, coverage, line stipple and position, into registers the program can read. The tests
 * declare an input with Input or Decl, append reads of it to the exit block with Read, run the
 * setup pass, then check the operand each read ends up with and the instructions added to the
 * entry block. The reads must exist before the pass runs, since it redirects the operands it
 * finds. Values that need computing go through a temporary.
 */
#include "InterfaceHarness.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr int32_t kTypeAP = 20;
constexpr int32_t kTypeFrontFace = 30;
constexpr int32_t kTypeWP = 38;
constexpr int32_t kTypePRIMC = 39;
constexpr int32_t kTypePRIMT = 40;
constexpr int32_t kTypeCoverageMask = 108;
constexpr int32_t kTypeLineStipple = 113;

// A program instruction reading `reg` through `swizzle` (into R `dst`).
IRInst* Read(StageInterface& s, VRegInfo* reg, uint64_t swizzle, int32_t dst) {
    IRInst* move = IRInst::CreateUnary(IrMovFloat, s.cfg()->FindOrCreateVReg(0, dst, 0), IRInst::kWriteAll, reg,
                                       swizzle, s.h.compiler());
    s.cfg()->AppendInst(move, s.cfg()->ExitBlock());
    return move;
}

VRegInfo* Input(StageInterface& s, int32_t type) {
    return Durnok::DeclareInput(s.cfg(), type, 0, s.h.compiler())->GetOperand(0)->vreg;
}

// Lists the instruction classes of the entry block up to its exit marker, leaving out input and
// constant loads, so an empty string means that the setup added no computation. The first two
// characters of each class name are cut off.
std::string EntryClasses(CFG* cfg) {
    std::string out;
    Block* entry = cfg->EntryBlock();
    for (IRInst* inst = entry->FirstInstruction(); inst && inst != entry->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        if (inst->Opcode() != IrLoadInterp && inst->Opcode() != IrLoadConst)
            out += (out.empty() ? "" : ",") + std::string(inst->Info()->ClassName() + 2);
    return out;
}

std::array<uint32_t, 4> PackedWords(VRegInfo* reg) {
    IRInst* decl = reg->FirstDef();
    return {decl->KindData(0), decl->KindData(1), decl->KindData(2), decl->KindData(3)};
}

TEST(PixelSystemValues, FrontFaceAloneTakesComponentX) {
    StageInterface s;
    VRegInfo* face = Input(s, kTypeFrontFace);
    IRInst* use = Read(s, face, IRInst::kIdentitySwizzle, 1);
    s.hw()->SetupPixelSystemValues(s.cfg(), s.h.compiler());
    EXPECT_EQ(use->GetOperand(1)->vreg, face);
    // The program read all four components, but the front face is in x alone, so the swizzle
    // becomes 0. The other words hold 0x60000, the value of a component that supplies nothing.
    EXPECT_EQ(use->GetOperand(1)->component, 0u);
    EXPECT_TRUE(face->HasUse(use));
    EXPECT_EQ(PackedWords(face), (std::array<uint32_t, 4>{0x3090000u, 0x60000u, 0x60000u, 0x60000u}));
    EXPECT_EQ(EntryClasses(s.cfg()), "");
}

// Every system value the front-face register carries: the front face from
// an input component, the primitive type formed from its y, the coverage
// and the ancillary value from registers of their own.
TEST(PixelSystemValues, AllFourShareTheFrontFaceRegister) {
    StageInterface s;
    // The front face arrives as semantic 17 in y of an ordinary input, so the pass has to create
    // the front-face register itself and redirect the read to its x.
    IRInst* decl = s.Decl(23, 0, 23, {Word(1, 6, 0), Word(1, 17, 0), 0, 0}, 0x44447777u);
    IRInst* faceRead = Read(s, decl->GetOperand(0)->vreg, 0x01010101u, 1);
    VRegInfo* type = Input(s, kTypePRIMT);
    VRegInfo* coverage = Input(s, kTypeCoverageMask);
    VRegInfo* ap = Input(s, kTypeAP);
    IRInst* typeRead = Read(s, type, 0x01000100u, 2);
    IRInst* coverageRead = Read(s, coverage, IRInst::kIdentitySwizzle, 3);
    IRInst* apRead = Read(s, ap, IRInst::kIdentitySwizzle, 4);
    s.hw()->SetupPixelSystemValues(s.cfg(), s.h.compiler());

    VRegInfo* face = s.cfg()->FindVReg(kTypeFrontFace, 0);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(faceRead->GetOperand(1)->vreg, face);
    EXPECT_EQ(faceRead->GetOperand(1)->component, 0u);
    EXPECT_EQ(coverageRead->GetOperand(1)->vreg, face);
    EXPECT_EQ(coverageRead->GetOperand(1)->component, 0x02020202u);
    EXPECT_EQ(apRead->GetOperand(1)->vreg, face);
    EXPECT_EQ(apRead->GetOperand(1)->component, 0x03030303u);
    EXPECT_EQ(coverage->UseCount(), 0u);
    // In order: x is the front face, y the source of the primitive type, z the coverage and w the
    // ancillary value.
    EXPECT_EQ(PackedWords(face), (std::array<uint32_t, 4>{0x3090000u, 0x3140000u, 0x3050000u, 0x3150000u}));

    // The primitive type reads a temporary: x from a select on F.y, y
    // F.y shifted to the sign bit.
    VRegInfo* temp = typeRead->GetOperand(1)->vreg;
    EXPECT_NE(temp, type);
    EXPECT_EQ(typeRead->GetOperand(1)->component, 0x01000100u) << "the program's swizzle stays";
    EXPECT_EQ(EntryClasses(s.cfg()), "CndEInt,LshlInt");
    IRInst* select = temp->FirstDef();
    EXPECT_EQ(select->Opcode(), IrCndEInt);
    EXPECT_EQ(select->GetOperand(0)->component, 0x44444477u);
    EXPECT_EQ(select->GetOperand(1)->vreg, face);
    EXPECT_EQ(select->GetOperand(1)->component, 0x01010101u);
    uint32_t values[4] = {};
    ASSERT_TRUE(select->LiteralComponents(2, 0, values, 4));
    EXPECT_EQ(values[0], 0x80000000u);
    IRInst* shift = static_cast<IRInst*>(select->next);
    // Shifting left by 31 keeps just the lowest bit of F.y, at the top: 1 becomes 0x80000000 and 2
    // becomes 0. The amount is looked up at index 1 because this instruction writes y.
    EXPECT_EQ(shift->GetOperand(0)->component, 0x44447744u);
    ASSERT_TRUE(shift->LiteralComponents(2, 0, values, 4));
    EXPECT_EQ(values[1], 31u);
}

TEST(PixelSystemValues, LineStippleReadsATemporaryOfItsXAndY) {
    StageInterface s;
    VRegInfo* stipple = Input(s, kTypeLineStipple);
    IRInst* use = Read(s, stipple, IRInst::kIdentitySwizzle, 1);
    s.hw()->SetupPixelSystemValues(s.cfg(), s.h.compiler());
    EXPECT_EQ(PackedWords(stipple)[0], 0x3160000u);
    VRegInfo* temp = use->GetOperand(1)->vreg;
    ASSERT_NE(temp, stipple);
    IRInst* move = temp->FirstDef();
    // The mask writes x and y, so just the two low bytes of 0x01010100 count: x is copied from x
    // and y from y.
    EXPECT_EQ(move->GetOperand(0)->component, 0x44447777u);
    EXPECT_EQ(move->GetOperand(1)->vreg, stipple);
    EXPECT_EQ(move->GetOperand(1)->component, 0x01010100u);
    EXPECT_EQ(s.cfg()->FindVReg(kTypeFrontFace, 0), nullptr) << "nothing else to set up";
}

// The primitive coordinates are interpolated at the end of the entry block
// (z and w, with the barycentrics their interpolation word picks: word 0,
// as the record gives none) and read as x and y of a temporary.
TEST(PixelSystemValues, PrimitiveCoordinatesAreInterpolatedIntoATemporary) {
    StageInterface s;
    VRegInfo* coordinates = Input(s, kTypePRIMC);
    IRInst* use = Read(s, coordinates, IRInst::kIdentitySwizzle, 1);
    ASSERT_EQ(s.Run([&] { s.hw()->SetupPixelSystemValues(s.cfg(), s.h.compiler()); }), 0);
    EXPECT_EQ(PackedWords(coordinates)[0], 0x3130000u);
    VRegInfo* temp = use->GetOperand(1)->vreg;
    ASSERT_NE(temp, coordinates);
    EXPECT_EQ(EntryClasses(s.cfg()), "InterpZW,InterpZW,MovFloat");
    // The choice the pass has to make from the empty interpolation word; the result is the number
    // of the type 99 register that the interpolations read.
    const int32_t pair = Durnok::SelectBarycentric(false, false, true, false);
    // The last instruction moves z and w down to x and y within the same temporary: swizzle
    // 0x03030302 reads component 2 for x and 3 for y. It has to follow both interpolations, which
    // supply z and w.
    IRInst* last = s.cfg()->EntryBlock()->LastInstruction();
    EXPECT_EQ(last->GetOperand(0)->vreg, temp);
    EXPECT_EQ(last->GetOperand(0)->component, 0x44447777u);
    EXPECT_EQ(last->GetOperand(1)->vreg, temp);
    EXPECT_EQ(last->GetOperand(1)->component, 0x03030302u);
    for (IRInst* inst = static_cast<IRInst*>(last->prev); inst->Opcode() == 358;
         inst = static_cast<IRInst*>(inst->prev)) {
        EXPECT_EQ(inst->GetOperand(0)->vreg, temp);
        EXPECT_EQ(inst->GetOperand(1)->vreg, coordinates);
        EXPECT_EQ(inst->GetOperand(2)->vreg->RegType(), 99);
        EXPECT_EQ(inst->GetOperand(2)->vreg->RegNum(), pair);
        EXPECT_TRUE(inst->Flags() & IRInst::kFlagMarked);
    }
}

// The position declaration's flags ask for a centre offset, a flipped y
// and half a pixel less, in that order; without them reads stay.
TEST(PixelPosition, AdjustmentsFollowTheDeclarationFlags) {
    struct Case {
        uint8_t flags;
        const char* listing;
    };
    // Bit 0x20 adds the offset, 0x40 flips y and 0x80 takes off the half pixel. Where a flag is
    // set, the first MovFloat copies the position to a temporary, so 0x20 gives a copy and one
    // add, and 0xE0 a copy and three adjustments.
    const Case cases[] = {{0x00, ""},
                          {0x20, "MovFloat,AddFloat"},
                          {0x40, "MovFloat,MovFloat"},
                          {0xE0, "MovFloat,AddFloat,MovFloat,AddFloat"}};
    for (const Case& c : cases) {
        StageInterface s;
        IRInst* decl =
            s.Decl(23, 0, 23, {Word(1, 0, 0), Word(1, 0, 0), Word(1, 0, 0), Word(1, 0, 0)}, IRInst::kWriteAll, c.flags);
        VRegInfo* position = decl->GetOperand(0)->vreg;
        IRInst* use = Read(s, position, IRInst::kIdentitySwizzle, 1);
        EXPECT_EQ(Durnok::SetupPixelPosition(s.cfg(), s.h.compiler()), decl);
        EXPECT_EQ(EntryClasses(s.cfg()), c.listing) << int{c.flags};
        EXPECT_EQ(use->GetOperand(1)->vreg != position, c.flags != 0) << int{c.flags};
        if (c.flags != 0xE0) continue;
        IRInst* copy = use->GetOperand(1)->vreg->FirstDef();
        IRInst* offset = static_cast<IRInst*>(copy->next);
        uint32_t values[4] = {};
        ASSERT_TRUE(offset->LiteralComponents(2, 0, values, 4));
        EXPECT_EQ(values[0], 11u);
        EXPECT_EQ(values[1], 12u);
        IRInst* flip = static_cast<IRInst*>(offset->next);
        // The flip is a move onto y alone with its source negated; x, z and w stay as the offset
        // step left them.
        EXPECT_TRUE(flip->SrcHasNegate(1));
        EXPECT_EQ(flip->GetOperand(0)->component, 0x44447744u);
        IRInst* half = static_cast<IRInst*>(flip->next);
        // The half pixel is subtracted by adding a negated operand.
        EXPECT_TRUE(half->SrcHasNegate(2));
    }
    StageInterface none;
    EXPECT_EQ(Durnok::SetupPixelPosition(none.cfg(), none.h.compiler()), nullptr);
    StageInterface window;
    // A window position register also serves as the position when no input carries the position
    // semantic, and its w word becomes 0x30A0000.
    VRegInfo* wp = Input(window, kTypeWP);
    EXPECT_NE(Durnok::SetupPixelPosition(window.cfg(), window.h.compiler()), nullptr);
    EXPECT_EQ(PackedWords(wp)[3], 0x30A0000u);
}

} // namespace
