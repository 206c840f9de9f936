// Compression metadata of images on the newest chips: each object's size and
// alignment as the surface address library lays it out, its place in the
// image's memory, the equation room behind it and the control data the
// targets program; and the decisions taken from it. The library's figures
// for these surfaces were worked out by hand in its own tests (a chip of
// four pipes, 256-byte interleave, aligned to pipes and back ends).
#include "newest/ColorMetadata.h"
#include "newest/Dcc.h"
#include "newest/Fmask.h"
#include "newest/Htile.h"
#include "newest/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace Ardo4;

// Four pipes, 256-byte interleave, two fragments a pixel, one engine bit
// and one back-end bit set: metadata flags 3.
constexpr uint32_t kConfig = 2u | (0u << 3) | (2u << 6) | (4u << 12) | (1u << 19) | (1u << 26);
constexpr uint32_t kNewestFamily = 141;

// A library of the newest family for an address configuration, and the
// surfaces the metadata is laid out over.
class MetadataFixture : public testing::Test {
protected:
    // Creates the library and resets the settings to their defaults, so a test must change
    // settings after this call. The old handle is overwritten, so a test that opens twice has to
    // destroy the first library itself.
    void Open(uint32_t config) {
        // The callbacks live in a member because the library is given their address; a local would
        // be gone when Open returns.
        memory_ = {[](void*, size_t size) { return std::malloc(size); }, [](void*, void* p) { std::free(p); }, nullptr};
        config_ = config;
        library = SurfaceAddrCalls::Create(kNewestFamily, 1, config, &memory_);
        ASSERT_NE(library, nullptr);
        SetSettingDefaults(&settings);
    }
    // Runs after a failed assertion too, so a test may return early and leave the library to this.
    // A test that destroys the library itself must set the pointer to null, or it would be
    // destroyed twice here.
    void TearDown() override {
        if (library != nullptr) {
            SurfaceAddrCalls::Destroy(library);
        }
    }

    // A single-level surface of 32-bit elements: slices are the depth of a
    // volume (type 2) or the array size.
    MetaSurface Surface(uint32_t type, uint32_t mode, uint32_t width, uint32_t height, uint32_t slices) const {
        MetaSurface s{};
        s.addrConfig = config_;
        s.gfxLevel = EquationGfxLevel;
        s.activeUnits = 4;
        s.imageType = type;
        // Bit 4 marks a colour target. The depth tests that care about the usage replace it with
        // bit 5.
        s.usage = 1u << 4;
        s.swizzleMode = mode;
        s.resourceType = type;
        s.bitsPerElement = 32;
        s.width = width;
        s.height = height;
        // The slice count goes into one of two fields and the other stays 1, so a volume is never
        // an array as well.
        s.depth = type == 2 ? slices : 1;
        s.arraySize = type == 2 ? 1 : slices;
        s.mipLevels = 1;
        s.samples = 1;
        s.fragments = 1;
        s.planeSize = uint64_t{width} * height * slices * 4;
        // Both sides are rounded up to a multiple of 512: 1000 x 600 becomes 1024 x 1024. The size
        // of the padded level, not the plain one, decides later whether it counts as large.
        s.padded[0] = {(width + 511) / 512 * 512, (height + 511) / 512 * 512};
        return s;
    }
    // A 2-D one.
    MetaSurface Surface(uint32_t mode, uint32_t width, uint32_t height, uint32_t slices) const {
        return Surface(1, mode, width, height, slices);
    }

    void* library = nullptr;
    Settings settings{};

private:
    SurfaceAddrCalls::Memory memory_{};
    uint32_t config_ = 0;
};

class ImageMetadataTest : public MetadataFixture {
protected:
    // Opens one fixed configuration for each test here. The equation tests further down use the
    // base fixture directly, because they choose their own and must call Open first.
    void SetUp() override { Open(kConfig); }
};

