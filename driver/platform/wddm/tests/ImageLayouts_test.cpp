// Images of devices made over the simulated kernel driver get their layouts
// from the surface address library created with the device, figures worked
// out by hand for each generation:
// - newest: the 64 KiB block of 128 x 128 four-byte elements and the 256-byte
//   row alignment of linear images;
// - older (two pipes unless named, 256-byte interleave, eight banks): linear images in
//   the padded linear row 8, whose pitch steps by 16 elements until the
//   slice is whole 64-element units; tiled colour in the macro-thin display
//   row 10, whose 256-byte tiles take macro mode 2 (eight banks, bank
//   height 1, aspect 2): blocks of 32 x 32 elements, 4 KiB aligned.
#include "DeviceFixture.h"
#include "core/Formats.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using namespace wddmtest;

// What one generation's library makes of the two images below.
struct Expected {
    uint64_t linearSize;
    uint32_t linearTileValue;
    uint64_t offsets[3];
    uint64_t sizes[3];
    uint32_t pitches[3];
    uint64_t alignment;
    uint64_t imageSize;
    uint32_t tiledTileValue;
};

// Newest: level 0 is 2 x 2 blocks, level 1 one block, level 2 (64 x 64) one
// block padded to 128 x 128; linear: 30 rows of 512 bytes.
constexpr Expected kNewest = {
    512 * 30, 0, {0, 262144, 327680}, {262144, 65536, 65536}, {256, 128, 128}, 65536, 393216, 25,
};
// Older: 100 elements -> 112 on 16 -> 128, as 112 x 30 misses whole units;
// the levels are whole blocks, one after another.
constexpr Expected kOlder = {
    128 * 30 * 4, 8, {0, 262144, 327680}, {262144, 65536, 16384}, {256, 128, 64}, 4096, 344064, 10,
};

// Family 110 with eight pipes: the 32-bit display row 12 holds bank height 1
// and aspect 1, so blocks are 8 pipes x 8 = 64 elements wide and 8 banks x 8
// high, 16 KiB aligned.
constexpr Expected kOlderEightPipes = {
    128 * 30 * 4, 8, {0, 262144, 327680}, {262144, 65536, 16384}, {256, 128, 64}, 16384, 344064, 12,
};

// Four pipes (family 120): the 256-byte tiles of row 10 keep aspect 2, so
// blocks are 2 x 4 pipes x 8 = 64 elements wide and 32 high, 8 KiB aligned;
// 64 x 64 still fills a block.
constexpr Expected kOlderFourPipes = {
    128 * 30 * 4, 8, {0, 262144, 327680}, {262144, 65536, 16384}, {256, 128, 64}, 8192, 344064, 10,
};

struct Chip {
    uint32_t family, revision;
    bool newest;
    const Expected* expected;
};

void PrintTo(const Chip& c, std::ostream* os) { *os << "family" << c.family << "rev" << c.revision; }

class ImageLayouts : public RealDeviceTest, public ::testing::WithParamInterface<Chip> {};

