// Element offsets of subresources laid out by the surface address library
// of a device over the simulated kernel driver, and tiled bytes read into
// rows through them: what the presents of tiled images rely on.
#include "DeviceFixture.h"
#include "core/ElementTables.h"
#include "core/Formats.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"
#include "core/TiledRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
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

// The first uncompressed format of the element size that a tiled image of
// the device takes; 0 with none.
uint32_t FormatOfSize(::Platform::Device* device, uint32_t bits) {
    for (uint32_t format = 1; format < ::Platform::FormatCount; ++format) {
        const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format);
        if (info == nullptr || info->bitsPerElement != bits || info->properties != 0) {
            continue;
        }
        PlacedImage probe(device, 1, 8, 8, 1, {format, {::Platform::SwizzleX, 0, 0, 0}});
        if (probe.image->Init() == ::Platform::Success) {
            return format;
        }
    }
    return 0;
}

// The equation of a tiled subresource, compiled into tables, gives the
// address library's own offset for every element: each element size of
// the newest generation's tiled mode, extents that end inside a block and
// span many, on both chip families, with every pipe-bank XOR value a
// surface may be given (a value too wide for the mode is refused by both).
// Bytes stored at the library's places come back in rows.
TEST_F(TiledRowsTest, EquationTablesGiveTheLibrarysOffsetOfEveryElement) {
    struct Extent {
        uint32_t width, height;
    };
    const Extent extents[] = {{1, 1}, {48, 20}, {300, 77}, {1031, 260}};
    for (uint32_t family : {141u, 142u}) {
        SCOPED_TRACE(family);
        ASSERT_TRUE(OpenChip(family, 1));
        uint32_t xorValuesTaken = 0;
        for (uint32_t bits : {8u, 16u, 32u, 64u, 128u}) {
            const uint32_t format = FormatOfSize(device, bits);
            ASSERT_NE(format, 0u) << bits;
            const uint32_t bytes = bits / 8;
            for (const Extent& e : extents) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << e.width << " x " << e.height);
                PlacedImage tiled(device, 1, e.width, e.height, 1, {format, {::Platform::SwizzleX, 0, 0, 0}});
                ASSERT_EQ(tiled.image->Init(), ::Platform::Success);
                // The values other images of the mode get, given to this one.
                auto* addr = static_cast<::Platform::SwizzleAddrRecord*>(const_cast<void*>(tiled.image->AddrRecords()));
                for (uint32_t value = 0; value < 64; ++value) {
                    SCOPED_TRACE(value);
                    addr->pipeBankXor = value;
                    SurfaceAddr::ElementEquation equation{};
                    uint64_t offset = 0;
                    const ::Platform::Result taken = Layout().ElementOffset(*tiled.image, 0, 0, 0, &offset);
                    ASSERT_EQ(Layout().GetElementEquation(*tiled.image, 0, &equation), taken);
                    if (taken != ::Platform::Success) {
                        ASSERT_GT(value, 0u);
                        break;
                    }
                    ++xorValuesTaken;
                    ::Platform::ElementTables tables;
                    ASSERT_TRUE(tables.Init(equation));
                    for (uint32_t y = 0; y < e.height; ++y) {
                        for (uint32_t x = 0; x < e.width; ++x) {
                            ASSERT_EQ(Layout().ElementOffset(*tiled.image, 0, x, y, &offset), ::Platform::Success);
                            ASSERT_EQ(tables.Offset(x, x * bytes, y), offset) << x << "," << y;
                        }
                    }
                }
                addr->pipeBankXor = 0;
                const ::Platform::SubresourceRecord& record = tiled.image->Subresources()[0];
                std::vector<uint8_t> stored(record.size, 0);
                for (uint32_t y = 0; y < e.height; ++y) {
                    for (uint32_t x = 0; x < e.width; ++x) {
                        uint64_t offset = 0;
                        ASSERT_EQ(Layout().ElementOffset(*tiled.image, 0, x, y, &offset), ::Platform::Success);
                        for (uint32_t b = 0; b < bytes; ++b) {
                            stored[offset + b] = uint8_t(x * 7 + y * 13 + b);
                        }
                    }
                }
                const uint64_t pitch = uint64_t(e.width) * bytes + 3;
                std::vector<uint8_t> rows(pitch * e.height, 0xEE);
                const ::Platform::TiledRowsCopy copy{stored.data(), record.size, rows.data(), pitch, false};
                ASSERT_EQ(::Platform::ReadTiledRows(Layout(), *tiled.image, 0, copy), ::Platform::Success);
                for (uint32_t y = 0; y < e.height; ++y) {
                    for (uint32_t x = 0; x < e.width; ++x) {
                        for (uint32_t b = 0; b < bytes; ++b) {
                            ASSERT_EQ(rows[y * pitch + x * bytes + b], uint8_t(x * 7 + y * 13 + b)) << x << "," << y;
                        }
                    }
                    for (uint32_t b = e.width * bytes; b < pitch; ++b) {
                        ASSERT_EQ(rows[y * pitch + b], 0xEE) << "a row's padding is left alone";
                    }
                }
            }
        }
        EXPECT_GE(xorValuesTaken, 2u * 5 * std::size(extents)) << "a non-zero XOR value for every surface";
        real->Destroy();
        ::operator delete(real.release());
    }
}

