/*
 * Runs the late expander over a one-block shader in which op307 joins four dwords into a 16-byte
 * scalar descriptor and a scalar memory instruction reads it, then checks what that descriptor
 * source has become. ScalarLoadShader builds the graph; a test runs the stage, or calls
 * EmitSourceFieldFixup directly, verifies the graph and gets the four dwords back from
 * SourceDwords by evaluation. That last step takes the load out of its block and adds
 * instructions, so listings have to be taken before it, and each case builds its own shader.
 */
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderLate.h"
#include "SCInstScalarMem.h"
#include "StageTestTarget.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace sc;

namespace {

// Four different dwords, so that a swapped or shifted piece shows. Dword 1 is all ones, which
// makes the cleared bits visible: 0xffffffff without 0x3fff0000 leaves 0xc000ffff.
constexpr uint32_t kDescriptor[4] = {0x89abcdefu, 0xffffffffu, 0x13579bdfu, 0xc0ffee11u};

// A 16-byte descriptor combined in scalar registers and a scalar buffer
// load through it.
struct ScalarLoadShader {
    // The harness has to be declared first: members are initialized in declaration order, and both
    // target and block are taken from h.
    IRTestHarness h;
    StageTestTarget& target;
    SCBlock* block;
    SCInst* descriptor;
    SCInst* load;

    explicit ScalarLoadShader(uint32_t chip, uint32_t opcode = 371)
        : h(chip), target(UseTestTarget(h)), block(h.Graph(1, {})[0]) {
        descriptor = h.Add(block, h.Def(307, OPERAND_SCALAR_TEMP, 16));
        for (uint32_t i = 0; i < 4; ++i) {
            descriptor->SetSrcImmed(i, kDescriptor[i]);
            descriptor->SetSrcSlotSize(i, 4);
        }
        load = h.Add(block, h.Def(opcode, OPERAND_SCALAR_TEMP, 4));
        SetSrcFromInst(load, 0, descriptor);
        load->SetSrcImmed(1, 16);
    }

