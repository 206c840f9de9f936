/*
 * Checks how the late expander patches the descriptors that image instructions read: two sampler
 * fields, and the resource of loads with certain dimensions. ImageShader combines constant words
 * into descriptors and feeds them to a sample or a load; a test sets fields or options, runs the
 * stage, then looks at the result. Sampler results are judged by value through Dwords, which
 * evaluates what the image would read, and resource rewrites by the dimension and one full
 * listing.
 */
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderLate.h"
#include "SCInstImage.h"
#include "SCOpcodeInfo.h"
#include "StageTestTarget.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

using namespace sc;

namespace {

// Finds an opcode for a class by creating an instruction of each opcode in turn and returning the
// first that casts to T, or kNoOpcode if none does. The trial instructions are not added to a
// block.
template <class T> uint32_t OpcodeOfClass(IRTestHarness& h) {
    for (uint32_t op = 0; op < SCOpcodeInfo::kOpcodeCount; ++op) {
        // Skipping it means that a result of kNoOpcode can only say that nothing matched.
        if (op == SCOpcodeInfo::kNoOpcode) continue;
        if (dynamic_cast<T*>(SCInst::Create(h.compiler(), op)) != nullptr) return op;
    }
    return SCOpcodeInfo::kNoOpcode;
}

// An image instruction reading a 32-byte resource and, for a sample, a
// 16-byte sampler, both combined in scalar registers from the words given.
struct ImageShader {
    IRTestHarness h;
    StageTestTarget& target;
    SCBlock* block;
    SCInstImage* image = nullptr;

    // Sources 0 and 1 are input registers, 2 is the resource and 3 the sampler, which a load
    // lacks. The default sampler has bits 30-31 of dword 3 clear, so a selector written there
    // shows up directly.
    ImageShader(uint32_t chip, bool sample, uint32_t resourceDword3, uint32_t samplerDword0 = 0x00000f00u,
                uint32_t samplerDword3 = 0x3fffffffu, uint32_t resourceKind = OPERAND_SCALAR_TEMP)
        : h(chip), target(UseTestTarget(h)), block(h.Graph(1, {})[0]) {
        SCInst* resource = Combine(resourceKind, {0x11, 0x22, 0x33, resourceDword3, 0x00001234u, 0x66, 0x77, 0x88});
        SCInst* sampler = sample ? Combine(OPERAND_SCALAR_TEMP, {samplerDword0, 0xaa, 0xbb, samplerDword3}) : nullptr;
        const uint32_t opcode = sample ? OpcodeOfClass<SCInstImageSample>(h) : OpcodeOfClass<SCInstImageLoad>(h);
        image = dynamic_cast<SCInstImage*>(h.Add(block, h.Def(opcode, OPERAND_VECTOR_TEMP, 16)));
        image->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        image->SetSrcOperand(1, InputRegister(h.compiler(), 1, 4));
        SetSrcFromInst(image, 2, resource);
        if (sampler != nullptr) SetSrcFromInst(image, 3, sampler);
    }

    SCInst* Combine(uint32_t kind, std::initializer_list<uint32_t> words) {
        SCInst* d = h.Add(block, h.Def(307, kind, static_cast<int>(4 * words.size())));
        uint32_t i = 0;
        for (uint32_t w : words) {
            d->SetSrcImmed(i, w);
            d->SetSrcSlotSize(i++, 4);
        }
        return d;
    }

