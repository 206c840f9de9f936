// Reads of a pixel stage's input range: each read of an interpolated input
// reads the value the entry block interpolated for its location, else a new
// interpolation made in front of it (in a block that is not plain, at the
// end of the plain block before it); interpolations and evaluations keep
// their reads.
#include "FrontEndHarness.h"

#include "frontend/Block.h"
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
constexpr int32_t kOpInterpXY = 357;
constexpr int32_t kOpEvalCentroid = 360;
constexpr uint32_t kRangeType = 23;
constexpr uint32_t kLocation = 3;
constexpr uint8_t kFlat = 1u << 2;

// A pixel stage whose input range holds input IN 3 (declared at location 3),
// read by an add through x and y in a plain block after the entry block.
struct RangeFixture {
    FrontEndHarness h;
    Durnok* hw = nullptr;
    VRegInfo* input = nullptr;
    IRInst* decl = nullptr;
    IRInst* add = nullptr;
    Block* body = nullptr;

    explicit RangeFixture(uint8_t flagsB = 0) {
        h.BeginStage(1);
        hw = dynamic_cast<Durnok*>(h.compiler()->HardwareObject());
        EXPECT_EQ(h.compiler()->RunGuarded([&] {
            CFG* cfg = h.cfg();
            input = cfg->FindOrCreateVReg(RegisterTypeTable::Find("IN"), static_cast<int32_t>(kLocation), 0);
            decl = IRInst::Create(IrLoadInterp, h.compiler(), true);
            decl->SetOperandVReg(0, input, h.compiler());
            decl->SetInterpFlagsB(flagsB);
            decl->SetLocationWord(kLocation);
            decl->SetPartnerLocation(kLocation);
            decl->KindData(4) = kRangeType;
            input->AddDef(decl);
            input->SetPixelLoad(decl);
            cfg->EntryBlock()->Append(decl);
            body = Block::Create(Block::Kind::kSimple, cfg, h.compiler());
            cfg->InsertBlockAfter(cfg->EntryBlock(), body);
            cfg->EntryBlock()->AddSuccessor(body);
            add = Read(body, 0x01000100u);
            cfg->SetRangeFlags(0x10);
            cfg->SetInterfaceRegType(static_cast<int32_t>(kRangeType));
            cfg->NoteInterfaceNumber(0);
            cfg->NoteInterfaceNumber(7);
        }),
                  0);
        EXPECT_NE(hw, nullptr);
    }

    // An add in `block` reading the input twice through `swizzle`.
    IRInst* Read(Block* block, uint64_t swizzle) {
        IRInst* inst = IRInst::CreateTwoSource(IrAddFloat, h.cfg()->FindOrCreateVReg(kTypeR, 60, 0), IRInst::kWriteAll,
                                               input, swizzle, input, swizzle, h.compiler());
        h.cfg()->AppendInst(inst, block); // which records the reads
        return inst;
    }

    // The entry block's own interpolation of the input into a temporary.
    VRegInfo* InterpolateAtEntry() {
        VRegInfo* value = h.cfg()->FindOrCreateVReg(kTypeR, 70, 0);
        IRInst* interpolation =
            IRInst::CreateTwoSource(kOpInterpXY, value, 0x44447777u, input, IRInst::kIdentitySwizzle,
                                    h.cfg()->FindOrCreateVReg(kTypeBary, 2, 0), 0x01010100u, h.compiler());
        h.cfg()->EntryBlock()->Append(interpolation);
        input->AddUse(1, interpolation);
        return value;
    }

    int32_t Run() {
        return h.compiler()->RunGuarded([&] { hw->InterpolatePixelInputs(h.cfg(), h.compiler()); });
    }

    // The opcodes in `block` in front of `until`, after the declaration when
    // the block is the entry block.
    std::string Before(Block* block, const IRInst* until) const {
        std::string out;
        for (IRInst* inst = block->FirstInstruction(); inst && inst != until; inst = static_cast<IRInst*>(inst->next)) {
            if (inst == decl || inst->Opcode() == IrLoadConst) continue;
            out += std::string(out.empty() ? "" : " ") + std::to_string(inst->Opcode());
        }
        return out;
    }
};

// With the entry block's interpolation of the location, both reads take its
// value through their own selects, and the input loses the add as a reader.
TEST(InputReadRewrites, ReadsTakeTheEntryBlocksInterpolationOfTheirLocation) {
    RangeFixture f;
    VRegInfo* value = nullptr;
    ASSERT_EQ(f.h.compiler()->RunGuarded([&] { value = f.InterpolateAtEntry(); }), 0);
    ASSERT_EQ(f.Run(), 0);
    for (int32_t n : {1, 2}) {
        EXPECT_EQ(f.add->GetOperand(n)->vreg, value) << n;
        EXPECT_EQ(f.add->GetOperand(n)->component, 0x01000100u) << n;
    }
    EXPECT_FALSE(f.input->HasUse(f.add));
    EXPECT_TRUE(value->HasUse(f.add));
    EXPECT_EQ(f.Before(f.body, f.add), ""); // nothing new in front of the add
}

