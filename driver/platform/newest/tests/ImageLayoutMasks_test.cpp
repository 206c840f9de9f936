// The layouts that keep an image's data compressed and the fast-clear and
// decompress decisions taken from them.
#include "newest/ImageLayoutMasks.h"

#include <gtest/gtest.h>

namespace {

using namespace Ardo4;

// Inputs start zeroed, so a field not named here stays false or 0 until a test sets it. The level
// matters too: on level 5 the shader-read bit depends on a further input, as the first test shows.
LayoutMaskInputs Colour(uint32_t samples, bool flag) {
    LayoutMaskInputs in{};
    in.colorMetadata = true;
    in.samples = samples;
    in.metadataFlag = flag;
    in.gfxLevel = 5;
    return in;
}

TEST(ImageLayoutMasks, ColourMasksBySamplesAndMetadataFlag) {
    // Single sample without the flag: compressed on the universal engine's
    // colour-target layout alone, and no fast-cleared layouts.
    ImageLayoutMasks m = InitLayoutMasks(Colour(1, false));
    // The top byte of a mask holds engine bits and the low bits hold layouts: 0x01000002 is engine
    // bit 24 with layout bit 1, the colour target.
    EXPECT_EQ(m.depth.compressed, 0x01000002u);
    EXPECT_EQ(m.depth.fastCleared, 0u);

    LayoutMaskInputs flagged = Colour(1, true);
    flagged.formatFastClears = true;
    flagged.createFlags = 0x800;
    flagged.compressionAllowed = true;
    m = InitLayoutMasks(flagged);
    EXPECT_EQ(m.depth.compressed, 0x030000CAu);
    // Clearing this one input takes 0x030000CA to 0x0300008A: layout bit 6 (0x40) goes, while both
    // engine bits and the other layouts stay.
    flagged.formatFastClears = false;
    EXPECT_EQ(InitLayoutMasks(flagged).depth.compressed, 0x0300008Au) << "no shader reads on level 5 without the entry";

    m = InitLayoutMasks(Colour(4, false));
    // Four samples add layout bit 8 to the single-sample mask. The fast-cleared mask is no longer
    // 0 either: 0x152 is bits 1, 4, 6 and 8, on two engines.
    EXPECT_EQ(m.depth.compressed, 0x01000102u);
    EXPECT_EQ(m.depth.fastCleared, 0x03000152u);
    LayoutMaskInputs readable = Colour(4, false);
    readable.shaderReadableMsaa = true;
    // Bit 4 (0x10) joins 0x102 by either route: readable samples without the flag, or the flag
    // without readable samples.
    EXPECT_EQ(InitLayoutMasks(readable).depth.compressed, 0x01000112u);
    EXPECT_EQ(InitLayoutMasks(Colour(4, true)).depth.compressed, 0x01000112u);
    EXPECT_EQ(InitLayoutMasks(LayoutMaskInputs{}).depth.compressed, 0u) << "no metadata";
}

// The steps build on one another. The inputs are changed in place and keep their earlier values,
// so moving a line changes which masks the later ones must expect.
TEST(ImageLayoutMasks, DepthMasksAndTheStencilPair) {
    LayoutMaskInputs in{};
    in.depthMetadata = true;
    in.htileCoversStencil = true;
    in.samples = 1;
    ImageLayoutMasks m = InitLayoutMasks(in);
    EXPECT_EQ(m.depth.compressed, 0x01000004u);
    EXPECT_EQ(m.depth.fastCleared, 0x0300034Cu);
    EXPECT_EQ(m.stencil.compressed, m.depth.compressed);
    in.metadataFlag = true;
    // The flag widens layout bit 2 to bits 2, 3, 6 and 8 (0x14C). The single-aspect format then
    // adds engine bit 25, and four samples take it away again.
    EXPECT_EQ(InitLayoutMasks(in).depth.compressed, 0x0100014Cu);
    in.singleAspectDepthFormat = true;
    EXPECT_EQ(InitLayoutMasks(in).depth.compressed, 0x0300014Cu);
    in.samples = 4;
    EXPECT_EQ(InitLayoutMasks(in).depth.compressed, 0x0100014Cu);
    in.createFlagByte4Bit7 = true;
    // Against the 0x0300034C at the start, this adds engine bit 26 and layout bits 0, 5 and 7.
    EXPECT_EQ(InitLayoutMasks(in).depth.fastCleared, 0x070003EDu);
    // A format without stencil: the metadata covers none.
    in.htileCoversStencil = false;
    m = InitLayoutMasks(in);
    EXPECT_EQ(m.stencil.compressed, 0u);
    EXPECT_EQ(m.stencil.fastCleared, 0u);
}

TEST(ImageLayoutMasks, FastColourClears) {
    const ImageLayoutMasks m = InitLayoutMasks(Colour(1, true));
    const ::Platform::SwizzledFormat rgba8{32, {2, 3, 4, 5}};
    const uint32_t white[4] = {255, 255, 255, 255};
    const uint32_t magenta[4] = {255, 0, 255, 255};
    const ::Platform::SubresRange all{0, 0, 1, 0, 4};
    FastClearImage image{true, 4, true, 0};
    EXPECT_TRUE(IsFastColorClearSupported(m, image, false, 3, 0x01000002, rgba8, magenta, all))
        << "the universal engine alone clears any colour";
    // With a second engine bit in the layout the colour counts as well: white has equal red, green
    // and blue and passes, magenta has a green of 0 and does not.
    EXPECT_TRUE(IsFastColorClearSupported(m, image, false, 3, 0x03000002, rgba8, white, all));
    EXPECT_FALSE(IsFastColorClearSupported(m, image, false, 3, 0x03000002, rgba8, magenta, all))
        << "red, green and blue differ";
    // The value 1 lacks bit 1, which 3 has. The next call passes with the same 1 because its third
    // argument is true.
    EXPECT_FALSE(IsFastColorClearSupported(m, image, false, 1, 0x01000002, rgba8, white, all)) << "setting bit 1";
    EXPECT_TRUE(IsFastColorClearSupported(m, image, true, 1, 0x01000002, rgba8, white, all));
    EXPECT_FALSE(IsFastColorClearSupported(m, image, false, 3, 0x01000001, rgba8, white, all)) << "outside the mask";
    // Both ranges fall short of the image's 4 slices: one starts at 1, the other starts at 0 but
    // counts 3. A fast clear has to cover them all.
    EXPECT_FALSE(IsFastColorClearSupported(m, image, false, 3, 0x01000002, rgba8, white, {0, 0, 1, 1, 3}));
    EXPECT_FALSE(IsFastColorClearSupported(m, image, false, 3, 0x01000002, rgba8, white, {0, 0, 1, 0, 3}));
    image.dcc = false;
    // With compression metadata off, neither a setting of 0 nor a mixed colour on two engines
    // stands in the way.
    EXPECT_TRUE(IsFastColorClearSupported(m, image, false, 0, 0x03000002, rgba8, magenta, all));
}

TEST(ImageLayoutMasks, FastDepthStencilClearsAndDecompresses) {
    LayoutMaskInputs in{};
    in.depthMetadata = true;
    in.htileCoversStencil = true;
    in.metadataFlag = true;
    in.samples = 1;
    const ImageLayoutMasks m = InitLayoutMasks(in);
    const FastClearImage image{false, 2, true, 2};
    const ::Platform::SubresRange depth{1, 0, 1, 0, 2};
    const ::Platform::SubresRange stencil{2, 0, 1, 0, 2};
    EXPECT_TRUE(IsFastDepthStencilClearSupported(m, image, 0x01000004, 0x01000004, 1.0f, false, depth));
    EXPECT_TRUE(IsFastDepthStencilClearSupported(m, image, 0x01000004, 0x01000004, 0.0f, false, depth));
    // Depth is fast-cleared to 0.0 or 1.0, and 0.5 is refused. On the stencil range the same 0.5
    // passes, since the depth value has no part there and the flag after it decides.
    EXPECT_FALSE(IsFastDepthStencilClearSupported(m, image, 0x01000004, 0x01000004, 0.5f, false, depth));
    EXPECT_TRUE(IsFastDepthStencilClearSupported(m, image, 0x01000004, 0x01000004, 0.5f, false, stencil));
    EXPECT_FALSE(IsFastDepthStencilClearSupported(m, image, 0x01000004, 0x01000004, 1.0f, true, stencil));
    EXPECT_FALSE(IsFastDepthStencilClearSupported(m, image, 0x00000004, 0x01000004, 1.0f, false, depth))
        << "a layout without an engine";
    const FastClearImage plain{false, 2, true, 0};
    EXPECT_FALSE(IsFastDepthStencilClearSupported(m, plain, 0x01000004, 0x01000004, 1.0f, false, depth))
        << "no metadata method";
    const FastClearImage unflagged{false, 2, false, 3};
    EXPECT_FALSE(IsFastDepthStencilClearSupported(m, unflagged, 0x02000004, 0x01000004, 1.0f, false, depth));

    EXPECT_FALSE(RequiresDecompress(m, true, false, 1, 0x01000004));
    // Engine and layout must both match to keep the data compressed. This value has the engine but
    // layout bit 0, which the mask 0x0100014C lacks; the next has layout bit 2 but no engine.
    EXPECT_TRUE(RequiresDecompress(m, true, false, 1, 0x01000001));
    EXPECT_TRUE(RequiresDecompress(m, true, false, 1, 0x00000004));
    const ImageLayoutMasks c = InitLayoutMasks(Colour(4, false));
    EXPECT_FALSE(RequiresDecompress(c, false, true, 0, 0x01000002));
    // Layout bit 4 on engine bit 25 is missing from the compressed mask 0x01000102 but present in
    // the fast-cleared mask 0x03000152, and that is enough to skip the decompress.
    EXPECT_FALSE(RequiresDecompress(c, false, true, 0, 0x02000010)) << "fast-cleared data is read in place";
    EXPECT_TRUE(RequiresDecompress(c, false, true, 0, 0x01000001));
}

} // namespace