    // The first four dwords the image's source reads, by evaluation (the
    // image itself is taken out).
    std::array<uint64_t, 4> Dwords(uint32_t slot) {
        SCOperand* src = image->GetSrcOperand(slot);
        // The source may start partway into its operand, so the reads count from its own byte
        // offset.
        const uint16_t base = image->SrcSubLoc(slot);
        std::array<SCInst*, 4> reads{};
        for (uint32_t i = 0; i < 4; ++i) {
            reads[i] = h.Add(block, h.Def(447, OPERAND_SCALAR_TEMP, 4));
            reads[i]->SetSrcOperand(0, src);
            reads[i]->SetSrcByteOffset(0, static_cast<uint16_t>(base + 4 * i));
            reads[i]->SetSrcSlotSize(0, 4);
        }
        // The graph is changed for good here, so listings must be compared before Dwords is
        // called, and it is called once per shader.
        block->Unlink(image);
        SCEvaluator e;
        std::array<uint64_t, 4> out{};
        // A fatal ASSERT needs a function returning void, so a failed evaluation is only recorded
        // here.
        EXPECT_TRUE(e.Run(h.cfg())) << e.Error() << "\n" << DumpIR(h.cfg());
        for (uint32_t i = 0; i < 4; ++i) out[i] = e.Value(reads[i]->GetDst(0));
        return out;
    }
};

// The sampler's field of bits 30-31 takes selector - 1; selector 0 and
// values past 4 change nothing.
TEST(LateImage, SamplerFieldTakesTheSelector) {
    for (uint32_t selector : {0u, 1u, 2u, 3u, 4u, 5u}) {
        ImageShader s(IRTestHarness::kChipFamily7, true, 0);
        s.image->imageArgB = selector;
        const std::string before = DumpIR(s.h.cfg());
        const bool field = selector >= 1 && selector <= 4;
        EXPECT_EQ(SCExpanderLate(s.h.compiler()).Run(), field) << selector;
        ASSERT_EQ(s.h.cfg().Verify(), "");
        if (!field) {
            EXPECT_EQ(DumpIR(s.h.cfg()), before);
            continue;
        }
        const auto d = s.Dwords(3);
        // The shift binds tighter than the or: selector 3 gives 2 << 30, hence 0xbfffffff.
        // Selector 1 writes 0 and leaves the value as it was, yet Run must still report a change.
        EXPECT_EQ(d[3], 0x3fffffffu | (selector - 1) << 30) << selector;
        // Option 148 is not set, so bits 9-11 survive although the resource's dword 3 is 0.
        EXPECT_EQ(d[0], 0xf00u);
    }
}

// Under the filtering option the sampler's bits 9-11 are cleared exactly
// where the resource's bits 12-19 of dword 3 are all 0.
TEST(LateImage, FilteringOptionClearsSamplerBitsForResourcesWithoutTheField) {
    // 0xfff00fff sets every bit outside 12-19 and still clears; 0x1000 and 0x80000 set only the
    // field's lowest and highest bit, and either is enough to keep the sampler.
    const struct {
        uint32_t resourceDword3;
        bool cleared;
    } cases[] = {{0, true}, {0xfff00fffu, true}, {0x1000u, false}, {0x80000u, false}, {0xfffffu, false}};
    for (const auto& c : cases) {
        ImageShader s(IRTestHarness::kChipFamily7, true, c.resourceDword3, 0xffffffffu);
        s.h.compiler().SetOption(148);
        // True is expected in the uncleared cases as well, so only the evaluated dword 0 tells
        // them apart: clearing 0xe00 turns 0xffffffff into 0xfffff1ff.
        EXPECT_TRUE(SCExpanderLate(s.h.compiler()).Run());
        ASSERT_EQ(s.h.cfg().Verify(), "");
        const auto d = s.Dwords(3);
        EXPECT_EQ(d[0], c.cleared ? 0xfffff1ffu : 0xffffffffu) << std::hex << c.resourceDword3;
        EXPECT_EQ(d[1], 0xaau);
        EXPECT_EQ(d[3], 0x3fffffffu);
    }
}

// Loads of dimension 4 or 13 without a sampler, on generations that do not
// keep the dimension, rewrite the resource and become dimension 9; samples,
// other dimensions, Ardo4 and descriptors in vector registers stay.
TEST(LateImage, ArrayDimensionRewritesTheResource) {
    // The last four rows each differ from the first in one column, so each shows one condition
    // blocking the rewrite by itself.
    const struct {
        uint32_t chip;
        bool sample;
        uint32_t dimension;
        uint32_t kind;
        bool rewritten;
    } cases[] = {
        {IRTestHarness::kChipFamily4, false, 4, OPERAND_SCALAR_TEMP, true},
        {IRTestHarness::kChipFamily1, false, 13, OPERAND_SCALAR_TEMP, true},
        {IRTestHarness::kChipFamily4, false, 5, OPERAND_SCALAR_TEMP, false},
        {IRTestHarness::kChipFamily7, false, 4, OPERAND_SCALAR_TEMP, false},
        {IRTestHarness::kChipFamily4, true, 4, OPERAND_SCALAR_TEMP, false},
        {IRTestHarness::kChipFamily4, false, 4, OPERAND_VECTOR_TEMP, false},
    };
    for (const auto& c : cases) {
        ImageShader s(c.chip, c.sample, 0x0abcdef0u, 0, 0, c.kind);
        s.image->dimension = c.dimension;
        const std::string before = DumpIR(s.h.cfg());
        const std::string what = std::to_string(c.chip) + "/" + std::to_string(c.dimension);
        EXPECT_EQ(SCExpanderLate(s.h.compiler()).Run(), c.rewritten) << what;
        ASSERT_EQ(s.h.cfg().Verify(), "") << what;
        // Checked on the field because the listing does not print the dimension.
        EXPECT_EQ(s.image->dimension, c.rewritten ? 9u : c.dimension) << what;
        if (!c.rewritten) EXPECT_EQ(DumpIR(s.h.cfg()), before) << what;
    }
    ImageShader s(IRTestHarness::kChipFamily4, false, 0x0abcdef0u);
    s.image->dimension = 13;
    SCExpanderLate(s.h.compiler()).Run();
    // The low 13 bits d of dword 4 become 6 * d + 5, which is 6 * (d + 1) - 1, cut to 13 bits so
    // that the upper bits, kept in st4, are not disturbed: 0x1234 gives 0x6d3d, stored as 0xd3d.
    // Then the top four bits of dword 3 are replaced by 0xd, turning 0x0abcdef0 into 0xdabcdef0.
    // Each step combines a new descriptor with one dword exchanged, leaving st0 intact, and the
    // load reads the last one, st11.
    EXPECT_EQ(DumpIR(s.h.cfg()),
              "B0:\n"
              "  st0 = op307 #0x11, #0x22, #0x33, #0xabcdef0, #0x1234, #0x66, #0x77, #0x88\n"
              "  st1 = op351 st0[16:4], #0xd0000\n"
              "  st2 = op452 st1, #0x6\n"
              "  st3 = op329 st2, #0x5\n"
              "  st4 = op338 st0[16:4], #0xffffe000\n"
              "  st5 = op431 st3, #0x0\n"
              "  st6 = op338 st5, #0x1fff\n"
              "  st7 = op467 st4, st6\n"
              "  st8 = op307 st0[0:4], st0[4:4], st0[8:4], st0[12:4], st7, st0[20:4], st0[24:4], st0[28:4]\n"
              "  st9 = op338 st8[12:4], #0xfffffff\n"
              "  st10 = op467 st9, #0xd0000000\n"
              "  st11 = op307 st8[0:4], st8[4:4], st8[8:4], st10, st8[16:4], st8[20:4], st8[24:4], st8[28:4]\n"
              "  t0 = op226 v0, v1, st11\n");
}

} // namespace
