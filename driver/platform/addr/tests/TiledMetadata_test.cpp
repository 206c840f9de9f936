// Metadata of tiled surfaces against figures worked by hand: depth and
// colour-mask metadata sizes, the colour-mask block limit at its edge, and
// fragment masks.
#include "TiledFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using namespace SurfaceAddr;
using Testing::TiledFixture;

TiledDepthMetaInput DepthMeta(uint32_t flags, uint32_t pitch, uint32_t height, uint32_t slices, const TileInfo* info) {
    return {sizeof(TiledDepthMetaInput), flags, pitch, height, slices, 0, 8, 8, info, -1, -1};
}

TiledColorMaskInput ColorMask(uint32_t pitch, uint32_t height, const TileInfo* info) {
    return {sizeof(TiledColorMaskInput), 0, pitch, height, 1, 0, info, -1, -1};
}

TEST(TiledMetadata, FragmentMaskBitsAndSamples) {
    struct Case {
        uint32_t samples, fragments;
        bool resolved;
        uint32_t bits, samplesOut;
    };
    const Case cases[] = {
        {8, 8, false, 4, 8}, {8, 8, true, 32, 1}, {16, 1, false, 1, 16}, {16, 1, true, 16, 1},   {2, 2, false, 1, 8},
        {4, 0, false, 2, 4}, {4, 2, true, 8, 1},  {8, 4, false, 4, 8},   {16, 16, false, 0, 16}, {4, 1, true, 8, 1},
    };
    for (const Case& c : cases) {
        uint32_t samples = 0;
        EXPECT_EQ(TiledLib::FmaskBitsAndSamples(c.samples, c.fragments, c.resolved, &samples), c.bits)
            << c.samples << "/" << c.fragments << " " << c.resolved;
        EXPECT_EQ(samples, c.samplesOut) << c.samples << "/" << c.fragments << " " << c.resolved;
    }
}

TEST(TiledMetadata, DepthMetadata) {
    // 4 pipes: a 1024 x 1024 image's 32-bit blocks fill 65536 bytes, already
    // a multiple of 4 x 2048.
    TiledFixture four(125, 1, 0x22010001);
    ASSERT_EQ(four->ChipPipes(), 4u);
    uint64_t slice = 0;
    EXPECT_EQ(four->DepthMetaSize(1024, 1024, 32, 1, &slice), 65536u);
    EXPECT_EQ(slice, 65536u);

    // 2 pipes: 512 units of 8 pixels fold to 32 across and 16 pipe rows down,
    // a 256 x 256 block; 1000 x 600 pads to 1024 x 768.
    TiledFixture two(130, 1, 0x22010001);
    const TileInfo info{8, 1, 1, 2, 512, 1};
    TiledDepthMetaInput in = DepthMeta(0, 1000, 600, 1, &info);
    TiledDepthMetaOutput out{};
    out.size = sizeof out;
    ASSERT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.blockWidth, 256u);
    EXPECT_EQ(out.blockHeight, 256u);
    EXPECT_EQ(out.pitch, 1024u);
    EXPECT_EQ(out.height, 768u);
    EXPECT_EQ(out.bytes, 49152u);
    EXPECT_EQ(out.baseAlign, 512u);
    EXPECT_EQ(out.bitsPerBlock, 32u);
    // Macro-tile blocks: 32 x 32 on pipe layout 1.
    in.macroBlock = 1;
    ASSERT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.blockWidth, 32u);
    EXPECT_EQ(out.pitch, 1024u);
    EXPECT_EQ(out.height, 608u);

    // Unblocked: 4 bytes per 64 pixels, aligned to 2 pipes x 256 x 8 banks.
    in = DepthMeta(1, 64, 64, 1, &info);
    ASSERT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.baseAlign, 4096u);
    EXPECT_EQ(out.bytes, 4096u);
    EXPECT_EQ(out.sliceBytes, 4096u);
    EXPECT_EQ(out.slicesAligned, 0u);
    in = DepthMeta(1, 64, 64, 3, &info);
    ASSERT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.sliceBytes, 256u);
    EXPECT_EQ(out.bytes, 4096u);
    EXPECT_EQ(out.slicesUnaligned, 1u);
    in = DepthMeta(3, 64, 64, 3, &info);
    ASSERT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.bytes, 768u) << "size not aligned";
    // Without settings or a row the bank count is unknown.
    in = DepthMeta(1, 64, 64, 1, nullptr);
    EXPECT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::InvalidInput);
    // Extents past 2^30 and sizes past 64 bits are refused, never wrapped.
    in = DepthMeta(0, 1u << 30, 1u << 30, 1, &info);
    EXPECT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::Ok);
    in.pitch = (1u << 30) + 1;
    EXPECT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::InvalidInput);
    in = DepthMeta(0, 1u << 30, 1u << 30, 0xFFFFFFFF, &info);
    EXPECT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::InvalidInput);
    in = DepthMeta(1, 1u << 30, 1u << 30, 0xFFFFFFFF, &info);
    EXPECT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::InvalidInput);
    in.size = 44;
    EXPECT_EQ(two->ComputeDepthMetaInfo(&in, &out), Result::RecordSizeMismatch);
}