TEST_P(ImageLayouts, DeviceCreationGivesImagesTheLibrarysLayouts) {
    const Chip& chip = GetParam();
    const Expected& e = *chip.expected;
    ASSERT_EQ(Open({AdapterJson(GpuJson(chip.family, chip.revision), true)}), ::Platform::Success);
    Wddm::Device* device = Dev(0);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
    ::Platform::DeviceFinalizeInfo finalize{};
    ASSERT_EQ(device->Finalize(finalize), ::Platform::Success);
    std::vector<::Platform::FormatSupport> features(::Platform::FormatCount);
    features[32] = {::Platform::FormatFeatureShaderRead, ::Platform::FormatFeatureShaderRead};
    device->SetFormatSupportTable(features.data());
    ASSERT_TRUE(device->GetSurfaceLayoutManager()->HasLibrary());
    {
        PlacedImage linear(device, 0, 100, 30, 1);
        ASSERT_EQ(linear.image->Init(), ::Platform::Success);
        const ::Platform::SubresourceRecord& row = linear.image->Subresources()[0];
        EXPECT_EQ(row.rowPitch, 512u) << "400 bytes of row on 256-byte alignment";
        EXPECT_EQ(row.pitchElements, 128u);
        EXPECT_EQ(row.size, e.linearSize);
        ::Platform::SubresourceLayout layout{};
        ASSERT_EQ(linear.image->GetSubresourceLayout(::Platform::SubresId{0, 0, 0}, &layout), ::Platform::Success);
        if (!chip.newest) {
            EXPECT_EQ(layout.tileValue, e.linearTileValue);
        }
    }
    {
        PlacedImage tiled(device, 1, 256, 256, 3);
        ASSERT_EQ(tiled.image->Init(), ::Platform::Success);
        const ::Platform::SubresourceRecord* levels = tiled.image->Subresources();
        for (uint32_t mip = 0; mip < 3; ++mip) {
            SCOPED_TRACE(mip);
            EXPECT_EQ(levels[mip].offset, e.offsets[mip]);
            EXPECT_EQ(levels[mip].size, e.sizes[mip]);
            EXPECT_EQ(levels[mip].pitchElements, e.pitches[mip]);
            EXPECT_EQ(levels[mip].heightElements, e.pitches[mip]);
            EXPECT_EQ(levels[mip].alignment, e.alignment);
        }
        EXPECT_EQ(tiled.image->Size(), e.imageSize);
        ::Platform::SubresourceLayout layout{};
        ASSERT_EQ(tiled.image->GetSubresourceLayout(::Platform::SubresId{0, 2, 0}, &layout), ::Platform::Success);
        EXPECT_EQ(layout.tileValue, e.tiledTileValue);
    }
    EXPECT_EQ(device->Cleanup(), ::Platform::Success);
}

// A finalised device of the chip whose format table lets shaders read
// format 32; null when a step of its making fails.
class OlderChipImages : public RealDeviceTest {
protected:
    Wddm::Device* FinalisedDevice(uint32_t family, uint32_t revision) {
        if (Open({AdapterJson(GpuJson(family, revision), true)}) != ::Platform::Success) {
            return nullptr;
        }
        Wddm::Device* device = Dev(0);
        ::Platform::DeviceFinalizeInfo finalize{};
        if (device == nullptr || device->CommitSettingsAndInit() != ::Platform::Success ||
            device->Finalize(finalize) != ::Platform::Success) {
            return nullptr;
        }
        features_.assign(::Platform::FormatCount, {});
        features_[32] = {::Platform::FormatFeatureShaderRead, ::Platform::FormatFeatureShaderRead};
        device->SetFormatSupportTable(features_.data());
        return device;
    }

private:
    std::vector<::Platform::FormatSupport> features_;
};

