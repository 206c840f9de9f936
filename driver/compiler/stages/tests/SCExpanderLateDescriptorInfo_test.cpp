/*
 * Exercises two rewrites of the late expander: reads of a field in a constant descriptor, and a
 * data share opcode that gives up a source. QueryShader builds a one-block graph ending in the
 * query, and the stage then runs over it once. Queries that must change are also evaluated, so the
 * chosen opcode and the value it yields are both pinned. Inputs that must stay are dumped before
 * and after, and the dumps have to match.
 */
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderLate.h"
#include "SCInstHsaMem.h"
#include "SCInstInternal.h"
#include "StageTestTarget.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace sc;

namespace {

constexpr uint32_t kDescriptor[4] = {0x89abcdefu, 0xf7d3b591u, 0x13579bdfu, 0xc0ffee11u};

// A 16-byte descriptor combined in scalar registers, and a query of one of
// its fields into a scalar or a vector result.
struct QueryShader {
    // Declared first because the initializers of target and block use it, and members are
    // initialized in declaration order.
    IRTestHarness h;
    StageTestTarget& target = UseTestTarget(h);
    SCBlock* block = h.Graph(1, {})[0];
    SCInstDescriptorInfo* query = nullptr;

    QueryShader(bool scalar, uint32_t dword, uint32_t offset, uint32_t width, bool vectorResource = false) {
        SCInst* d = h.Add(block, h.Def(307, vectorResource ? OPERAND_VECTOR_TEMP : OPERAND_SCALAR_TEMP, 16));
        for (uint32_t i = 0; i < 4; ++i) {
            d->SetSrcImmed(i, kDescriptor[i]);
            d->SetSrcSlotSize(i, 4);
        }
        // The cast gives null unless opcode 71 creates an SCInstDescriptorInfo; the field writes
        // below depend on that pairing.
        query = dynamic_cast<SCInstDescriptorInfo*>(
            h.Add(block, h.Def(71, scalar ? OPERAND_SCALAR_TEMP : OPERAND_VECTOR_TEMP, 4)));
        SetSrcFromInst(query, 0, d);
        query->infoKind = 16;
        query->infoArgA = dword;
        query->infoArgB = offset;
        query->infoArgC = width;
    }
};

// Each field read on either unit: the bits the query names, by the move or
// extract of that unit; fields outside the descriptor or its dword and
// descriptors in vector registers stay as they were.
TEST(LateDescriptorQuery, FieldsBecomeMovesOrExtractsOfTheirDword) {
    // 26+6 ends exactly at bit 32 and is expanded, while 27+6 would end at 33 and is not. Width 0
    // and dword 4, one past the last, are left alone too.
    const struct {
        bool scalar;
        uint32_t dword, offset, width;
        uint32_t opcode; // 0: left alone
        bool vectorResource = false;
    } cases[] = {
        {true, 1, 20, 6, 351}, {false, 1, 20, 6, 572}, {true, 3, 0, 32, 447},     {false, 0, 0, 32, 824},
        {true, 2, 31, 1, 351}, {false, 2, 0, 1, 572},  {true, 3, 26, 6, 351},     {true, 3, 27, 6, 0},
        {true, 4, 0, 32, 0},   {false, 1, 0, 0, 0},    {true, 1, 20, 6, 0, true},
    };
    for (const auto& c : cases) {
        QueryShader s(c.scalar, c.dword, c.offset, c.width, c.vectorResource);
        // Taken before the run because the query may be replaced. The block's last instruction
        // must afterwards define this same operand, so its readers need no change.
        SCOperand* result = s.query->GetDst(0);
        const std::string before = DumpIR(s.h.cfg());
        const std::string what = std::to_string(c.dword) + ":" + std::to_string(c.offset) + "+" +
                                 std::to_string(c.width) + (c.scalar ? " scalar" : " vector");
        SCExpanderLate stage(s.h.compiler());
        EXPECT_EQ(stage.Run(), c.opcode != 0) << what;
        ASSERT_EQ(s.h.cfg().Verify(), "") << what;
        if (c.opcode == 0) {
            EXPECT_EQ(DumpIR(s.h.cfg()), before) << what;
            continue;
        }
        SCInst* q = s.block->LastInst();
        EXPECT_EQ(q->opcode, c.opcode) << what;
        EXPECT_EQ(q->GetDst(0), result) << what;
        EXPECT_EQ((q->flags & 0x4000u) != 0, !c.scalar) << what;
        SCEvaluator e;
        ASSERT_TRUE(e.Run(s.h.cfg())) << e.Error() << "\n" << DumpIR(s.h.cfg());
        // Width 32 is handled apart because shifting 1u by 32 is undefined. For 1:20+6, 0xf7d3b591
        // >> 20 is 0xf7d, and the mask 0x3f leaves 0x3d.
        const uint32_t field =
            c.width == 32 ? kDescriptor[c.dword] : (kDescriptor[c.dword] >> c.offset) & ((1u << c.width) - 1);
        EXPECT_EQ(e.Value(result), field) << what << "\n" << DumpIR(s.h.cfg());
    }
}

TEST(LateDescriptorQuery, Listings) {
    QueryShader scalar(true, 1, 20, 6);
    SCExpanderLate(scalar.h.compiler()).Run();
    // st0[4:4] is the four bytes at byte 4, dword 1. The scalar extract's immediate packs the
    // width above the offset: 6 << 16 | 20 = 0x60014.
    EXPECT_EQ(DumpIR(scalar.h.cfg()), "B0:\n"
                                      "  st0 = op307 #0x89abcdef, #0xf7d3b591, #0x13579bdf, #0xc0ffee11\n"
                                      "  st1 = op351 st0[4:4], #0x60014\n");
    QueryShader vector(false, 3, 0, 32);
    SCExpanderLate(vector.h.compiler()).Run();
    // A whole dword needs no extract, so dword 3 is simply moved from byte 12.
    EXPECT_EQ(DumpIR(vector.h.cfg()), "B0:\n"
                                      "  st0 = op307 #0x89abcdef, #0xf7d3b591, #0x13579bdf, #0xc0ffee11\n"
                                      "  t0 = op824 st0[12:4]\n");
}

// The swizzle's pattern is its offset: a second source is dropped, other
// counts and other atomics stay.
TEST(LateDataShare, SwizzleLosesItsSecondSource) {
    for (uint32_t sources : {1u, 2u, 3u}) {
        for (uint32_t opcode : {126u, 72u}) {
            IRTestHarness h;
            UseTestTarget(h);
            SCBlock* b = h.Graph(1, {})[0];
            SCInst* inst = h.Add(b, h.Def(opcode));
            // Both opcodes create this class, so the stage has to tell them apart by opcode, not
            // by type.
            ASSERT_NE(dynamic_cast<SCInstDataShareAtomic*>(inst), nullptr);
            for (uint32_t i = 0; i < sources; ++i) inst->SetSrcOperand(i, InputRegister(h.compiler(), i, 4));
            const std::string before = DumpIR(h.cfg());
            const bool expanded = opcode == 126 && sources == 2;
            EXPECT_EQ(SCExpanderLate(h.compiler()).Run(), expanded) << opcode << "/" << sources;
            // Counted on the instruction built above, so the source must be dropped in place and
            // not by putting a new instruction in its stead.
            EXPECT_EQ(inst->SrcSlotCount(), expanded ? 1u : sources);
            if (!expanded) EXPECT_EQ(DumpIR(h.cfg()), before);
        }
    }
}

} // namespace
