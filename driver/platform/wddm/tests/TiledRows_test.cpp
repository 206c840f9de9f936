// Element offsets of subresources laid out by the surface address library
// of a device over the simulated kernel driver, and tiled bytes read into
// rows through them: what the presents of tiled images rely on.
#include "DeviceFixture.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"
#include "core/TiledRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using namespace wddmtest;

constexpr uint32_t kWidth = 48;
constexpr uint32_t kHeight = 20;

class TiledRowsTest : public RealDeviceTest {
protected:
    // A finalised device of the family; false when a step fails.
    bool OpenChip(uint32_t family, uint32_t revision) {
        if (Open({AdapterJson(GpuJson(family, revision), true)}) != ::Platform::Success) {
            return false;
        }
        device = Dev(0);
        ::Platform::DeviceFinalizeInfo finalize{};
        return device != nullptr && device->CommitSettingsAndInit() == ::Platform::Success &&
               device->Finalize(finalize) == ::Platform::Success;
    }
    const ::Platform::SurfaceLayoutManager& Layout() const { return *device->GetSurfaceLayoutManager(); }

    Wddm::Device* device = nullptr;
};

// Every element of a tiled subresource has its own four-byte place inside
// the subresource, not that of rows; a linear one's places are its rows.
// The last column and row are asked for, the next are refused.
TEST_F(TiledRowsTest, ElementsHaveTheirOwnPlacesInsideTheSubresource) {
    ASSERT_TRUE(OpenChip(141, 1));
    PlacedImage tiled(device, 1, kWidth, kHeight, 1);
    ASSERT_EQ(tiled.image->Init(), ::Platform::Success);
    const ::Platform::SubresourceRecord& record = tiled.image->Subresources()[0];
    std::set<uint64_t> places;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint64_t offset = UINT64_MAX;
            ASSERT_EQ(Layout().ElementOffset(*tiled.image, 0, x, y, &offset), ::Platform::Success) << x << "," << y;
            ASSERT_EQ(offset % 4, 0u);
            ASSERT_LE(offset + 4, record.size);
            places.insert(offset);
        }
    }
    EXPECT_EQ(places.size(), size_t(kWidth) * kHeight) << "no two elements share a place";
    uint64_t below = 0;
    ASSERT_EQ(Layout().ElementOffset(*tiled.image, 0, 0, 1, &below), ::Platform::Success);
    EXPECT_NE(below, record.rowPitch) << "a tiled image is not laid out in rows";

    uint64_t offset = 0;
    EXPECT_EQ(Layout().ElementOffset(*tiled.image, 0, kWidth, 0, &offset), ::Platform::ErrorInvalidValue);
    EXPECT_EQ(Layout().ElementOffset(*tiled.image, 0, 0, kHeight, &offset), ::Platform::ErrorInvalidValue);
    EXPECT_EQ(Layout().ElementOffset(*tiled.image, 1, 0, 0, &offset), ::Platform::ErrorInvalidValue)
        << "one subresource";

    PlacedImage linear(device, 0, kWidth, kHeight, 1);
    ASSERT_EQ(linear.image->Init(), ::Platform::Success);
    const ::Platform::SubresourceRecord& rows = linear.image->Subresources()[0];
    for (const auto& [x, y] : {std::pair{0u, 0u}, {kWidth - 1, 0u}, {0u, kHeight - 1}, {kWidth - 1, kHeight - 1}}) {
        ASSERT_EQ(Layout().ElementOffset(*linear.image, 0, x, y, &offset), ::Platform::Success);
        EXPECT_EQ(offset, y * rows.rowPitch + x * 4) << x << "," << y;
    }
}

// The rows read back what was stored at each element's place, with red and
// blue swapped when asked. The copied bytes may end right after the last
// element's place, not a byte before it; a row may be exactly as long as
// the subresource's width of elements, not a byte shorter.
TEST_F(TiledRowsTest, TiledBytesAreReadIntoRowsWithinTheirEdges) {
    ASSERT_TRUE(OpenChip(141, 1));
    PlacedImage tiled(device, 1, kWidth, kHeight, 1);
    ASSERT_EQ(tiled.image->Init(), ::Platform::Success);
    const ::Platform::SubresourceRecord& record = tiled.image->Subresources()[0];
    std::vector<uint8_t> bytes(record.size, 0xEE);
    uint64_t last = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint64_t offset = 0;
            ASSERT_EQ(Layout().ElementOffset(*tiled.image, 0, x, y, &offset), ::Platform::Success);
            const uint8_t pixel[4] = {uint8_t(x), uint8_t(y), 0x80, 0xFF};
            std::copy(pixel, pixel + 4, bytes.begin() + offset);
            last = std::max(last, offset);
        }
    }
    const uint32_t pitch = kWidth * 4;
    std::vector<uint8_t> rows(pitch * kHeight);
    struct Case {
        const char* name;
        uint64_t tiledBytes;
        uint64_t rowPitch;
        bool swap;
        ::Platform::Result expected;
    };
    const Case cases[] = {
        {"all the bytes", record.size, pitch, false, ::Platform::Success},
        {"red and blue swapped", record.size, pitch, true, ::Platform::Success},
        {"ending at the last element", last + 4, pitch, false, ::Platform::Success},
        {"a byte short of the last element", last + 3, pitch, false, ::Platform::ErrorInvalidValue},
        {"a row a byte short", record.size, pitch - 1, false, ::Platform::ErrorInvalidValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(rows.begin(), rows.end(), 0);
        const ::Platform::TiledRowsCopy copy{bytes.data(), c.tiledBytes, rows.data(), c.rowPitch, c.swap};
        ASSERT_EQ(::Platform::ReadTiledRows(Layout(), *tiled.image, 0, copy), c.expected);
        if (c.expected != ::Platform::Success) {
            continue;
        }
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint8_t* p = rows.data() + y * pitch + x * 4;
                ASSERT_EQ(p[c.swap ? 2 : 0], uint8_t(x)) << x << "," << y;
                ASSERT_EQ(p[1], uint8_t(y));
                ASSERT_EQ(p[c.swap ? 0 : 2], 0x80);
                ASSERT_EQ(p[3], 0xFF);
            }
        }
    }
}

// The older generations' tile-mode layouts do not address tiled elements
// yet: they refuse rather than guess, and still answer linear rows.
TEST_F(TiledRowsTest, TileModeLayoutsRefuseToAddressTiledElements) {
    ASSERT_TRUE(OpenChip(130, 1));
    PlacedImage tiled(device, 1, kWidth, kHeight, 1);
    ASSERT_EQ(tiled.image->Init(), ::Platform::Success);
    uint64_t offset = 0;
    EXPECT_EQ(Layout().ElementOffset(*tiled.image, 0, 0, 0, &offset), ::Platform::ErrorUnavailable);
    EXPECT_EQ(Layout().ElementOffset(*tiled.image, 0, kWidth, 0, &offset), ::Platform::ErrorInvalidValue);
    PlacedImage linear(device, 0, kWidth, kHeight, 1);
    ASSERT_EQ(linear.image->Init(), ::Platform::Success);
    ASSERT_EQ(Layout().ElementOffset(*linear.image, 0, 1, 1, &offset), ::Platform::Success);
    EXPECT_EQ(offset, linear.image->Subresources()[0].rowPitch + 4);
}

} // namespace