// Family 130 (two pipes, blocks of 32 x 32 four-byte elements, 4 KiB):
// arrays, levels too small for a block, volumes and explicit pitches.
TEST_F(OlderChipImages, OlderChipsLayOutArraysLevelsAndVolumes) {
    Wddm::Device* device = FinalisedDevice(130, 1);
    ASSERT_NE(device, nullptr);
    const ::Platform::SwizzledFormat rgba = {
        32, {::Platform::SwizzleX, ::Platform::SwizzleY, ::Platform::SwizzleZ, ::Platform::SwizzleW}};
    {
        // Four slices of 64 x 64: each slice a record of 16 KiB, one slice
        // size after the other.
        ::Platform::ImageCreateInfo ci = PlacedImage::TwoDimensional(1, 64, 64, 1, rgba);
        ci.arraySize = 4;
        PlacedImage array(device, ci);
        ASSERT_EQ(array.image->Init(), ::Platform::Success);
        for (uint32_t slice = 0; slice < 4; ++slice) {
            SCOPED_TRACE(slice);
            const ::Platform::SubresourceRecord& r = array.image->Subresources()[slice];
            EXPECT_EQ(r.offset, 16384u * slice);
            EXPECT_EQ(r.size, 16384u);
            EXPECT_EQ(r.pitchElements, 64u);
            EXPECT_EQ(r.alignment, 4096u);
        }
        EXPECT_EQ(array.image->Size(), 65536u);
    }
    {
        // 64 x 64 and 32 x 32 fill whole blocks; 16 x 16 is smaller than a
        // block, so level 2 goes to the one-dimensional display row 9: 16 x
        // 16 x 4 = 1 KiB on the 256-byte interleave, right after level 1.
        PlacedImage chain(device, 1, 64, 64, 3);
        ASSERT_EQ(chain.image->Init(), ::Platform::Success);
        const ::Platform::SubresourceRecord* levels = chain.image->Subresources();
        const uint64_t offsets[3] = {0, 16384, 20480};
        const uint64_t sizes[3] = {16384, 4096, 1024};
        const uint64_t alignments[3] = {4096, 4096, 256};
        const uint32_t rows[3] = {10, 10, 9};
        for (uint32_t mip = 0; mip < 3; ++mip) {
            SCOPED_TRACE(mip);
            EXPECT_EQ(levels[mip].offset, offsets[mip]);
            EXPECT_EQ(levels[mip].size, sizes[mip]);
            EXPECT_EQ(levels[mip].alignment, alignments[mip]);
            ::Platform::SubresourceLayout layout{};
            ASSERT_EQ(chain.image->GetSubresourceLayout(::Platform::SubresId{0, mip, 0}, &layout), ::Platform::Success);
            EXPECT_EQ(layout.tileValue, rows[mip]);
        }
        EXPECT_EQ(chain.image->Size(), 21504u);
        EXPECT_EQ(chain.image->GetMemoryLayout().firstTileValue, 10u);
        EXPECT_EQ(chain.image->GetMemoryLayout().tileChangeMip, 2u);
    }
    {
        // A volume of four slices stays one record per level, holding them
        // all.
        ::Platform::ImageCreateInfo ci = PlacedImage::TwoDimensional(1, 64, 64, 1, rgba);
        ci.imageType = ::Platform::ImageType3d;
        ci.depth = 4;
        PlacedImage volume(device, ci);
        ASSERT_EQ(volume.image->Init(), ::Platform::Success);
        const ::Platform::SubresourceRecord& r = volume.image->Subresources()[0];
        EXPECT_EQ(r.depth, 4u);
        EXPECT_EQ(r.size, uint64_t{r.pitchElements} * r.heightElements * 4 * 4);
        EXPECT_EQ(volume.image->Size(), r.size);
    }
    {
        // Linear rows are 512 bytes (128 elements); an explicit pitch must be
        // exactly that.
        ::Platform::ImageCreateInfo ci = PlacedImage::TwoDimensional(0, 100, 30, 1, rgba);
        ci.rowPitch = 400;
        ci.depthPitch = 400 * 30;
        PlacedImage narrow(device, ci);
        EXPECT_EQ(narrow.image->Init(), ::Platform::ErrorMismatchedRowPitch);
        ci.rowPitch = 512;
        ci.depthPitch = 512 * 30;
        PlacedImage exact(device, ci);
        EXPECT_EQ(exact.image->Init(), ::Platform::Success);
    }
    EXPECT_EQ(device->Cleanup(), ::Platform::Success);
}

const Chip kChips[] = {
    {141, 1, true, &kNewest},   {141, 20, true, &kNewest},          {142, 1, true, &kNewest},
    {130, 1, false, &kOlder},   {135, 97, false, &kOlder},          {110, 5, false, &kOlderEightPipes},
    {125, 129, false, &kOlder}, {120, 20, false, &kOlderFourPipes},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, ImageLayouts, ::testing::ValuesIn(kChips));

} // namespace