TEST_F(ImageMetadataTest, DepthMetadataIsPlacedAlignedWithItsEquationBehindIt) {
    const MetaSurface s = Surface(24, 1000, 600, 2);
    Htile htile;
    // The running offset goes in as the bytes already used and comes out as the end of what was
    // placed. From 1,000,000 the next multiple of 65,536 is the sixteenth, 1,048,576.
    uint64_t running = 1000000;
    ASSERT_EQ(htile.Init(s, settings, library, &running, true), 0);
    EXPECT_EQ(htile.Alignment(), 65536u);
    // One 32-bit entry covers 8 x 8 pixels, so a 512 x 512 block takes 4,096 entries or 16,384
    // bytes. 1000 x 600 pixels touch 2 x 2 such blocks, which makes 65,536 bytes a slice and
    // 131,072 for two.
    EXPECT_EQ(htile.SliceSize(), 65536u);
    EXPECT_EQ(htile.Size(), 131072u);
    EXPECT_EQ(htile.GpuOffset(), 16u * 65536);
    // 2^18 bytes of metadata: 18 address bits of 20 bytes each, 4-aligned.
    EXPECT_EQ(htile.EquationGpuOffset(), 16u * 65536 + 131072);
    // Equations address nibbles, so 131,072 bytes are 2^18 nibbles and need 18 entries.
    EXPECT_EQ(htile.EquationSize(), 18u * 20);
    EXPECT_EQ(running, 16u * 65536 + 131072 + 360);
    EXPECT_EQ(htile.Layout().blockWidth, 512u);
    EXPECT_EQ(htile.Layout().blocksPerSlice, 4u);
    EXPECT_EQ(htile.Kind(), 2);
    // The lowest three entries count the eight nibbles inside one 32-bit element and carry no
    // terms, so the upload begins after them.
    EXPECT_EQ(htile.FirstUploadedEntry(), 3);

    // Valid, both default control bits, and no stencil: the format's
    // capability word has no stencil-target bit.
    EXPECT_EQ(htile.ControlFlags(), 0xFu);
    EXPECT_FALSE(htile.CoversStencil());
    // Both metadata flag bits, the rectangle bit; 1024 x 1024 padded pixels
    // on four back ends is not a large level.
    EXPECT_EQ(htile.MipControl(0), (1u << 18) | (1u << 19) | (1u << 3));
    const HtileRect r = htile.MipRect(0);
    // The rectangle is inclusive and counted in units of 64 pixels: 999 >> 6 is 15 and 599 >> 6 is
    // 9. Taking 1 off first keeps a width of exactly 64 from reaching into a second unit.
    EXPECT_EQ(r.x1, (1000 - 1) >> 6);
    EXPECT_EQ(r.y1, (600 - 1) >> 6);

    // Another level reserves nothing behind it; a stencil format covers it.
    MetaSurface older = s;
    // The equation goes with one hardware level, the one the fixture's surfaces are given. On
    // level 4 the offset ends right after the 131,072 bytes of metadata, even though the same
    // arguments are passed.
    older.gfxLevel = 4;
    older.formatFeatures = 1u << 11;
    Htile second;
    running = 0;
    ASSERT_EQ(second.Init(older, settings, library, &running, true), 0);
    EXPECT_EQ(second.EquationSize(), 0u);
    EXPECT_EQ(running, 131072u);
    EXPECT_TRUE(second.CoversStencil());
}

// A failed Init must leave the running offset alone, so that whatever is placed next does not skip
// space for an object that does not exist. The checks on 4096 hold that for each kind of metadata.
TEST_F(ImageMetadataTest, DepthMetadataWithoutALibraryOrWithARefusalIsNotPlaced) {
    Htile htile;
    uint64_t running = 4096;
    EXPECT_EQ(htile.Init(Surface(24, 64, 64, 1), settings, nullptr, &running, true), -3);
    EXPECT_EQ(running, 4096u);
    MetaSurface tooManyLevels = Surface(24, 64, 64, 1);
    // One level past the library's limit makes the library itself refuse, and the result is the
    // same -3 as with no library at all.
    tooManyLevels.mipLevels = SurfaceAddrCalls::MetaMipLimit + 1;
    EXPECT_EQ(htile.Init(tooManyLevels, settings, library, &running, true), -3);
    EXPECT_EQ(running, 4096u);
    Dcc dcc;
    EXPECT_EQ(dcc.Init(Surface(25, 64, 64, 1), settings, nullptr, &running, true), -3);
    Fmask fmask;
    // The fragment mask reports a missing library as -1, not -3, so callers cannot test for one
    // shared code.
    EXPECT_EQ(fmask.Init(Surface(25, 64, 64, 1), nullptr, &running), -1);
    EXPECT_EQ(running, 4096u);
}

