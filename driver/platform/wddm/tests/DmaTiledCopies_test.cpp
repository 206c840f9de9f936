// Tiled copies on the newest chips' DMA queues over the simulated kernel
// driver: the copy engine places each element of a swizzled image where
// the platform's own surface layout says it lies, so rows written into a
// tiled image, read back out of it, and copied between two tiled images
// (in one packet where the box is whole units, through scratch where it is
// not) are found element by element at the layout manager's offsets.
#include "GpuWorkFixture.h"
#include "core/DmaCmdBuffer.h"
#include "core/Image.h"
#include "core/ImageCopyRegion.h"
#include "core/SurfaceLayoutManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace wddmtest;

constexpr uint32_t kWidth = 200, kHeight = 72;

class DmaTiledCopyTest : public GpuWorkTest {
protected:
    // A tiled 32-bit image bound to CPU-visible memory of its own whose
    // every byte is fill.
    struct Tiled {
        std::unique_ptr<PlacedImage> image;
        ::Platform::GpuMemory* memory = nullptr;
        uint8_t* cpu = nullptr;
    };
    void MakeTiled(Tiled* t, uint8_t fill, uint32_t tiling = 1, uint32_t mips = 1, uint32_t format = 32,
                   uint32_t depth = 1) {
        const ::Platform::SwizzledFormat swizzled{
            format, {::Platform::SwizzleX, ::Platform::SwizzleY, ::Platform::SwizzleZ, ::Platform::SwizzleW}};
        ::Platform::ImageCreateInfo info = PlacedImage::TwoDimensional(tiling, kWidth, kHeight, mips, swizzled);
        if (depth > 1) {
            info.imageType = ::Platform::ImageType3d;
            info.depth = depth;
        }
        t->image = std::make_unique<PlacedImage>(device, info);
        ASSERT_EQ(t->image->image->Init(), ::Platform::Success);
        ASSERT_EQ(t->image->image->IsSubresourceLinear(0), tiling == 0);
        ::Platform::GpuMemoryCreateInfo ci{};
        ci.size = (t->image->image->Size() + 0xFFFF) & ~uint64_t(0xFFFF);
        // Tiled blocks start on their alignment.
        ci.alignment = tiling != 0 ? t->image->image->Alignment() : 0;
        ci.heapCount = 1;
        ci.heaps[0] = 0;
        ::Platform::Result r = ::Platform::Success;
        places.push_back(std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64));
        ASSERT_EQ(device->CreateGpuMemory(ci, places.back(), &t->memory), ::Platform::Success);
        ASSERT_EQ(t->image->image->BindGpuMemory(t->memory, 0), ::Platform::Success);
        void* cpu = nullptr;
        ASSERT_EQ(t->memory->Map(&cpu), ::Platform::Success);
        t->cpu = static_cast<uint8_t*>(cpu);
        std::memset(t->cpu, fill, ci.size);
    }
    // The image and its memory gone (the memory's room goes with the
    // fixture's).
    static void Release(Tiled* t) {
        t->image.reset();
        if (t->memory != nullptr) {
            t->memory->Unmap();
            t->memory->Destroy();
            t->memory = nullptr;
        }
    }
    void TearDown() override {
        Release(&a);
        Release(&b);
        GpuWorkTest::TearDown();
    }
    // A box of the first colour subresource from (sx, sy) to (dx, dy).
    static ::Platform::ImageCopyRegion Box(uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy, uint32_t w, uint32_t h) {
        ::Platform::ImageCopyRegion r{};
        r.srcSubres = r.dstSubres = {::Platform::AspectColor, 0, 0};
        r.srcOffset = {int32_t(sx), int32_t(sy), 0};
        r.dstOffset = {int32_t(dx), int32_t(dy), 0};
        r.extent = {w, h, 1};
        r.numSlices = 1;
        return r;
    }
    // Where the layout manager places element (x, y) of a subresource of a
    // tiled image, from the start of its memory.
    uint8_t* At(const Tiled& t, uint32_t x, uint32_t y, uint32_t subres = 0) {
        uint64_t offset = 0;
        EXPECT_EQ(device->GetSurfaceLayoutManager()->ElementOffset(*t.image->image, subres, x, y, &offset),
                  ::Platform::Success);
        return t.cpu + t.image->image->Subresources()[subres].offset + offset;
    }
    uint32_t Element(const Tiled& t, uint32_t x, uint32_t y, uint32_t subres = 0) {
        uint32_t v = 0;
        std::memcpy(&v, At(t, x, y, subres), 4);
        return v;
    }
    // The tiled sub-window packets of a recording.
    static std::vector<const uint32_t*> TiledPackets(::Platform::DmaCmdBuffer* cb, uint32_t header) {
        std::vector<const uint32_t*> found;
        const ::Platform::CmdStreamChunk* chunk = cb->Stream().FirstChunk();
        for (uint32_t i = 0; chunk != nullptr && i < chunk->usedDwords; ++i) {
            if ((chunk->cpuAddr[i] & 0xFFFFu) == header) {
                found.push_back(chunk->cpuAddr + i);
            }
        }
        return found;
    }
    uint32_t SourceElement(uint64_t rowPitch, uint32_t x, uint32_t y) const {
        uint32_t v = 0;
        std::memcpy(&v, srcCpu + y * rowPitch + x * 4, 4);
        return v;
    }
    ::Platform::DmaCmdBuffer* Record() {
        ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeDma, ::Platform::EngineTypeDma);
        EXPECT_NE(cb, nullptr);
        EXPECT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
        return static_cast<::Platform::DmaCmdBuffer*>(cb);
    }
    void Submit(::Platform::DmaCmdBuffer* cb) {
        ASSERT_EQ(cb->End(), ::Platform::Success);
        ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeDma, ::Platform::EngineTypeDma);
        ASSERT_NE(queue, nullptr);
        Run(queue, {cb});
    }
    static ::Platform::MemoryImageCopyRegion Rows(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint64_t pitch) {
        ::Platform::MemoryImageCopyRegion r{};
        r.imageSubres = {::Platform::AspectColor, 0, 0};
        r.imageOffset = {int32_t(x), int32_t(y), 0};
        r.imageExtent = {w, h, 1};
        r.numSlices = 1;
        r.gpuMemoryRowPitch = pitch;
        r.gpuMemoryDepthPitch = pitch * h;
        return r;
    }

    Tiled a, b;
};

