// Images of devices made over the simulated kernel driver get their layouts
// from the surface address library created with the device: for each newest
// family, figures worked out by hand from the 64 KiB block of 128 x 128
// four-byte elements and the 256-byte row alignment of linear images.
#include "DeviceFixture.h"
#include "core/Formats.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace wddmtest;

struct Chip {
    uint32_t family, revision;
    bool newest;
};

void PrintTo(const Chip& c, std::ostream* os) { *os << "family" << c.family << "rev" << c.revision; }

class ImageLayouts : public RealDeviceTest, public ::testing::WithParamInterface<Chip> {};

TEST_P(ImageLayouts, DeviceCreationGivesImagesTheLibrarysLayouts) {
    const Chip& chip = GetParam();
    ASSERT_EQ(Open({AdapterJson(GpuJson(chip.family, chip.revision), true)}), ::Platform::Success);
    Wddm::Device* device = Dev(0);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
    ::Platform::DeviceFinalizeInfo finalize{};
    ASSERT_EQ(device->Finalize(finalize), ::Platform::Success);
    std::vector<::Platform::FormatSupport> features(::Platform::FormatCount);
    features[32] = {::Platform::FormatFeatureShaderRead, ::Platform::FormatFeatureShaderRead};
    device->SetFormatSupportTable(features.data());
    ASSERT_EQ(device->GetSurfaceLayoutManager()->HasLibrary(), chip.newest);
    {
        PlacedImage linear(device, 0, 100, 30, 1);
        if (!chip.newest) {
            // The older generations have no library yet: no layout on a guess.
            EXPECT_EQ(linear.image->Init(), ::Platform::ErrorUnknown);
        } else {
            ASSERT_EQ(linear.image->Init(), ::Platform::Success);
            const ::Platform::SubresourceRecord& row = linear.image->Subresources()[0];
            EXPECT_EQ(row.rowPitch, 512u) << "400 bytes of row on 256-byte alignment";
            EXPECT_EQ(row.pitchElements, 128u);
            EXPECT_GE(row.size, 512u * 30);
        }
    }
    if (!chip.newest) {
        EXPECT_EQ(device->Cleanup(), ::Platform::Success);
        return;
    }
    {
        // 256 x 256 at four bytes in 64 KiB blocks: level 0 is 2 x 2 blocks,
        // level 1 one block, level 2 (64 x 64) one block padded to 128 x 128.
        PlacedImage tiled(device, 1, 256, 256, 3);
        ASSERT_EQ(tiled.image->Init(), ::Platform::Success);
        const ::Platform::SubresourceRecord* levels = tiled.image->Subresources();
        const uint64_t offsets[3] = {0, 262144, 327680};
        const uint64_t sizes[3] = {262144, 65536, 65536};
        const uint32_t pitches[3] = {256, 128, 128};
        for (uint32_t mip = 0; mip < 3; ++mip) {
            SCOPED_TRACE(mip);
            EXPECT_EQ(levels[mip].offset, offsets[mip]);
            EXPECT_EQ(levels[mip].size, sizes[mip]);
            EXPECT_EQ(levels[mip].pitchElements, pitches[mip]);
            EXPECT_EQ(levels[mip].heightElements, pitches[mip]);
            EXPECT_EQ(levels[mip].alignment, 65536u);
        }
        EXPECT_EQ(tiled.image->Size(), 393216u);
        ::Platform::SubresourceLayout layout{};
        ASSERT_EQ(tiled.image->GetSubresourceLayout(::Platform::SubresId{0, 2, 0}, &layout), ::Platform::Success);
        EXPECT_EQ(layout.tileValue, 25u) << "64 KiB blocks, standard order, pipe-bank XOR";
    }
    EXPECT_EQ(device->Cleanup(), ::Platform::Success);
}

const Chip kChips[] = {
    {141, 1, true}, {141, 20, true}, {142, 1, true}, {130, 1, false}, {135, 97, false},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, ImageLayouts, ::testing::ValuesIn(kChips));

} // namespace
