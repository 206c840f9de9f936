// Under option 145 a one-dimensional image is read as a two-dimensional one
// of height 1. The new address is checked by evaluation, dword by dword,
// from the old address in v0 onwards.
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderEarly.h"
#include "SCInstImage.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kSample = 224, kSampleGradients = 229, kSampleLevel = 231, kLoad = 227, kSizeQuery = 225;
constexpr uint32_t kDim1D = 1, kDim2D = 2, kDim1DArray = 8, kDim2DArray = 9;
constexpr unsigned kOption = 145;

struct OneDimensionalImage {
    IRTestHarness h{IRTestHarness::kChipFamily7};
    StageTestTarget& target = UseTestTarget(h);
    SCBlock* block = h.Graph(1, {})[0];
    SCInstImage* image = nullptr;

    OneDimensionalImage(uint32_t opcode, uint32_t dimension, int addressDwords, int resultBytes = 16) {
        h.compiler().SetOption(kOption);
        image = dynamic_cast<SCInstImage*>(h.Add(block, h.Def(opcode, OPERAND_VECTOR_TEMP, resultBytes)));
        image->dimension = dimension;
        image->SetSrcOperand(0, InputRegister(h.compiler(), 0, static_cast<uint16_t>(4 * addressDwords)));
    }
    bool Expand() { return SCExpanderEarly(h.compiler()).Run(); }
    // The new address, each dword evaluated from v0, v1, ... = `inputs`
    // (the image itself is taken out).
    std::vector<uint32_t> Address(const std::vector<uint32_t>& inputs) {
        SCOperand* src = image->GetSrcOperand(0);
        std::vector<SCInst*> reads;
        for (int k = 0; k < src->size / 4; ++k) {
            SCInst* read = h.Add(block, h.Def(824, OPERAND_VECTOR_TEMP, 4));
            read->SetSrcOperandSub(0, src, image->SrcSubLoc(0) + 4 * k, 4, h.compiler(), 0);
            reads.push_back(read);
        }
        block->Unlink(image);
        SCEvaluator e;
        for (size_t r = 0; r < inputs.size(); ++r) e.SetRegister(static_cast<int32_t>(r), inputs[r]);
        EXPECT_TRUE(e.Run(h.cfg())) << e.Error() << "\n" << DumpIR(h.cfg());
        std::vector<uint32_t> out;
        for (SCInst* read : reads) out.push_back(static_cast<uint32_t>(e.Value(read->GetDst(0))));
        return out;
    }
};

// The y coordinate follows x: 0.5 for a sample or gather with normalised
// coordinates, else 0; the y offset field is cleared and each gradient
// gains a zero y. Halves: x y | a b | c 0, the y the half 0.5 (0x3800).
TEST(EarlyImage, OneDimensionalAddressesGainTheirYCoordinate) {
    const struct {
        const char* what;
        uint32_t opcode, dimension;
        bool offsets, unorm, halves, clamp;
        std::vector<uint32_t> address;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"load: row 0", kLoad, kDim1D, false, false, false, false, {0x11, 0x22}, {0x11, 0, 0x22}},
        {"sample: the texel centre", kSample, kDim1D, false, false, false, false, {0x11}, {0x11, 0x3F000000}},
        {"sample of texel coordinates: row 0", kSample, kDim1D, false, true, false, false, {0x11}, {0x11, 0}},
        {"offsets lose their y field",
         kSample,
         kDim1DArray,
         true,
         false,
         false,
         false,
         {0xFFFFFFFF, 0x11, 0x22},
         {0xFFFFC0FF, 0x11, 0x3F000000, 0x22}},
        {"one half", kSample, kDim1D, false, false, true, false, {0xBEEF1111}, {0x38001111}},
        {"two halves", kSample, kDim1DArray, false, false, true, false, {0x22221111}, {0x38001111, 0x2222}},
        {"three halves",
         kSampleLevel,
         kDim1DArray,
         false,
         false,
         true,
         false,
         {0x22221111, 0xBEEF3333},
         {0x38001111, 0x33332222}},
        {"four halves: the last one is carried in a third dword",
         kSampleLevel,
         kDim1DArray,
         false,
         false,
         true,
         true,
         {0x22221111, 0x44443333},
         {0x38001111, 0x33332222, 0x4444}},
        {"gradients of halves lose their y halves",
         kSampleGradients,
         kDim1D,
         false,
         false,
         true,
         false,
         {0xAAAAD1D1, 0xBBBBD2D2, 0x1111},
         {0xD1D1, 0xD2D2, 0x38001111}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OneDimensionalImage s(c.opcode, c.dimension, static_cast<int>(c.address.size()));
        s.image->offsetForm = c.offsets;
        s.image->unorm = c.unorm;
        s.image->clampLodForm = c.clamp;
        if (c.halves) s.image->imageControl = 0x4;
        EXPECT_TRUE(s.Expand());
        EXPECT_EQ(s.h.cfg().Verify(), "");
        EXPECT_EQ(s.image->dimension, c.dimension == kDim1D ? kDim2D : kDim2DArray);
        EXPECT_EQ(s.Address(c.address), c.expected);
    }
}

// Six dwords, past what the evaluator holds in one value: the listing.
TEST(EarlyImage, GradientsGainTheirY) {
    OneDimensionalImage s(kSampleGradients, kDim1D, 3);
    EXPECT_TRUE(s.Expand());
    EXPECT_EQ(DumpInst(*s.image->GetSrcOperand(0)->Definer()),
              "t1 = op307 v0[0:4], #0x0, v0[4:4], #0x0, v0[8:4], #0x3f000000");
    EXPECT_EQ(s.image->GetSrcOperand(0)->size, 24);
}

TEST(EarlyImage, WithoutTheOptionOrOfAnotherDimensionNothingChanges) {
    for (bool option : {false, true}) {
        OneDimensionalImage s(kSample, option ? kDim2D : kDim1D, 2);
        if (!option) s.h.compiler().ClearOption(kOption);
        const std::string before = DumpIR(s.h.cfg());
        EXPECT_FALSE(s.Expand());
        EXPECT_EQ(DumpIR(s.h.cfg()), before);
    }
}

// A size query reports no height: with only y asked of a one-dword result
// it becomes a move of 0; an array's layer count moves from y to z and the
// result is rebuilt with 0 in y.
TEST(EarlyImage, SizeQueriesReportNoHeight) {
    {
        OneDimensionalImage s(kSizeQuery, kDim1D, 1, 4);
        s.image->channelEnable[1] = 1;
        SCOperand* result = s.image->GetDst(0);
        EXPECT_TRUE(s.Expand());
        EXPECT_EQ(result->Definer()->opcode, 824u);
        EXPECT_FALSE(s.image->IsLinked());
    }
    {
        OneDimensionalImage s(kSizeQuery, kDim1DArray, 1, 12);
        for (int k = 0; k < 3; ++k) s.image->channelEnable[k] = 1;
        SCOperand* result = s.image->GetDst(0);
        EXPECT_TRUE(s.Expand());
        EXPECT_EQ(s.h.cfg().Verify(), "");
        SCInst* combine = result->Definer();
        ASSERT_EQ(combine->opcode, 307u);
        EXPECT_EQ(s.image->GetDst(0)->size, 8);
        EXPECT_EQ(DumpInst(*combine), "t0 = op307 " + std::string("t1[0:4], t1[4:4], #0x0"));
        EXPECT_EQ(s.image->channelEnable[1], 0);
        EXPECT_EQ(s.image->channelEnable[2], 1);
    }
}

} // namespace