// Rows of memory into a box of the tiled image land on the box's elements
// only; the box read back into other memory gives the rows again.
TEST_F(DmaTiledCopyTest, RowsIntoATiledImageLandWhereTheLayoutPlacesThem) {
    MakeTiled(&a, 0xEE);
    constexpr uint32_t x0 = 37, y0 = 5, w = 101, h = 40;
    constexpr uint64_t pitch = 128 * 4;
    ::Platform::DmaCmdBuffer* cb = Record();
    const ::Platform::MemoryImageCopyRegion in = Rows(x0, y0, w, h, pitch);
    cb->CmdCopyMemoryToImage(*src, *a.image->image, 1, &in);
    ::Platform::MemoryImageCopyRegion out = in;
    out.gpuMemoryOffset = 0x8000;
    cb->CmdCopyImageToMemory(*a.image->image, *dst, 1, &out);
    Submit(cb);

    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const bool inBox = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            ASSERT_EQ(Element(a, x, y), inBox ? SourceElement(pitch, x - x0, y - y0) : 0xEEEEEEEEu) << x << "," << y;
        }
    }
    for (uint32_t y = 0; y < h; ++y) {
        ASSERT_EQ(std::memcmp(dstCpu + 0x8000 + y * pitch, srcCpu + y * pitch, w * 4), 0) << "row " << y;
        ASSERT_EQ(dstCpu[0x8000 + y * pitch + w * 4], 0xEE) << "row " << y << " ends at the box";
    }
}