TEST(TiledMetadata, ColorMaskMetadataAndItsBlockLimit) {
    TiledFixture eight(130, 20, 0x22010001);
    ASSERT_EQ(eight->ChipPipes(), 8u);
    const TileInfo info{8, 1, 1, 1, 512, 10};
    // 8 pipes: 256 units fold to 64 across and 4 pipe rows: 512 x 256.
    struct Case {
        uint32_t pitch, height;
        Result result;
        uint32_t limit, outHeight;
    };
    const Case cases[] = {
        {16384, 16384, Result::Ok, 16383, 16384},
        {16384, 16512, Result::InvalidInput, 16383, 16640},
        {0, 256, Result::InvalidInput, 16383, 256},
        // 512 x 256 x 4 bits is 1 KiB, half the alignment: one more block
        // row makes 2 KiB.
        {512, 256, Result::Ok, 15, 512},
    };
    for (const Case& c : cases) {
        TiledColorMaskInput in = ColorMask(c.pitch, c.height, &info);
        TiledColorMaskOutput out{};
        out.size = sizeof out;
        EXPECT_EQ(eight->ComputeColorMaskMetaInfo(&in, &out), c.result) << c.pitch << "x" << c.height;
        EXPECT_EQ(out.blockWidth, 512u);
        EXPECT_EQ(out.blockHeight, 256u);
        EXPECT_EQ(out.blockLimit, c.limit) << c.pitch << "x" << c.height;
        EXPECT_EQ(out.height, c.outHeight) << c.pitch << "x" << c.height;
        EXPECT_EQ(out.baseAlign, 8u * 256);
    }
    // Macro-tile blocks: 32 on layout 8 for the first back end, 64 for the
    // second; 64 on layout 17 for both.
    TiledFixture a(110, 1, 0x02011003);
    const TileInfo layout8{8, 1, 1, 1, 512, 8};
    const TileInfo layout17{8, 1, 1, 1, 512, 17};
    EXPECT_EQ(a->MetaMacroTileSize(&layout8), 32u);
    EXPECT_EQ(eight->MetaMacroTileSize(&layout8), 64u);
    EXPECT_EQ(a->MetaMacroTileSize(&layout17), 64u);
    EXPECT_EQ(eight->MetaMacroTileSize(&layout17), 64u);
}