// A linear subresource has no equation (its rows are read whole); a
// subresource outside the image is refused as element offsets are.
TEST_F(TiledRowsTest, LinearAndMissingSubresourcesHaveNoEquation) {
    ASSERT_TRUE(OpenChip(141, 1));
    SurfaceAddr::ElementEquation equation{};
    PlacedImage tiled(device, 1, kWidth, kHeight, 1);
    ASSERT_EQ(tiled.image->Init(), ::Platform::Success);
    EXPECT_EQ(Layout().GetElementEquation(*tiled.image, 1, &equation), ::Platform::ErrorInvalidValue);
    PlacedImage linear(device, 0, kWidth, kHeight, 1);
    ASSERT_EQ(linear.image->Init(), ::Platform::Success);
    EXPECT_EQ(Layout().GetElementEquation(*linear.image, 0, &equation), ::Platform::ErrorUnavailable);
    const ::Platform::SubresourceRecord& record = linear.image->Subresources()[0];
    std::vector<uint8_t> stored(record.size);
    for (size_t i = 0; i < stored.size(); ++i) {
        stored[i] = uint8_t(i * 31);
    }
    std::vector<uint8_t> rows(size_t(kWidth) * 4 * kHeight);
    const ::Platform::TiledRowsCopy copy{stored.data(), record.size, rows.data(), kWidth * 4, true};
    ASSERT_EQ(::Platform::ReadTiledRows(Layout(), *linear.image, 0, copy), ::Platform::Success);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t* in = stored.data() + y * record.rowPitch + x * 4;
            const uint8_t* out = rows.data() + y * kWidth * 4 + x * 4;
            ASSERT_EQ(out[0], in[2]) << x << "," << y;
            ASSERT_EQ(out[1], in[1]);
            ASSERT_EQ(out[2], in[0]);
            ASSERT_EQ(out[3], in[3]);
        }
    }
    const uint64_t lastRowEnd = (kHeight - 1) * record.rowPitch + kWidth * 4;
    const ::Platform::TiledRowsCopy shortCopy{stored.data(), lastRowEnd - 1, rows.data(), kWidth * 4, false};
    EXPECT_EQ(::Platform::ReadTiledRows(Layout(), *linear.image, 0, shortCopy), ::Platform::ErrorInvalidValue);
    const ::Platform::TiledRowsCopy exactCopy{stored.data(), lastRowEnd, rows.data(), kWidth * 4, false};
    EXPECT_EQ(::Platform::ReadTiledRows(Layout(), *linear.image, 0, exactCopy), ::Platform::Success);
}