// Between two tiled images: a box of whole 256-byte units (8 x 8 dwords)
// goes in one packet, one at odd offsets through scratch; both land where
// the layout places them and nothing else changes.
TEST_F(DmaTiledCopyTest, TiledToTiledBoxesLandWhereTheLayoutPlacesThem) {
    struct Case {
        const char* what;
        uint32_t sx, sy, dx, dy, w, h;
        bool onePacket;
    };
    const Case cases[] = {
        {"whole units", 16, 8, 64, 24, 96, 40, true},
        {"odd offsets and extent", 3, 1, 50, 33, 77, 29, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a = {};
        b = {};
        MakeTiled(&a, 0);
        MakeTiled(&b, 0xEE);
        // The source's elements numbered through the layout.
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint64_t offset = 0;
                ASSERT_EQ(device->GetSurfaceLayoutManager()->ElementOffset(*a.image->image, 0, x, y, &offset),
                          ::Platform::Success);
                const uint32_t v = 0x10000000u | y << 12 | x;
                std::memcpy(a.cpu + a.image->image->Subresources()[0].offset + offset, &v, 4);
            }
        }
        ::Platform::DmaCmdBuffer* cb = Record();
        const ::Platform::ImageCopyRegion r = Box(c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        cb->CmdCopyImage(*a.image->image, *b.image->image, 1, &r);
        EXPECT_EQ(TiledPackets(cb, 0x601).size(), c.onePacket ? 1u : 0u);
        Submit(cb);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const bool inBox = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h;
                const uint32_t want = inBox ? 0x10000000u | (y - c.dy + c.sy) << 12 | (x - c.dx + c.sx) : 0xEEEEEEEEu;
                ASSERT_EQ(Element(b, x, y), want) << x << "," << y;
            }
        }
        Release(&a);
        Release(&b);
    }
}

// A box of a linear image into a tiled one and back into a second linear
// one: the tiled image holds it where the layout places it, the second
// linear image's rows are the first's.
TEST_F(DmaTiledCopyTest, LinearImagesCopyIntoAndOutOfATiledOne) {
    Tiled rows, back;
    MakeTiled(&rows, 0, 0);
    MakeTiled(&back, 0xEE, 0);
    MakeTiled(&a, 0xEE);
    const ::Platform::SubresourceRecord& r = rows.image->image->Subresources()[0];
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t v = 0x20000000u | y << 12 | x;
            std::memcpy(rows.cpu + r.offset + y * r.rowPitch + x * 4, &v, 4);
        }
    }
    const ::Platform::ImageCopyRegion in = Box(9, 4, 20, 30, 61, 33);
    const ::Platform::ImageCopyRegion out = Box(20, 30, 9, 4, 61, 33);
    ::Platform::DmaCmdBuffer* cb = Record();
    cb->CmdCopyImage(*rows.image->image, *a.image->image, 1, &in);
    cb->CmdCopyImage(*a.image->image, *back.image->image, 1, &out);
    Submit(cb);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const bool inBox = x >= 20 && x < 81 && y >= 30 && y < 63;
            ASSERT_EQ(Element(a, x, y), inBox ? 0x20000000u | (y - 26) << 12 | (x - 11) : 0xEEEEEEEEu) << x << "," << y;
            const bool backBox = x >= 9 && x < 70 && y >= 4 && y < 37;
            uint32_t v = 0;
            std::memcpy(&v, back.cpu + r.offset + y * r.rowPitch + x * 4, 4);
            ASSERT_EQ(v, backBox ? 0x20000000u | y << 12 | x : 0xEEEEEEEEu) << x << "," << y;
        }
    }
    Release(&rows);
    Release(&back);
}