TEST(TiledMetadata, CompressionMetadata) {
    TiledFixture b(130, 1, 0x22010001);
    TiledCompressionInput in{sizeof(TiledCompressionInput), 32, 1, 0, 2u << 20, int32_t(TileMode::MacroThin),
                             TileInfo{8, 1, 1, 2, 512, 1},  0};
    TiledCompressionOutput out{};
    out.size = sizeof out;
    // One byte per 256: 8192 bytes, a multiple of 2 pipes x 256 x 8 banks.
    ASSERT_EQ(b->CompressionMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.bytes, 8192u);
    EXPECT_EQ(out.align, 4096u);
    EXPECT_EQ(out.aligned, 1u);
    EXPECT_EQ(out.splitBytes, 8192u);
    // 8 samples of 32 bits split after 2 (512 / 256): four splits of 2 KiB.
    in.samples = 8;
    in.imageBytes = 8u << 20;
    ASSERT_EQ(b->CompressionMetaInfo(&in, &out), Result::Ok);
    EXPECT_EQ(out.bytes, 32768u);
    EXPECT_EQ(out.splitBytes, 8192u);
    in.tileMode = int32_t(TileMode::MicroThin);
    EXPECT_EQ(b->CompressionMetaInfo(&in, &out), Result::Unsupported);
    TiledFixture a(110, 1, 0x02011003);
    in.tileMode = int32_t(TileMode::MacroThin);
    EXPECT_EQ(a->CompressionMetaInfo(&in, &out), Result::Unsupported);
    TiledFixture noCompression(125, 1, 0x22010001);
    EXPECT_EQ(noCompression->CompressionMetaInfo(&in, &out), Result::Unsupported);
}

// Worked by hand with 256-byte interleave. 2 pipes, 8 banks, 32 bits:
// offset 0x12345 has pipe 1, bank 1 and is micro tile 18 of the rest
// (0x45 + 0x12 x 256 = 4677 bytes), so the block is 18 x 8 + 1 = 145;
// colour masks put pipe 1 at bit 9: 657, byte 328, upper half. Depth
// blocks are 8 times wider: 1160, with the pipe bit: 2696, byte 1348.
// 8 pipes (configuration 10), 16 banks, 8 bits, offset 0xABCDEF: pipe 5,
// bank 9, micro tile 88047 / 64 = 1375, block 22009; colour 175097, depth
// 176072 -> 1407944.
TEST(TiledMetadata, MetadataOfAnImageByte) {
    TiledFixture b(130, 1, 0x22010001);
    ASSERT_EQ(b.CreateResult(), Result::Ok);
    const TileInfo twoPipes{8, 1, 1, 2, 512, 1};
    const TileInfo eightPipes{16, 1, 1, 2, 512, 10};
    const struct {
        const TileInfo* info;
        uint32_t bits;
        uint64_t offset;
        uint64_t colorAddress;
        uint32_t colorBit;
        uint64_t depthAddress;
    } rows[] = {
        {&twoPipes, 32, 0x12345, 328, 4, 1348},
        {&eightPipes, 8, 0xABCDEF, 87548, 4, 703972},
        {&twoPipes, 32, 0, 0, 0, 0},
        {&twoPipes, 32, 0x100, 256, 0, 256}, // pipe 1 alone: bit 9 of the key
    };
    for (const auto& row : rows) {
        TiledMetaKeyInput in{sizeof(TiledMetaKeyInput), 1, {}, row.bits, 0, row.info, row.offset};
        TiledMetaKeyOutput out{sizeof(TiledMetaKeyOutput), 9, 9};
        ASSERT_EQ(b->ColorMaskAddressOfByte(&in, &out), Result::Ok) << row.offset;
        EXPECT_EQ(out.address, row.colorAddress) << row.offset;
        EXPECT_EQ(out.bit, row.colorBit) << row.offset;
        ASSERT_EQ(b->DepthMetaAddressOfByte(&in, &out), Result::Ok) << row.offset;
        EXPECT_EQ(out.address, row.depthAddress) << row.offset;
        EXPECT_EQ(out.bit, 0u) << row.offset;
    }
}