// Without one, each read gets an interpolation of what it selects in front
// of it, with the declaration's pair (perspective centre: 0), a flat input
// a load of the provoking vertex; outside the range's type nothing is
// given, so the read is interpolated where it is.
TEST(InputReadRewrites, ReadsWithoutAnInterpolationGetOneInFrontOfThem) {
    struct Case {
        uint8_t flagsB;
        const char* made;
    };
    const Case cases[] = {
        {0, "357 357 357 357"},
        {kFlat, "359 359 359 359"},
    };
    for (const Case& c : cases) {
        RangeFixture f(c.flagsB);
        ASSERT_EQ(f.Run(), 0);
        // Two reads of x and y: two interpolations each.
        EXPECT_EQ(f.Before(f.body, f.add), c.made) << int(c.flagsB);
        VRegInfo* first = f.add->GetOperand(1)->vreg;
        VRegInfo* second = f.add->GetOperand(2)->vreg;
        ASSERT_NE(first, f.input);
        ASSERT_NE(second, f.input);
        EXPECT_NE(first, second);
        EXPECT_EQ(f.add->GetOperand(1)->component, 0x01000100u);
        for (IRInst* inst = f.body->FirstInstruction(); inst != f.add; inst = static_cast<IRInst*>(inst->next)) {
            EXPECT_EQ(inst->GetOperand(1)->vreg, f.input);
            if (c.flagsB & kFlat) continue;
            ASSERT_NE(inst->GetOperand(2)->vreg, nullptr);
            EXPECT_EQ(inst->GetOperand(2)->vreg->RegType(), kTypeBary);
        }
        EXPECT_FALSE(f.input->HasUse(f.add));
    }
}

// A read in a block that is not plain is interpolated at the end of the
// plain block before it; z and w come from the ZW form.
TEST(InputReadRewrites, AReadInAHeaderIsInterpolatedInThePlainBlockBeforeIt) {
    RangeFixture f;
    Block* header = nullptr;
    IRInst* read = nullptr;
    ASSERT_EQ(f.h.compiler()->RunGuarded([&] {
        header = Block::Create(Block::Kind::kLoopHeader, f.h.cfg(), f.h.compiler());
        f.h.cfg()->InsertBlockAfter(f.body, header);
        f.body->AddSuccessor(header);
        read = f.Read(header, 0x03020302u);
    }),
              0);
    ASSERT_EQ(f.Run(), 0);
    EXPECT_EQ(f.Before(header, read), "");
    const std::string made = f.Before(f.body, f.body->ExitMarker());
    // The first add's x and y for each of its reads, the add, then the
    // header read's z and w for each of its two.
    EXPECT_EQ(made, "357 357 357 357 17 358 358 358 358");
    EXPECT_NE(read->GetOperand(1)->vreg, f.input);
}

// Interpolations and evaluations of the input keep their reads, and an
// instruction no longer in the graph is left alone.
TEST(InputReadRewrites, InterpolationsEvaluationsAndUnlinkedReadsKeepTheirInput) {
    RangeFixture f;
    IRInst* eval = nullptr;
    IRInst* gone = nullptr;
    ASSERT_EQ(f.h.compiler()->RunGuarded([&] {
        eval = IRInst::CreateTwoSource(kOpEvalCentroid, f.h.cfg()->FindOrCreateVReg(kTypeR, 61, 0), IRInst::kWriteAll,
                                       f.input, 0x01000100u, nullptr, 0, f.h.compiler());
        f.h.cfg()->AppendInst(eval, f.body);
        gone = f.Read(f.body, 0x00000000u);
        gone->Remove();
    }),
              0);
    ASSERT_EQ(f.h.compiler()->RunGuarded([&] {
        f.hw->RewriteInputReads(eval, f.decl, nullptr, nullptr, f.input, 0, f.h.compiler());
        f.hw->RewriteInputReads(gone, f.decl, nullptr, nullptr, f.input, 0, f.h.compiler());
    }),
              0);
    EXPECT_EQ(eval->GetOperand(1)->vreg, f.input);
    EXPECT_TRUE(f.input->HasUse(eval));
    EXPECT_EQ(gone->GetOperand(1)->vreg, f.input);
}

// A placed range's declaration is interpolated whole at the end of the
// entry block (x and y, z and w, each after the first completing the one
// before) and leaves the marked set; the reads then take that value. A
// declaration that does not read the range gets none.
TEST(InputReadRewrites, APlacedDeclarationIsInterpolatedWholeAndItsReadsTakeIt) {
    RangeFixture f;
    IRInst* made = nullptr;
    ASSERT_EQ(f.h.compiler()->RunGuarded([&] {
        f.h.cfg()->MarkInst(f.decl);
        made = f.hw->InterpolateInputDecl(f.decl, f.input, f.h.compiler());
    }),
              0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetBlock(), f.h.cfg()->EntryBlock());
    EXPECT_EQ(f.Before(f.h.cfg()->EntryBlock(), f.h.cfg()->EntryBlock()->ExitMarker()), "357 357 358 358");
    EXPECT_FALSE(f.h.cfg()->IsMarked(f.decl));
    ASSERT_EQ(f.Run(), 0);
    EXPECT_EQ(f.add->GetOperand(1)->vreg, made->GetDstValue());
    EXPECT_EQ(f.add->GetOperand(2)->vreg, made->GetDstValue());
    EXPECT_EQ(f.Before(f.body, f.add), "");

    RangeFixture outside;
    outside.decl->KindData(4) = 0;
    ASSERT_EQ(outside.h.compiler()->RunGuarded([&] {
        EXPECT_EQ(outside.hw->InterpolateInputDecl(outside.decl, outside.input, outside.h.compiler()), nullptr);
    }),
              0);
}

} // namespace