// 64-bit elements: the 256-byte unit is 8 x 4 elements, so a box at x 8
// goes in one packet and one at x 4 through scratch; both land whole.
TEST_F(DmaTiledCopyTest, SixtyFourBitBoxesOffTheUnitGoThroughScratch) {
    struct Case {
        uint32_t x;
        bool onePacket;
    };
    for (const Case& c : {Case{8, true}, Case{4, false}}) {
        SCOPED_TRACE(c.x);
        a = {};
        b = {};
        MakeTiled(&a, 0, 1, 1, 65);
        MakeTiled(&b, 0xEE, 1, 1, 65);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint64_t v = uint64_t{0xC0DE0000u | y << 8 | x} << 32 | (x * 3 + y);
                std::memcpy(At(a, x, y), &v, 8);
            }
        }
        ::Platform::DmaCmdBuffer* cb = Record();
        const ::Platform::ImageCopyRegion r = Box(c.x, 4, 16, 8, 64, 32);
        cb->CmdCopyImage(*a.image->image, *b.image->image, 1, &r);
        EXPECT_EQ(TiledPackets(cb, 0x601).size(), c.onePacket ? 1u : 0u);
        Submit(cb);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const bool inBox = x >= 16 && x < 80 && y >= 8 && y < 40;
                const uint32_t sx = x - 16 + c.x, sy = y - 8 + 4;
                const uint64_t want =
                    inBox ? uint64_t{0xC0DE0000u | sy << 8 | sx} << 32 | (sx * 3 + sy) : 0xEEEEEEEEEEEEEEEEull;
                uint64_t v = 0;
                std::memcpy(&v, At(b, x, y), 8);
                ASSERT_EQ(v, want) << x << "," << y;
            }
        }
        Release(&a);
        Release(&b);
    }
}

// Rows into a mip level of a three-level image: the packet names the
// image's level count and the level, and the rows land in that level's
// own surface, level 0 untouched.
TEST_F(DmaTiledCopyTest, RowsIntoAMipLevelLandInThatLevel) {
    MakeTiled(&a, 0xEE, 1, 3);
    const ::Platform::Image& image = *a.image->image;
    const uint32_t level1 = image.SubresourceIndex(0, 1, 0);
    const ::Platform::SubresourceRecord& record = image.Subresources()[level1];
    ASSERT_EQ(record.width, kWidth / 2);
    constexpr uint64_t pitch = 64 * 4;
    ::Platform::MemoryImageCopyRegion in = Rows(3, 2, 60, 20, pitch);
    in.imageSubres.mipLevel = 1;
    ::Platform::DmaCmdBuffer* cb = Record();
    cb->CmdCopyMemoryToImage(*src, image, 1, &in);
    const std::vector<const uint32_t*> packets = TiledPackets(cb, 0x501);
    ASSERT_EQ(packets.size(), 1u);
    const uint32_t* p = packets[0];
    EXPECT_EQ((p[0] >> 20) & 0xFu, 2u) << "levels less one";
    EXPECT_EQ((p[0] >> 24) & 0xFu, 1u) << "the level";
    EXPECT_EQ(p[0] >> 31, 0u) << "towards the image";
    EXPECT_EQ(p[6] & 7u, 2u) << "four-byte elements";
    EXPECT_EQ((p[6] >> 3) & 0x1Fu, ::Platform::SwizzleModeColor);
    EXPECT_EQ((p[6] >> 9) & 3u, 1u) << "two-dimensional";
    const auto& addr = static_cast<const ::Platform::SwizzleAddrRecord*>(image.AddrRecords())[level1];
    EXPECT_EQ(p[6] >> 16, addr.pitchElements);
    EXPECT_EQ(((p[4] >> 16) & 0x3FFFu) + 1, kWidth / 2);
    Submit(cb);
    for (uint32_t y = 0; y < record.height; ++y) {
        for (uint32_t x = 0; x < record.width; ++x) {
            const bool inBox = x >= 3 && x < 63 && y >= 2 && y < 22;
            ASSERT_EQ(Element(a, x, y, level1), inBox ? SourceElement(pitch, x - 3, y - 2) : 0xEEEEEEEEu)
                << x << "," << y;
        }
    }
    for (uint32_t y = 0; y < kHeight; y += 3) {
        for (uint32_t x = 0; x < kWidth; x += 3) {
            ASSERT_EQ(Element(a, x, y), 0xEEEEEEEEu) << "level 0 at " << x << "," << y;
        }
    }
}