// Family 130 rows (two pipes): 10 macro-thin display, 14 macro thin, 9 and
// 13 one-dimensional display and thin, 27-30 rotated. A 64 x 64 image of
// four-byte elements fills two 32 x 32 blocks of a macro row (16 KiB, 4 KiB
// aligned); a one-dimensional row packs it in 8 x 8 tiles on the 256-byte
// interleave.
TEST_F(OlderChipImages, OlderChipsHonourTileTypeChoicesAndRequestedRows) {
    Wddm::Device* device = FinalisedDevice(130, 1);
    ASSERT_NE(device, nullptr);
    const ::Platform::SwizzledFormat rgba = {
        32, {::Platform::SwizzleX, ::Platform::SwizzleY, ::Platform::SwizzleZ, ::Platform::SwizzleW}};
    struct Case {
        const char* what;
        uint32_t tiling;
        uint32_t choice;
        uint32_t requestedRow;
        uint32_t settingChoice;
        uint32_t row;
        uint64_t alignment;
    };
    const Case cases[] = {
        {"no wish: the display row", 1, 0, 0, 0, 10, 4096},
        {"thin asked for", 1, 2, 0, 0, 14, 4096},
        {"rotated asked for: the macro rotated row", 1, 3, 0, 0, 28, 4096},
        {"depth on colour: refused, asked again without", 1, 4, 0, 0, 10, 4096},
        {"thin from the setting", 1, 0, 0, 4, 14, 4096},
        {"the image's wish over the setting's", 1, 1, 0, 4, 10, 4096},
        {"a setting only depth suits: asked again", 1, 0, 0, 1, 10, 4096},
        {"linear with every setting bit: asked again, row 8", 0, 0, 0, 0xF, 8, 256},
        {"linear asking for a row stays linear", 0, 0, 14, 0, 8, 256},
        {"standard swizzle: row 9", 2, 0, 0, 0, 9, 256},
        {"standard swizzle wins over a requested row", 2, 0, 14, 0, 9, 256},
        {"a requested thin row", 1, 0, 14, 0, 14, 4096},
        {"a requested one-dimensional row", 1, 0, 13, 0, 10, 4096},
        {"a requested row of the depth type", 1, 0, 4, 0, 10, 4096},
        {"a requested row that never suits", 1, 0, 32, 0, 10, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->GetCoreSettings().surfaceLayoutSwitches = c.settingChoice;
        ::Platform::ImageCreateInfo ci = PlacedImage::TwoDimensional(c.tiling, 64, 64, 1, rgba);
        ci.tileTypeChoice = c.choice;
        ci.requestedTileIndex = c.requestedRow;
        PlacedImage image(device, ci);
        ASSERT_EQ(image.image->Init(), ::Platform::Success);
        ::Platform::SubresourceLayout layout{};
        ASSERT_EQ(image.image->GetSubresourceLayout(::Platform::SubresId{0, 0, 0}, &layout), ::Platform::Success);
        const ::Platform::SubresourceRecord& r = image.image->Subresources()[0];
        EXPECT_EQ(layout.tileValue, c.row);
        EXPECT_EQ(r.size, 16384u);
        EXPECT_EQ(r.pitchElements, 64u);
        EXPECT_EQ(r.alignment, c.alignment);
    }
    device->GetCoreSettings().surfaceLayoutSwitches = 0;
    EXPECT_EQ(device->Cleanup(), ::Platform::Success);
}

// The older chips' tiled subresources address their elements through the
// library: for every level and slice of arrays in each tile type, on chips
// of two, four and eight pipes, the element offsets are whole elements
// inside the subresource, and no two elements share one, so the
// subresource's bytes are exactly its elements. Rows of different tile
// types order the elements differently (family 110 has no rotated rows, so
// its rotated wish takes the display row); elements outside the subresource
// are -9.
TEST_F(OlderChipImages, OlderChipsTiledElementsEachHaveTheirOwnPlaceInTheSubresource) {
    const ::Platform::SwizzledFormat rgba = {
        32, {::Platform::SwizzleX, ::Platform::SwizzleY, ::Platform::SwizzleZ, ::Platform::SwizzleW}};
    for (const auto& [family, revision] : {std::pair{130u, 1u}, std::pair{120u, 20u}, std::pair{110u, 5u}}) {
        SCOPED_TRACE(family);
        Wddm::Device* device = FinalisedDevice(family, revision);
        ASSERT_NE(device, nullptr);
        const ::Platform::SurfaceLayoutManager* manager = device->GetSurfaceLayoutManager();
        std::vector<std::vector<uint64_t>> orders;
        std::vector<uint32_t> rows;
        for (uint32_t choice : {1u, 2u, 3u}) { // display, thin, rotated
            SCOPED_TRACE(choice);
            ::Platform::ImageCreateInfo ci = PlacedImage::TwoDimensional(1, 64, 64, 3, rgba);
            ci.arraySize = 2;
            ci.tileTypeChoice = choice;
            PlacedImage image(device, ci);
            ASSERT_EQ(image.image->Init(), ::Platform::Success);
            ::Platform::SubresourceLayout layout{};
            ASSERT_EQ(image.image->GetSubresourceLayout(::Platform::SubresId{0, 0, 0}, &layout), ::Platform::Success);
            rows.push_back(layout.tileValue);
            for (uint32_t index = 0; index < image.image->SubresourceCount(); ++index) {
                SCOPED_TRACE(index);
                const ::Platform::SubresourceRecord& r = image.image->Subresources()[index];
                std::vector<bool> taken(r.size / 4, false);
                std::vector<uint64_t> order;
                for (uint32_t y = 0; y < r.height; ++y) {
                    for (uint32_t x = 0; x < r.width; ++x) {
                        uint64_t offset = ~uint64_t{0};
                        ASSERT_EQ(manager->ElementOffset(*image.image, index, x, y, &offset), ::Platform::Success)
                            << x << "," << y;
                        ASSERT_EQ(offset % 4, 0u) << x << "," << y;
                        ASSERT_LT(offset / 4, taken.size()) << x << "," << y;
                        ASSERT_FALSE(taken[offset / 4]) << x << "," << y << " shares " << offset;
                        taken[offset / 4] = true;
                        order.push_back(offset);
                    }
                }
                if (index == 0) {
                    orders.push_back(order);
                }
            }
            uint64_t offset = 0;
            EXPECT_EQ(manager->ElementOffset(*image.image, 0, 63, 63, &offset), ::Platform::Success);
            EXPECT_EQ(manager->ElementOffset(*image.image, 0, 64, 0, &offset), ::Platform::ErrorInvalidValue);
            EXPECT_EQ(manager->ElementOffset(*image.image, 0, 0, 64, &offset), ::Platform::ErrorInvalidValue);
        }
        ASSERT_EQ(orders.size(), 3u);
        EXPECT_NE(orders[0], orders[1]) << "display and thin rows " << rows[0] << ", " << rows[1];
        EXPECT_EQ(orders[0] == orders[2], rows[0] == rows[2])
            << "display and rotated rows " << rows[0] << ", " << rows[2];
        EXPECT_EQ(rows[0] == rows[2], family == 110);
        EXPECT_EQ(device->Cleanup(), ::Platform::Success);
    }
}

static void* PlainAlloc(void*, size_t size) { return std::malloc(size); }
static void PlainFree(void*, void* memory) { std::free(memory); }

// The older chips' library, made from the words a family-130 device reads
// from the kernel driver, asked directly: the surface kinds it knows, the
// tile types each surface may take, and wishes it refuses.
TEST_F(RealDeviceTest, OlderChipsLibraryAnswersSurfaceKindsAndTileTypes) {
    ASSERT_EQ(Open({AdapterJson(GpuJson(130, 1), true)}), ::Platform::Success);
    Wddm::Device* device = Dev(0);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
    const ::Platform::ChipProperties& chip = device->GetChipProperties();
    const ::Platform::OlderChipProperties& older = chip.older;
    const uint32_t registers[SurfaceAddr::TileRegisterCount] = {
        older.addrConfig, older.backendDisableMask, older.memoryConfig & 3u, (older.memoryConfig >> 2) & 1u};
    SurfaceAddr::CreateInput create{};
    create.family = chip.familyId;
    create.revision = chip.revisionId;
    create.alloc = &PlainAlloc;
    create.free = &PlainFree;
    create.registers = registers;
    create.registerCount = SurfaceAddr::TileRegisterCount;
    create.gfxIpLevel = chip.gfxIpLevel;
    create.tileModeWords = older.tileModeRegisters;
    create.tileModeCount = 32;
    create.macroModeWords = older.macroTileModeRegisters;
    create.macroModeCount = 16;
    SurfaceAddr::Library* library = nullptr;
    ASSERT_NE(SurfaceAddr::RegisteredLibrary(), nullptr);
    ASSERT_EQ(SurfaceAddr::RegisteredLibrary()(create, &library), 0);
    ASSERT_NE(library, nullptr);
    namespace Bit = SurfaceAddr::TileTypeBit;
    struct Case {
        const char* what;
        uint32_t kind;
        uint32_t flags;
        uint32_t choice;
        int status; // 0 laid out
        uint32_t tileTypes;
        int32_t row;
    };
    const Case cases[] = {
        {"tiled colour", 25, 0, 0, 0, Bit::Display | Bit::Thin | Bit::Rotated, 10},
        {"tiled colour, texture-readable compression", 27, 0, 0, 0, Bit::Display | Bit::Thin | Bit::Rotated, 10},
        {"untiled", 15, 0, 0, 0, 0, 8},
        {"untiled with a wish", 15, 0, Bit::Thin, 1, 0, 0},
        {"an unknown kind", 24, 0, 0, 1, 0, 0},
        {"the untiled kind with the compression bit cleared", 13, 0, 0, 1, 0, 0},
        {"depth", 25, SurfaceAddr::TileSurfaceFlag::Depth, 0, 0, Bit::Depth, -2},
        {"depth asked for on depth", 25, SurfaceAddr::TileSurfaceFlag::Depth, Bit::Depth, 0, Bit::Depth, -2},
        {"display asked for on depth", 25, SurfaceAddr::TileSurfaceFlag::Depth, Bit::Display, 1, 0, 0},
        {"thin and depth asked for on colour: thin", 25, 0, Bit::Thin | Bit::Depth, 0, 0xE, 14},
        {"a wish past the four types", 25, 0, Bit::Thin | 1u << 4, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceAddr::TileSurfaceInput in{};
        in.size = sizeof in;
        in.bitsPerElement = 32;
        in.format = 32;
        in.width = 64;
        in.height = 64;
        in.slices = 1;
        in.mipCount = 1;
        in.samples = 1;
        in.flags = c.flags;
        in.tileMode = -1;
        in.tileIndex = -1;
        in.kind = c.kind;
        in.tileTypeChoice = c.choice;
        SurfaceAddr::SurfaceOutput out{};
        ASSERT_EQ(library->ComputeSurfaceInfo(&in, &out), c.status);
        if (c.status == 0) {
            EXPECT_EQ(out.tileTypeFlags, c.tileTypes);
            if (c.row != -2) {
                EXPECT_EQ(out.tileIndex, c.row);
            }
        }
    }
    library->Destroy();
    EXPECT_EQ(device->Cleanup(), ::Platform::Success);
}