    // The dwords the load's descriptor source holds, by evaluation (the load
    // itself is taken out: only its source is of interest).
    std::array<uint64_t, 4> SourceDwords() {
        // The source may be a part of a wider register, so its byte offset is kept and dword i is
        // read at base + 4 * i. The reads are appended behind the load, hence also behind whatever
        // defines its source.
        SCOperand* src = load->GetSrcOperand(0);
        const uint16_t base = load->SrcSubLoc(0);
        std::array<SCInst*, 4> reads{};
        for (uint32_t i = 0; i < 4; ++i) {
            reads[i] = h.Add(block, h.Def(447, OPERAND_SCALAR_TEMP, 4));
            reads[i]->SetSrcOperand(0, src);
            reads[i]->SetSrcByteOffset(0, static_cast<uint16_t>(base + 4 * i));
            reads[i]->SetSrcSlotSize(0, 4);
        }
        block->Unlink(load);
        SCEvaluator e;
        std::array<uint64_t, 4> out{};
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function has to return one. After a failed run the dwords mean nothing, but the message
        // carries the listing.
        EXPECT_TRUE(e.Run(h.cfg())) << e.Error() << "\n" << DumpIR(h.cfg());
        for (uint32_t i = 0; i < 4; ++i) out[i] = e.Value(reads[i]->GetDst(0));
        return out;
    }
};

// Only the three middle generations with the option clear the range bits,
// of loads and stores alike; the descriptor's register is left as it was.
TEST(LateScalarMem, RangeBitsClearedOnTheMiddleGenerationsUnderTheOption) {
    const struct {
        uint32_t chip;
        bool option;
        uint32_t opcode;
        bool fixed;
    } cases[] = {
        {IRTestHarness::kChipFamily4, true, 371, true},   {IRTestHarness::kChipFamily4, true, 372, true},
        {IRTestHarness::kChipFamily4, false, 371, false}, {IRTestHarness::kChipFamily1, true, 371, false},
        {IRTestHarness::kChipFamily7, true, 371, false},
    };
    for (const auto& c : cases) {
        ScalarLoadShader s(c.chip, c.opcode);
        if (c.option) s.h.compiler().SetOption(125);
        SCOperand* register_ = s.descriptor->GetDst(0);
        // For the cases that must not change, the whole listing is compared with this one, so even
        // an added but unused instruction fails the test.
        const std::string before = DumpIR(s.h.cfg());
        const std::string what = std::to_string(c.chip) + "/" + std::to_string(c.opcode);
        EXPECT_EQ(SCExpanderLate(s.h.compiler()).Run(), c.fixed) << what;
        ASSERT_EQ(s.h.cfg().Verify(), "") << what;
        if (!c.fixed) {
            EXPECT_EQ(DumpIR(s.h.cfg()), before) << what;
            continue;
        }
        // The load must read a new register. The descriptor could have other readers, so the
        // cleared copy is built beside it instead of changing it in place.
        EXPECT_NE(s.load->GetSrcOperand(0), register_) << what;
        const auto dwords = s.SourceDwords();
        EXPECT_EQ(dwords[0], kDescriptor[0]) << what;
        // The mask covers bits 16 to 29, so bits 30 and 31 and the low half of the dword have to
        // survive.
        EXPECT_EQ(dwords[1], kDescriptor[1] & ~0x3fff0000u) << what;
        EXPECT_EQ(dwords[2], kDescriptor[2]) << what;
        EXPECT_EQ(dwords[3], kDescriptor[3]) << what;
    }
}

TEST(LateScalarMem, RangeFixListing) {
    ScalarLoadShader s(IRTestHarness::kChipFamily4);
    s.h.compiler().SetOption(125);
    SCExpanderLate(s.h.compiler()).Run();
    // Dword 1 is masked into st2, and a second op307 joins it with the three untouched pieces of
    // st0 into st3, which the load then reads. The load's own st1 was numbered when the shader was
    // built, so it comes after st2 and st3 in the listing.
    EXPECT_EQ(DumpIR(s.h.cfg()), "B0:\n"
                                 "  st0 = op307 #0x89abcdef, #0xffffffff, #0x13579bdf, #0xc0ffee11\n"
                                 "  st2 = op338 st0[4:4], #0xc000ffff\n"
                                 "  st3 = op307 st0[0:4], st2, st0[8:4], st0[12:4]\n"
                                 "  st1 = op371 st3, #0x10\n");
}

// The field rewrite on its own: an immediate (shifted, cut to the mask) or a
// computed value (shifted and masked) replaces the field's bits; the last
// dword is reachable, the one past it ends the compile.
TEST(SourceFieldFixup, FieldTakesTheValueAndNothingElseChanges) {
    const struct {
        uint32_t dword, shift, mask, value;
        bool computed;
    } cases[] = {
        {3, 28, 0xf0000000u, 13, false}, {3, 30, 0xc0000000u, 0, false}, {0, 0, 0x1fffu, 0x2345, false},
        {2, 0, 0x1fffu, 0, true},        {1, 16, 0x00ff0000u, 0, true},
    };
    // Two rows traced: 0x2345 cut to 0x1fff is 0x345, which turns dword 0 from 0x89abcdef into
    // 0x89abc345. The computed 0x12345 shifted by 16 is 0x23450000 in 32 bits, cut to 0x00450000,
    // so dword 1 becomes 0xff45ffff.
    for (const auto& c : cases) {
        ScalarLoadShader s(IRTestHarness::kChipFamily7);
        SCInst* computed = nullptr;
        if (c.computed) {
            computed = s.h.Def(447, OPERAND_SCALAR_TEMP, 4);
            computed->SetSrcImmed(0, 0x12345);
            // The value goes in front of the load, since its definition must precede the code that
            // merges it into the load's source.
            SCBlock::InsertBefore(s.block, s.load, computed);
        }
        s.h.cfg().EmitSourceFieldFixup(s.load, 0, c.dword, c.shift, c.mask, c.value, computed);
        ASSERT_EQ(s.h.cfg().Verify(), "");
        const auto dwords = s.SourceDwords();
        const uint32_t v = c.computed ? 0x12345u : c.value;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t expected =
                i == c.dword ? (kDescriptor[i] & ~c.mask) | ((v << c.shift) & c.mask) : kDescriptor[i];
            EXPECT_EQ(dwords[i], expected) << "dword " << i << " of field " << c.dword << ":" << c.shift;
        }
    }
    ScalarLoadShader past(IRTestHarness::kChipFamily7);
    // Dword 4 would start at byte 16, just past the 16-byte descriptor.
    EXPECT_ANY_THROW(past.h.cfg().EmitSourceFieldFixup(past.load, 0, 4, 0, 1, 1, nullptr));
}

} // namespace