// A volume's slices are the surface again, a slice's size apart, inside
// the image: rows into slices 1 and 2 land there and nowhere else, and read
// back out of them.
TEST_F(DmaTiledCopyTest, RowsIntoTheSlicesOfAVolumeLandInThoseSlices) {
    MakeTiled(&a, 0xEE, 1, 1, 32, 4);
    const ::Platform::Image& image = *a.image->image;
    const ::Platform::SubresourceRecord& record = image.Subresources()[0];
    ASSERT_EQ(record.depth, 4u);
    ASSERT_GE(record.depthPitch, uint64_t{kWidth} * kHeight * 4);
    EXPECT_GE(image.Size(), record.offset + 4 * record.depthPitch) << "all four slices lie in the image";
    constexpr uint64_t pitch = 64 * 4;
    ::Platform::MemoryImageCopyRegion in = Rows(5, 6, 50, 20, pitch);
    in.imageOffset.z = 1;
    in.imageExtent.depth = 2;
    in.gpuMemoryDepthPitch = pitch * 20;
    ::Platform::MemoryImageCopyRegion out = in;
    out.gpuMemoryOffset = 0x8000;
    ::Platform::DmaCmdBuffer* cb = Record();
    cb->CmdCopyMemoryToImage(*src, image, 1, &in);
    cb->CmdCopyImageToMemory(image, *dst, 1, &out);
    EXPECT_EQ(TiledPackets(cb, 0x501).size(), 4u) << "a packet a slice each way";
    Submit(cb);
    for (uint32_t z = 0; z < 4; ++z) {
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const bool inBox = z >= 1 && z < 3 && x >= 5 && x < 55 && y >= 6 && y < 26;
                uint32_t v = 0;
                std::memcpy(&v, At(a, x, y) + z * record.depthPitch, 4);
                const uint64_t from = (z - 1) * pitch * 20 + (y - 6) * pitch + (x - 5) * 4;
                uint32_t want = 0xEEEEEEEEu;
                if (inBox) {
                    std::memcpy(&want, srcCpu + from, 4);
                }
                ASSERT_EQ(v, want) << x << "," << y << "," << z;
            }
        }
    }
    for (uint32_t row = 0; row < 40; ++row) {
        ASSERT_EQ(std::memcmp(dstCpu + 0x8000 + row * pitch, srcCpu + row * pitch, 50 * 4), 0) << "row " << row;
    }
}

// The linear side's pitch field holds 16,384 elements: a row pitch of that
// many is copied, one more is refused at the end of the recording (-9)
// rather than wrapped.
TEST_F(DmaTiledCopyTest, ALinearPitchPastItsFieldIsRefused) {
    MakeTiled(&a, 0xEE);
    for (const uint64_t elements : {uint64_t{16384}, uint64_t{16385}}) {
        SCOPED_TRACE(elements);
        ::Platform::DmaCmdBuffer* cb = Record();
        const ::Platform::MemoryImageCopyRegion in = Rows(0, 0, 8, 1, elements * 4);
        cb->CmdCopyMemoryToImage(*src, *a.image->image, 1, &in);
        if (elements == 16384) {
            Submit(cb);
            for (uint32_t x = 0; x < 8; ++x) {
                EXPECT_EQ(Element(a, x, 0), SourceElement(0, x, 0)) << x;
            }
        } else {
            EXPECT_EQ(cb->End(), ::Platform::ErrorInvalidValue);
        }
    }
}

} // namespace