TEST(TiledMetadata, MetadataOfAnImageByteRefusals) {
    TiledFixture b(130, 1, 0x22010001);
    ASSERT_EQ(b.CreateResult(), Result::Ok);
    const TileInfo info{8, 1, 1, 2, 512, 1};
    const TileInfo noBanks{0, 1, 1, 2, 512, 1};
    const TileInfo absent{};
    auto input = [&](uint64_t offset) {
        return TiledMetaKeyInput{sizeof(TiledMetaKeyInput), 1, {}, 32, 0, &info, offset};
    };
    TiledMetaKeyOutput out{sizeof(TiledMetaKeyOutput), 7, 7};
    auto untouched = [&] { return out.address == 7 && out.bit == 7; };

    // Depth keys take 32-bit offsets: the last one is answered, the next refused.
    TiledMetaKeyInput in = input(UINT32_MAX);
    EXPECT_EQ(b->DepthMetaAddressOfByte(&in, &out), Result::Ok);
    out = {sizeof out, 7, 7};
    in = input(uint64_t(UINT32_MAX) + 1);
    EXPECT_EQ(b->DepthMetaAddressOfByte(&in, &out), Result::InvalidInput);
    EXPECT_TRUE(untouched());
    // Colour-mask keys take any offset; the largest one still fits.
    in = input(UINT64_MAX);
    EXPECT_EQ(b->ColorMaskAddressOfByte(&in, &out), Result::Ok);
    EXPECT_LE(out.address, UINT64_MAX / 2 + 1);

    const struct {
        const char* what;
        void (*change)(TiledMetaKeyInput*, TiledMetaKeyOutput*, const TileInfo*, const TileInfo*);
        Result want;
    } cases[] = {
        {"flag bit 0 clear",
         [](TiledMetaKeyInput* i, TiledMetaKeyOutput*, const TileInfo*, const TileInfo*) { i->flags = 2; },
         Result::Unsupported},
        {"no tile settings",
         [](TiledMetaKeyInput* i, TiledMetaKeyOutput*, const TileInfo*, const TileInfo*) { i->tileInfo = nullptr; },
         Result::InvalidInput},
        {"absent tile settings",
         [](TiledMetaKeyInput* i, TiledMetaKeyOutput*, const TileInfo* a, const TileInfo*) { i->tileInfo = a; },
         Result::InvalidInput},
        {"no banks",
         [](TiledMetaKeyInput* i, TiledMetaKeyOutput*, const TileInfo*, const TileInfo* n) { i->tileInfo = n; },
         Result::InvalidInput},
        {"zero element bits",
         [](TiledMetaKeyInput* i, TiledMetaKeyOutput*, const TileInfo*, const TileInfo*) { i->bitsPerElement = 0; },
         Result::InvalidInput},
        {"input size",
         [](TiledMetaKeyInput* i, TiledMetaKeyOutput*, const TileInfo*, const TileInfo*) { i->size -= 1; },
         Result::RecordSizeMismatch},
        {"output size",
         [](TiledMetaKeyInput*, TiledMetaKeyOutput* o, const TileInfo*, const TileInfo*) { o->size += 1; },
         Result::RecordSizeMismatch},
    };
    for (const auto& c : cases) {
        for (bool depth : {false, true}) {
            in = input(0x12345);
            out = {sizeof out, 7, 7};
            c.change(&in, &out, &absent, &noBanks);
            const Result r = depth ? b->DepthMetaAddressOfByte(&in, &out) : b->ColorMaskAddressOfByte(&in, &out);
            EXPECT_EQ(r, c.want) << c.what << (depth ? " (depth)" : " (colour mask)");
            EXPECT_TRUE(untouched()) << c.what;
        }
    }

    // The first back end and chips without compression have no keys.
    in = input(0x12345);
    out = {sizeof out, 7, 7};
    TiledFixture a(110, 1, 0x02011003);
    TiledFixture noCompression(125, 1, 0x22010001);
    for (TiledLib* lib : {&*a, &*noCompression}) {
        EXPECT_EQ(lib->ColorMaskAddressOfByte(&in, &out), Result::Unsupported);
        EXPECT_EQ(lib->DepthMetaAddressOfByte(&in, &out), Result::Unsupported);
        EXPECT_TRUE(untouched());
    }
    EXPECT_EQ(b->ColorMaskAddressOfByte(nullptr, &out), Result::RecordSizeMismatch);
    EXPECT_EQ(b->DepthMetaAddressOfByte(&in, nullptr), Result::RecordSizeMismatch);
}