// The older chips' address equations, where a row has one, give the
// library's offset of every element: chips of two, four and eight pipes,
// 8- to 128-bit elements, display and thin rows, levels and array slices
// (the slice's bits folded into the equation). Rows without an equation
// leave the reads element by element.
TEST_F(TiledRowsTest, TileModeEquationsGiveTheLibrarysOffsetOfEveryElement) {
    uint32_t withEquation = 0;
    uint32_t without = 0;
    for (const auto& [family, revision] : {std::pair{130u, 1u}, std::pair{120u, 20u}, std::pair{110u, 5u}}) {
        SCOPED_TRACE(family);
        ASSERT_TRUE(OpenChip(family, revision));
        for (uint32_t bits : {8u, 16u, 32u, 64u, 128u}) {
            const uint32_t format = FormatOfSize(device, bits);
            ASSERT_NE(format, 0u) << bits;
            const uint32_t bytes = bits / 8;
            for (uint32_t choice : {1u, 2u}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, tile type " << choice);
                ::Platform::ImageCreateInfo ci =
                    PlacedImage::TwoDimensional(1, 150, 70, 2, {format, {::Platform::SwizzleX, 0, 0, 0}});
                ci.arraySize = 3;
                ci.tileTypeChoice = choice;
                PlacedImage tiled(device, ci);
                ASSERT_EQ(tiled.image->Init(), ::Platform::Success);
                for (uint32_t index = 0; index < tiled.image->SubresourceCount(); ++index) {
                    SCOPED_TRACE(index);
                    const ::Platform::SubresourceRecord& r = tiled.image->Subresources()[index];
                    SurfaceAddr::ElementEquation equation{};
                    if (Layout().GetElementEquation(*tiled.image, index, &equation) != ::Platform::Success) {
                        ++without;
                        continue;
                    }
                    ++withEquation;
                    ::Platform::ElementTables tables;
                    ASSERT_TRUE(tables.Init(equation));
                    for (uint32_t y = 0; y < r.height; ++y) {
                        for (uint32_t x = 0; x < r.width; ++x) {
                            uint64_t offset = 0;
                            ASSERT_EQ(Layout().ElementOffset(*tiled.image, index, x, y, &offset), ::Platform::Success);
                            ASSERT_EQ(tables.Offset(x, x * bytes, y), offset) << x << "," << y;
                        }
                    }
                }
            }
        }
        ASSERT_EQ(device->Cleanup(), ::Platform::Success);
    }
    EXPECT_GT(withEquation, 0u);
    RecordProperty("subresourcesWithoutEquation", int(without));
}

// The older generations' tile-mode layouts address tiled elements through
// the library, so a tiled image's bytes are read into rows: each element
// placed at its offset comes back at its place in the rows. Linear rows
// answer as before.
TEST_F(TiledRowsTest, TileModeLayoutsAddressTiledElementsThroughTheLibrary) {
    ASSERT_TRUE(OpenChip(130, 1));
    PlacedImage tiled(device, 1, kWidth, kHeight, 1);
    ASSERT_EQ(tiled.image->Init(), ::Platform::Success);
    const ::Platform::SubresourceRecord& record = tiled.image->Subresources()[0];
    uint64_t offset = 1;
    EXPECT_EQ(Layout().ElementOffset(*tiled.image, 0, 0, 0, &offset), ::Platform::Success);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(Layout().ElementOffset(*tiled.image, 0, kWidth, 0, &offset), ::Platform::ErrorInvalidValue);
    SurfaceAddr::ElementEquation equation{};
    EXPECT_EQ(Layout().GetElementEquation(*tiled.image, 0, &equation), ::Platform::Success) << "the row's equation";

    std::vector<uint8_t> stored(record.size, 0);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            ASSERT_EQ(Layout().ElementOffset(*tiled.image, 0, x, y, &offset), ::Platform::Success);
            const uint32_t value = y << 16 | x;
            std::memcpy(stored.data() + offset, &value, 4);
        }
    }
    std::vector<uint8_t> rows(uint64_t{kWidth} * 4 * kHeight, 0xEE);
    const ::Platform::TiledRowsCopy copy{stored.data(), stored.size(), rows.data(), kWidth * 4, false};
    ASSERT_EQ(::Platform::ReadTiledRows(Layout(), *tiled.image, 0, copy), ::Platform::Success);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint32_t value = 0;
            std::memcpy(&value, rows.data() + (uint64_t{y} * kWidth + x) * 4, 4);
            ASSERT_EQ(value, y << 16 | x) << x << "," << y;
        }
    }

    PlacedImage linear(device, 0, kWidth, kHeight, 1);
    ASSERT_EQ(linear.image->Init(), ::Platform::Success);
    ASSERT_EQ(Layout().ElementOffset(*linear.image, 0, 1, 1, &offset), ::Platform::Success);
    EXPECT_EQ(offset, linear.image->Subresources()[0].rowPitch + 4);
}

} // namespace