TEST_F(ImageMetadataTest, LargeDepthLevelsAreCompressedInACentredRectangle) {
    // The area and the number of back ends are passed apart from the width and height, because the
    // limit is compared with the area per back end while the rectangle is cut from the sides.
    struct Row {
        uint32_t width, height;
        uint64_t area;
        uint32_t units;
        HtileRect want;
    } rows[] = {
        {16384, 16384, 16384ull * 16384, 4, {117, 116, 139, 139}},
        {256, 256, 256 * 256, 4, {0, 0, 3, 3}},
        // The limit is one back end's 524,288 pixels: at it the whole
        // level, one pixel past it a part.
        {1024, 512, 524288, 1, {0, 0, 15, 7}},
        {1025, 512, 1025 * 512, 1, {0, 0, 16, 8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        // The first row has 67,108,864 pixels a back end, far over the limit. Its sides are 256
        // units of 64 pixels, so the middle lies at 128 and the rectangle from 117 to 139 stands
        // around it. The smaller rows at or under the limit start at 0 and end at the last unit,
        // such as 1023 >> 6 = 15.
        const HtileRect r = Htile::Rect(row.width, row.height, row.area, row.units);
        EXPECT_EQ(r.x0, row.want.x0);
        EXPECT_EQ(r.y0, row.want.y0);
        EXPECT_EQ(r.x1, row.want.x1);
        EXPECT_EQ(r.y1, row.want.y1);
    }

    // A level is large past 262,144 padded pixels a back end; the
    // rectangles go with their settings.
    MetaSurface s = Surface(24, 512, 512, 1);
    // With one back end the limit for a large level is 262,144 padded pixels.
    s.activeUnits = 1;
    s.mipLevels = 2;
    s.padded[0] = {512, 512};
    // The padded sizes are set by hand to sit on either side of the limit: 512 x 512 is exactly
    // 262,144 and not large, 512 x 513 is 262,656 and large. Bit 1 of the level's control word
    // shows the difference.
    s.padded[1] = {512, 513};
    Htile htile;
    uint64_t running = 0;
    ASSERT_EQ(htile.Init(s, settings, library, &running, false), 0);
    EXPECT_EQ(htile.MipControl(0) & (1u << 1), 0u);
    EXPECT_NE(htile.MipControl(1) & (1u << 1), 0u);
    // This setting switches the rectangles off: bits 2 and 3 of the control word stay clear and
    // the rectangle is left at zero. A second object is initialised so that nothing is carried
    // over from the first.
    settings.h4011209522 = true;
    Htile plain;
    ASSERT_EQ(plain.Init(s, settings, library, &running, false), 0);
    EXPECT_EQ(plain.MipControl(0) & (3u << 2), 0u);
    EXPECT_EQ(plain.MipRect(0).x1, 0u);
}

TEST_F(ImageMetadataTest, ColourCompressionMetadataAndItsControlWord) {
    const MetaSurface s = Surface(25, 1920, 1080, 1);
    Dcc dcc;
    uint64_t running = 100;
    ASSERT_EQ(dcc.Init(s, settings, library, &running, true), 0);
    // One byte describes an 8 x 8 block of 32-bit pixels, so 1920 x 1080 needs 240 x 135 = 32,400
    // bytes, which fit in a single 65,536-byte alignment step.
    EXPECT_EQ(dcc.Size(), 65536u);
    EXPECT_EQ(dcc.Alignment(), 65536u);
    EXPECT_EQ(dcc.GpuOffset(), 65536u);
    EXPECT_EQ(dcc.SliceSize(), 0u) << "only depth metadata keeps a slice size";
    EXPECT_EQ(dcc.Layout().unitWidth, 8u);
    EXPECT_EQ(dcc.Layout().blockHeight, 512u);
    EXPECT_EQ(dcc.EquationSize(), 17u * 20);
    // The start moves from 100 up to 65,536, the metadata ends at 131,072, and 17 equation entries
    // of 20 bytes follow.
    EXPECT_EQ(running, 2u * 65536 + 17 * 20);
    EXPECT_TRUE(dcc.IsDcc());

    struct Row {
        const char* name;
        uint32_t bits, samples;
        bool subresourceDcc, firstVariant;
        uint32_t want;
    } rows[] = {
        // 256-byte blocks (2 in bits 2-3), copied to bits 5-6.
        {"single sample", 32, 1, false, false, 0x48}, {"subresource compressed", 32, 1, true, false, 0x208},
        {"first variant", 32, 1, false, true, 0x58},  {"8-bit MSAA", 8, 2, false, false, 0x00},
        {"16-bit MSAA", 16, 4, false, false, 0x24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A 2 in bits 2-3 gives 0x08 and its copy in bits 5-6 gives 0x40, together 0x48. A
        // compressed subresource drops the copy and sets bit 9 (0x208), and the first variant adds
        // bit 4 (0x58). With several samples both fields follow the element size: 0 for 8 bits, 1
        // for 16 bits (0x24).
        MetaSurface t = Surface(25, 256, 256, 1);
        t.bitsPerElement = row.bits;
        t.samples = row.samples;
        t.fragments = row.samples;
        t.firstSubresourceDcc = row.subresourceDcc;
        t.firstHardwareVariant = row.firstVariant;
        Dcc d;
        uint64_t at = 0;
        ASSERT_EQ(d.Init(t, settings, library, &at, false), 0);
        EXPECT_EQ(d.ControlWord(), row.want);
    }
}

TEST_F(ImageMetadataTest, CompressedBlocksHoldTwoHundredFiftySixBytes) {
    // In each accepted row width x height x depth x element bytes comes to 256: 8 x 4 x 1 x 8 for
    // 64 bits, 16 x 4 x 4 x 1 for a volume of 8 bits. The 128-bit volume on mode 26 gets a flat
    // block, depth 1.
    struct Row {
        uint32_t type, mode, bits;
        bool ok;
        Dims3 want;
    } rows[] = {
        {1, 25, 64, true, {8, 4, 1}},  {1, 25, 8, true, {16, 16, 1}},
        {2, 24, 32, true, {4, 4, 4}},  {2, 25, 8, true, {16, 4, 4}},
        {2, 26, 128, true, {4, 4, 1}}, {0, 24, 32, true, {8, 8, 1}}, // a 1-D image counts as 2-D
        {2, 3, 32, false, {}}, // no thick layout of a 256-byte block
    };
    Dcc dcc;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " mode " << row.mode << " bits " << row.bits);
        MetaSurface s = Surface(row.mode, 64, 64, 1);
        // The type is changed here alone, while the resource type stays that of a 2-D surface. The
        // thick blocks of the volume rows therefore follow from this field.
        s.imageType = row.type;
        s.bitsPerElement = row.bits;
        Dims3 d{};
        ASSERT_EQ(dcc.GetCompressedBlockDims(s, settings, &d), row.ok);
        if (row.ok) {
            EXPECT_EQ(d.x, row.want.x);
            EXPECT_EQ(d.y, row.want.y);
            EXPECT_EQ(d.z, row.want.z);
        }
    }
    // Treating a 1-D image as 2-D depends on this setting, which is on by default. With it off,
    // the same kind of image that passed in the table is refused.
    settings.h648332656 = false;
    MetaSurface line = Surface(24, 64, 1, 1);
    line.imageType = 0;
    Dims3 d{};
    EXPECT_FALSE(dcc.GetCompressedBlockDims(line, settings, &d));
}

TEST_F(ImageMetadataTest, FragmentMaskAndColourMaskFollowEachOther) {
    MetaSurface s = Surface(25, 2000, 600, 3);
    s.samples = 4;
    s.fragments = 4;
    s.fmaskTileSwizzleXor = 5;
    Fmask fmask;
    // A start that is not aligned shows that the offset is moved up before placing. Nothing is
    // reserved behind the fragment mask, so the running offset ends exactly at its last byte.
    uint64_t running = 12345;
    ASSERT_EQ(fmask.Init(s, library, &running), 0);
    EXPECT_EQ(fmask.BitsPerElement(), 8u);
    EXPECT_EQ(fmask.GpuOffset() % fmask.Alignment(), 0u);
    EXPECT_GE(fmask.GpuOffset(), 12345u);
    // Four samples with four fragments take 8 bits, one byte a pixel, so the size cannot be under
    // 3,600,000 bytes.
    EXPECT_GE(fmask.Size(), 2000ull * 600 * 3);
    EXPECT_EQ(running, fmask.GpuOffset() + fmask.Size());
    EXPECT_EQ(fmask.TileSwizzleXor(), 5u);

    // The colour mask is built from the fragment mask, so that one has to be initialised first.
    Cmask cmask(fmask);
    // Kept aside because the next Init moves the running offset, and the expected start is this
    // end rounded up to 65,536.
    const uint64_t fmaskEnd = running;
    ASSERT_EQ(cmask.Init(s, settings, library, &running, true), 0);
    EXPECT_EQ(cmask.Alignment(), 65536u);
    EXPECT_EQ(cmask.Size(), 65536u);
    EXPECT_EQ(cmask.GpuOffset(), (fmaskEnd + 65535) / 65536 * 65536);
    EXPECT_EQ(cmask.EquationSize(), 17u * 20);
    EXPECT_EQ(cmask.Kind(), -1);
    // These three answers describe the fragment mask and not the colour surface: its own swizzle
    // mode, its tile swizzle of 5, and one-byte elements (log2 is 0) although the surface has
    // 32-bit ones.
    EXPECT_EQ(cmask.GetSwizzleMode(s), FmaskSwizzleMode);
    EXPECT_EQ(cmask.GetTileSwizzleXor(s), 5u);
    EXPECT_EQ(cmask.GetLog2ElementBytes(s), 0u);
}

TEST_F(ImageMetadataTest, MetadataTileSwizzleKeepsThePipeBitsOfItsBlock) {
    MetaSurface s = Surface(24, 64, 64, 1);
    // Four bits are set so that dropping the top one shows: three are kept, 0xF becomes 7, and the
    // result is 0x700, the bits right above the 256-byte interleave.
    s.tileSwizzleXor = 0xF;
    Htile htile;
    // Never initialised in this test: the answer is worked out from the surface passed in.
    Dcc dcc;
    // 64 KiB blocks hold 8 bits above the interleave; pipes and engines give 3.
    EXPECT_EQ(dcc.GetMetaTileSwizzleXor(s), (7u << 9) >> 1);
    uint64_t running = 0;
    ASSERT_EQ(htile.Init(s, settings, library, &running, false), 0);
    EXPECT_EQ(htile.GetMetaTileSwizzleXor(s), (7u << 9) >> 1);
    // The object was initialised before this change and still answers 0 afterwards, so it reads
    // the settings it was given at Init again on each call. They have to outlive it.
    settings.h264312760 = true;
    EXPECT_EQ(htile.GetMetaTileSwizzleXor(s), 0u);
    // A 256-byte block has no bit above the interleave.
    s.swizzleMode = 1;
    EXPECT_EQ(dcc.GetMetaTileSwizzleXor(s), 0u);
}

TEST(ImageMetadataEquations, EntriesCoverTwiceTheMetadataSize) {
    // The entry count is the base-2 logarithm of twice the size, rounded up: 5 bytes are 10
    // nibbles and need 4 entries, and 65,537 bytes just pass 2^17 nibbles and need 18. Size 0
    // gives none, and past 2^31 bytes the count stops at 32, the most rows an equation has.
    const struct {
        uint64_t size;
        uint32_t entries;
    } rows[] = {{0, 0}, {1, 1},      {2, 2},      {3, 3},           {4, 3},
                {5, 4}, {65536, 17}, {65537, 18}, {1ull << 31, 32}, {1ull << 40, 32}};
    for (const auto& row : rows) {
        EXPECT_EQ(MaskRam::EquationEntries(row.size), row.entries) << row.size;
    }
}

TEST(ImageMetadataDecisions, ColourCompressionIsRefusedByEachRuleInTurn) {
    // This candidate passes with all nine mask bits on (511), so a refusal in the table comes from
    // the one thing its row changes. A new rule that refuses the base would make those rows
    // meaningless.
    const DccCandidate base{0, 1u << 4, 0, 2, 256, 256, 128, 25, ::Platform::NumericUnorm, 1, 1, 5};
    EXPECT_TRUE(UseDcc(base, 511, false));
    struct Row {
        const char* name;
        DccCandidate image;
        uint32_t mask;
        bool shaderRead;
        bool want;
    };
    // Copies the base, applies one change and returns the copy, so the rows do not affect each
    // other.
    auto with = [&](auto change) {
        DccCandidate c = base;
        change(c);
        return c;
    };
    // Several refusals come in pairs with the case that lifts them: shader writes pass with usage
    // bit 9, sampling without mask bit 2 passes with compressed shader reads, and a size of
    // exactly 128 x 128 fails where one more row of pixels passes.
    const Row rows[] = {
        {"create flag 7", with([](DccCandidate& c) { c.createFlags = 1u << 7; }), 511, false, false},
        {"no metadata allowed", with([](DccCandidate& c) { c.metadataCapable = 0; }), 511, false, false},
        {"shader written", with([](DccCandidate& c) { c.usage |= 1u << 1; }), 511, false, false},
        {"shader written, storage usage", with([](DccCandidate& c) { c.usage |= (1u << 1) | (1u << 9); }), 511, false,
         true},
        {"depth target", with([](DccCandidate& c) { c.usage |= 1u << 5; }), 511, false, false},
        {"not a colour target", with([](DccCandidate& c) { c.usage = 1u << 0; }), 511, false, false},
        {"sampled, mask bit 2 off", with([](DccCandidate& c) { c.usage |= 1u << 0; }), 511 & ~4u, false, false},
        {"sampled, compressed reads", with([](DccCandidate& c) { c.usage |= 1u << 0; }), 511 & ~4u, true, true},
        {"second flag word bit 3", with([](DccCandidate& c) { c.secondFlags = 1u << 3; }), 511, false, false},
        {"exactly the minimum size", with([](DccCandidate& c) { c.width = c.height = 128; }), 511, false, false},
        {"a row above the minimum", with([](DccCandidate& c) { c.width = 128, c.height = 129; }), 511, false, true},
        {"linear", with([](DccCandidate& c) { c.swizzleMode = 0; }), 511, false, false},
        {"sRGB without its bit", with([](DccCandidate& c) { c.numericFormat = ::Platform::NumericSrgb; }), 511 & ~2u,
         false, false},
        {"YUV", with([](DccCandidate& c) { c.numericFormat = ::Platform::NumericYuv; }), 511, false, false},
        {"create flag 6 without its bit", with([](DccCandidate& c) { c.createFlags = 1u << 6; }), 511 & ~8u, false,
         false},
        {"single sample off", base, 511 & ~1u, false, false},
        // 4 samples and 2 fragments need bits 5 and 7.
        {"4 samples 2 fragments", with([](DccCandidate& c) { c.samples = 4, c.fragments = 2; }), (1u << 5) | (1u << 7),
         false, true},
        {"4 samples 2 fragments, bit 7 off", with([](DccCandidate& c) { c.samples = 4, c.fragments = 2; }), 1u << 5,
         false, false},
        {"4 samples 2 fragments, bit 5 off", with([](DccCandidate& c) { c.samples = 4, c.fragments = 2; }), 1u << 7,
         false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(UseDcc(row.image, row.mask, row.shaderRead), row.want) << row.name;
    }
}

TEST(ImageMetadataDecisions, FastClearCodesOfClearColours) {
    // 32: four 8-bit unorm components read in order.
    const ::Platform::SwizzledFormat rgba8{32, {2, 3, 4, 5}};
    // The rows write a full component as 255, which is right only if that is the format's maximum;
    // otherwise the codes below would test nothing, so the test stops here.
    ASSERT_EQ(GetComponentMax(rgba8, 0), 255u);
    // Bit 7 of the code stands for colour at its maximum and bit 6 for alpha at its maximum, so
    // white with alpha is 0xC0. Any other mix gets 0x20 and needs the slow path. With a capability
    // of 1 just the all-zero colour keeps its own code.
    struct Row {
        uint32_t color[4];
        uint32_t capable;
        uint8_t code;
        bool slow;
    } rows[] = {
        {{0, 0, 0, 0}, 2, 0x00, false},        {{255, 255, 255, 0}, 2, 0x80, false},
        {{0, 0, 0, 255}, 2, 0x40, false},      {{255, 255, 255, 255}, 2, 0xC0, false},
        {{255, 0, 255, 255}, 2, 0x20, true},   {{128, 128, 128, 128}, 2, 0x20, true},
        {{255, 255, 255, 255}, 1, 0x20, true}, {{0, 0, 0, 0}, 1, 0x00, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.color[0] << "," << row.color[1] << "," << row.color[2] << ","
                                        << row.color[3] << " capable " << row.capable);
        // Preset to the opposite of the expected answer, so a call that leaves the output
        // unwritten fails.
        bool slow = !row.slow;
        EXPECT_EQ(GetDccClearCode(rgba8, true, row.capable, row.color, &slow), row.code);
        EXPECT_EQ(slow, row.slow);
        // Compatibility ignores alpha and the capability: red, green and blue must agree and be 0
        // or the maximum. In these rows that means red is not 128 and green equals red.
        EXPECT_EQ(IsFastClearColorCompatible(rgba8, row.color), row.color[0] != 128 && row.color[1] == row.color[0]);
    }
    bool slow = true;
    const uint32_t white[4] = {255, 255, 255, 255};
    // Without metadata the code is 0x20 again, but the slow flag is cleared, not set. It starts as
    // true to prove that the function writes it.
    EXPECT_EQ(GetDccClearCode(rgba8, false, 2, white, &slow), 0x20);
    EXPECT_FALSE(slow) << "a subresource without metadata clears slowly anyway";
}

TEST(ImageMetadataDecisions, SmallTablesOfTheMetadata) {
    // In fields of 4 bits the first value gives each of eight samples its own number. With fewer
    // fragments the numbers stop at the fragment count: 0xAAAAAAA4 in fields of 2 bits reads 0, 1,
    // then 2 for the rest.
    EXPECT_EQ(GetFmaskIdentityValue(8, 8), 0x76543210u);
    EXPECT_EQ(GetFmaskIdentityValue(4, 1), 0x0E0E0E0Eu);
    EXPECT_EQ(GetFmaskIdentityValue(16, 2), 0xAAAAAAA4u);
    EXPECT_EQ(GetFmaskIdentityValue(1, 1), 0u);

    // With the last argument false, the field at bit 20 is 45 throughout and the field at bit 26
    // varies with samples and fragments. With it true, the element size picks the field at bit 20:
    // 11 for 64 bits, 1 for 8.
    EXPECT_EQ(Fmask::GetViewFormatWord(8, 4, 0, false), (45u << 20) | (9u << 26));
    EXPECT_EQ(Fmask::GetViewFormatWord(2, 1, 0, false), 45u << 20);
    EXPECT_EQ(Fmask::GetViewFormatWord(16, 8, 0, false), (45u << 20) | (12u << 26));
    EXPECT_EQ(Fmask::GetViewFormatWord(4, 4, 64, true), (11u << 20) | (4u << 26));
    EXPECT_EQ(Fmask::GetViewFormatWord(4, 4, 8, true), (1u << 20) | (4u << 26));

    // The first mask is tested before the second. Layout bit 1 on engine bit 24 is in both and
    // gives 2; layout bit 6 on engine bit 25 is in the second alone and gives 1.
    const uint32_t masks[2] = {0x01000112, 0x03000152};
    EXPECT_EQ(GetColorCompressionState(masks, 0x01000002), 2u);
    EXPECT_EQ(GetColorCompressionState(masks, 0x02000040), 1u);
    EXPECT_EQ(GetColorCompressionState(masks, 0x01000001), 0u);
    EXPECT_EQ(GetColorCompressionState(masks, 0x04000002), 0u) << "another engine";
}

using MetaEquationTest = MetadataFixture;

// Four pipes, 256-byte interleave; engines, back ends and fragments as given.
constexpr uint32_t Config(uint32_t engines, uint32_t backEnds, uint32_t fragments) {
    // The counts are given as powers of two, so 0 means one and 1 means two. Config(1, 1, 2) is
    // the same value as the fixed configuration above.
    return 2u | (fragments << 6) | (4u << 12) | (engines << 19) | (backEnds << 26);
}

TEST_F(MetaEquationTest, ASingleChipDepthEquationHasNoUnitBits) {
    Open(Config(0, 0, 2));
    MetaSurface s = Surface(1, 24, 1000, 600, 1);
    s.usage = 1u << 5;
    Htile htile;
    uint64_t running = 0;
    ASSERT_EQ(htile.Init(s, settings, library, &running, true), 0);
    EXPECT_EQ(htile.UnitEquation().RowCount(), 0u);
    // Four pipes of 256 bytes: two pipe bits above the three word bits and
    // the interleave, then the address goes on in pixel or block bits.
    const AddressEquation& m = htile.MetaEquation();
    // Rows are nibble-address bits from the lowest up. The 256-byte interleave is 2^9 nibbles and
    // takes rows 0 to 8, so the two pipe rows land at 9 and 10.
    EXPECT_EQ(m.RowCount(), MaskRam::EquationEntries(htile.Size()));
    EXPECT_EQ(htile.PipeEquation().RowCount(), 2u);
    for (uint32_t row = 0; row < 3; ++row) {
        EXPECT_EQ(m.TermCount(row), 0u) << "word bits of the 32-bit entries";
    }
    // Two pipe entries above the interleave, and no unit entry after them:
    // the entry above them is the next pixel or block bit alone.
    EXPECT_GE(m.TermCount(9), 2u);
    EXPECT_GE(m.TermCount(10), 2u);
    EXPECT_EQ(m.TermCount(11), 1u);
    EXPECT_EQ(htile.Granularity(), 1u);
    EXPECT_EQ(htile.EquationSize(), m.RowCount() * 20);
}

TEST_F(MetaEquationTest, AThickVolumeTurnsItsDataBitsFromZAtEntryTen) {
    Open(Config(1, 1, 2));
    for (uint32_t mode : {24u, 25u}) {
        SCOPED_TRACE(mode);
        const MetaSurface s = Surface(2, mode, 256, 256, 64);
        Dcc dcc;
        uint64_t running = 0;
        ASSERT_EQ(dcc.Init(s, settings, library, &running, false), 0);
        // The second argument of Mask picks the coordinate: 0 is x, 1 is y, 2 is z, 3 the sample
        // and 4 the block. The rows from 10 on must run z, y, x and then z again, for both swizzle
        // modes.
        const AddressEquation& d = dcc.DataEquation();
        EXPECT_NE(d.Mask(10, 2), 0u) << "z at entry 10";
        EXPECT_NE(d.Mask(11, 1), 0u);
        EXPECT_NE(d.Mask(12, 0), 0u);
        EXPECT_NE(d.Mask(13, 2), 0u);
        // Every entry of the volume's data bits names one new bit.
        for (uint32_t row = 2; row < 27; ++row) {
            EXPECT_EQ(d.TermCount(row), 1u) << row;
        }
    }
}

TEST_F(MetaEquationTest, FragmentsPastTheChipsLimitGoAboveTheUnitBits) {
    // One fragment bit kept in place; the other follows the pipe and unit
    // entries inserted above the interleave.
    Open(Config(1, 1, 1));
    MetaSurface s = Surface(1, 25, 512, 512, 1);
    // Four fragments need two sample bits, while this configuration allows one in place.
    s.samples = 4;
    s.fragments = 4;
    Dcc dcc;
    uint64_t running = 0;
    ASSERT_EQ(dcc.Init(s, settings, library, &running, false), 0);
    const AddressEquation& m = dcc.MetaEquation();
    // 32 is one past the last row and means not found, which the assertion after the loop catches.
    uint32_t rowOfSecond = 32;
    uint32_t rowsWithSamples = 0;
    for (uint32_t row = 0; row < 32; ++row) {
        // A mask of 2 is the second sample bit on its own. The first one is counted in the total
        // below, which must be 2, so neither bit is lost or repeated in another row.
        if (m.Mask(row, 3) == 2u) {
            rowOfSecond = row;
        }
        rowsWithSamples += m.Mask(row, 3) != 0 ? 1 : 0;
    }
    ASSERT_LT(rowOfSecond, 32u);
    const uint32_t n = dcc.PipeEquation().RowCount();
    EXPECT_GE(rowOfSecond, 9 + n) << "above the pipe entries";
    EXPECT_EQ(rowsWithSamples, 2u);
    EXPECT_EQ(dcc.Granularity(), 4u);
}

// Every unit of pixels one metadata element describes (a depth tile's word,
// a compressed block's byte, a colour-mask tile's nibble) has an element of
// its own, inside the metadata: the equation addresses nibbles.
void ExpectOneElementPerUnit(const MaskRam& meta, const MetaSurface& s, uint32_t unit, uint32_t nibbles) {
    const AddressEquation& m = meta.MetaEquation();
    const SurfaceAddrCalls::MetaLayout& l = meta.Layout();
    // Checked before the divisions below, which would otherwise divide by zero.
    ASSERT_GT(l.blockWidth, 0u);
    ASSERT_GT(l.blockHeight, 0u);
    const uint32_t pitchInBlocks = (s.width + l.blockWidth - 1) / l.blockWidth;
    // One flag for each nibble of the metadata, hence twice its size in bytes.
    std::vector<bool> seen(meta.Size() * 2, false);
    uint32_t clashes = 0;
    uint32_t outside = 0;
    for (uint32_t z = 0; z < s.arraySize; ++z) {
        for (uint32_t y = 0; y < s.height; y += unit) {
            for (uint32_t x = 0; x < s.width; x += unit) {
                // Blocks are numbered along a row, then row by row, then slice by slice. With 512
                // x 512 blocks, two to a row and four to a slice, pixel (600, 550) of slice 1 is
                // in block 4 + 2 + 1 = 7.
                const uint32_t block = z * l.blocksPerSlice + (y / l.blockHeight) * pitchInBlocks + x / l.blockWidth;
                const uint32_t nibble = m.Evaluate(x, y, z, 0, block);
                // The address must fall on the start of an element, such as a multiple of 8
                // nibbles for a 32-bit word, and inside the metadata. Skipping the rest of the
                // loop for a bad one also keeps it from indexing past the end of the flags.
                if (nibble % nibbles != 0 || nibble / 2 >= meta.Size()) {
                    ++outside;
                    continue;
                }
                // Looked at before it is set, so the first unit on a nibble is fine and a second
                // one counts as a clash.
                clashes += seen[nibble] ? 1 : 0;
                seen[nibble] = true;
            }
        }
    }
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(clashes, 0u);
    bool blockBits = false;
    for (uint32_t row = 0; row < m.RowCount(); ++row) {
        blockBits = blockBits || m.Mask(row, 4) != 0;
    }
    EXPECT_TRUE(blockBits) << "a surface of several blocks counts them in its top entries";
}

TEST_F(MetaEquationTest, EveryUnitOfPixelsHasAnElementOfItsOwnInsideTheMetadata) {
    for (uint32_t config : {Config(1, 1, 2), Config(0, 0, 2), Config(1, 0, 2), Config(2, 1, 2)}) {
        Open(config);
        for (uint32_t slices : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "config " << std::hex << config << std::dec << " slices " << slices);
            MetaSurface s = Surface(1, 24, 1000, 600, slices);
            s.usage = 1u << 5;
            Htile htile;
            // One offset runs through all four objects, each placed behind the one before, as they
            // would be in an image's memory.
            uint64_t running = 0;
            ASSERT_EQ(htile.Init(s, settings, library, &running, false), 0);
            SCOPED_TRACE("depth");
            // The last argument is the element size in nibbles: 8 for a depth word, 2 for a
            // compression byte and 1 for a colour-mask entry. The unit is 8 x 8 pixels in all
            // three.
            ExpectOneElementPerUnit(htile, s, 8, 8);

            const MetaSurface c = Surface(1, 25, 1920, 1080, slices);
            Dcc dcc;
            ASSERT_EQ(dcc.Init(c, settings, library, &running, false), 0);
            {
                SCOPED_TRACE("colour compression");
                ExpectOneElementPerUnit(dcc, c, 8, 2);
            }

            MetaSurface m = Surface(1, 25, 1200, 700, slices);
            m.samples = m.fragments = 4;
            Fmask fmask;
            ASSERT_EQ(fmask.Init(m, library, &running), 0);
            Cmask cmask(fmask);
            ASSERT_EQ(cmask.Init(m, settings, library, &running, false), 0);
            SCOPED_TRACE("colour mask");
            ExpectOneElementPerUnit(cmask, m, 8, 1);
        }
        // Destroyed here because the next round opens a new library over this handle. The null
        // that follows keeps TearDown from destroying the last one again.
        SurfaceAddrCalls::Destroy(library);
        library = nullptr;
    }
}

} // namespace