// Every byte of one micro tile shares its key; micro tiles of different
// pipes, banks or places get different ones.
TEST(TiledMetadata, MetadataKeysNameEachMicroTileOnce) {
    TiledFixture b(130, 1, 0x22010001);
    ASSERT_EQ(b.CreateResult(), Result::Ok);
    for (uint32_t config : {1u, 5u, 10u, 17u}) {
        const TileInfo info{8, 1, 1, 2, 512, config};
        const uint64_t pipes = b->PipeCount(&info);
        for (uint32_t bits : {8u, 32u, 128u}) {
            for (bool depth : {false, true}) {
                std::set<std::pair<uint64_t, uint32_t>> seen;
                const uint64_t tileBytes = uint64_t(bits) * 8;
                for (uint64_t tile = 0; tile < 24; ++tile) {
                    for (uint64_t bank = 0; bank < 8; ++bank) {
                        for (uint64_t pipe = 0; pipe < pipes; ++pipe) {
                            std::set<std::pair<uint64_t, uint32_t>> own;
                            for (uint64_t byte : {uint64_t(0), tileBytes / 2 + 1, tileBytes - 1}) {
                                // The byte's place among those of its pipe and
                                // bank, spread over 256-byte interleaves.
                                const uint64_t at = tile * tileBytes + byte;
                                const uint64_t offset = at % 256 + 256 * (pipe + pipes * (bank + 8 * (at / 256)));
                                TiledMetaKeyInput in{sizeof(TiledMetaKeyInput), 1, {}, bits, 0, &info, offset};
                                TiledMetaKeyOutput out{sizeof(TiledMetaKeyOutput), 0, 0};
                                ASSERT_EQ(depth ? b->DepthMetaAddressOfByte(&in, &out)
                                                : b->ColorMaskAddressOfByte(&in, &out),
                                          Result::Ok);
                                own.insert({out.address, out.bit});
                            }
                            ASSERT_EQ(own.size(), 1u) << "config " << config << " bits " << bits << " tile " << tile;
                            EXPECT_TRUE(seen.insert(*own.begin()).second)
                                << "config " << config << " bits " << bits << " tile " << tile << " bank " << bank
                                << " pipe " << pipe << (depth ? " depth" : " colour mask");
                        }
                    }
                }
            }
        }
    }
}

TEST(TiledMetadata, FragmentMaskLayout) {
    TiledFixture lib(130, 1, 0x22010001);
    // 4 samples, 4 fragments: 2 bits an element, 4 samples. Row 14 with
    // 8-bit tiles of 64 bytes takes macro mode 0 (bank height 4, aspect
    // 2): a 32 x 128 block, 4 x 64 x 2 pipes x 8 banks = 4 KiB base.
    TileInfo info{};
    TiledFmaskInput in{sizeof(TiledFmaskInput), int32_t(TileMode::MacroThin), 256, 256, 1, 4, 4, 0, nullptr, -1, -1};
    TiledFmaskOutput out{};
    out.size = sizeof out;
    out.tileInfo = &info;
    ASSERT_EQ(lib->QueryFmaskLayout(&in, &out), Result::Ok);
    EXPECT_EQ(out.bitsPerElement, 2u);
    EXPECT_EQ(out.samples, 4u);
    EXPECT_EQ(out.pitch, 256u);
    EXPECT_EQ(out.height, 256u);
    EXPECT_EQ(out.bytes, 65536u); // 256 x 256 x 4 samples x 2 bits
    EXPECT_EQ(out.baseAlign, 4096u);
    EXPECT_EQ(out.pitchAlign, 32u);
    EXPECT_EQ(out.heightAlign, 128u);
    EXPECT_EQ(out.tileIndex, 14);
    EXPECT_EQ(out.macroModeIndex, 0);
    EXPECT_EQ(out.tileInfo, &info);
    // One sample has no fragment mask; thick modes have none either.
    in.samples = in.fragments = 1;
    EXPECT_EQ(lib->QueryFmaskLayout(&in, &out), Result::InvalidInput);
    EXPECT_EQ(out.bytes, 0u);
    in.samples = in.fragments = 4;
    in.tileMode = int32_t(TileMode::MacroThick);
    EXPECT_EQ(lib->QueryFmaskLayout(&in, &out), Result::InvalidInput);
}

} // namespace
