// Copies and resolves of tiled images under the real surface address
// library: every element read back where the library places it.
#include "DriverFixture.h"
#include "RecordingCmdBuffer.h"
#include "api/Device.h"
#include "api/Formats.h"
#include "api/Image.h"
#include "api/PhysicalGpu.h"
#include "api/TiledAddresses.h"
#include "core/Device.h"
#include "core/SurfaceAddr.h"
#include "core/SurfaceLayoutManager.h"
#include "newest/SurfaceAddrLibrary.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

using namespace apitest;

constexpr GR_ENUM kOptimal = 0x1501;
constexpr GR_FLAGS kColorTarget = 1u << 2;
constexpr uint64_t kBlock = 64 * 1024;

class TiledTransferTest : public WithDevice {
protected:
    void SetUp() override {
        // The newest generation's own library lays the images out.
        SurfaceAddr::RegisterLibrary(nullptr);
        Ardo4::RegisterSurfaceAddrLibrary();
        WithDevice::SetUp();
        ASSERT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
        ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
        const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
        ASSERT_EQ(Core(device, 59, &info, &cb), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &queue), GR_RESULT_SUCCESS);
        memory = NewMemory(8 * kBlock);
        ASSERT_NE(memory, nullptr);
        ASSERT_EQ(Core(memory, 11, GR_FLAGS{0}, &bytes), GR_RESULT_SUCCESS);
        std::memset(bytes, 0xEE, 8 * kBlock);
        const auto* platform =
            dynamic_cast<const Platform::Device*>(Gr::ObjectAs<Gr::Device>(device)->Gpu()->platformDevice);
        ASSERT_NE(platform, nullptr);
        const Platform::ChipProperties& chip = platform->GetChipProperties();
        ASSERT_TRUE(addresses.Ready({chip.familyId, chip.revisionId, chip.newest.addrConfig}));
    }
    void TearDown() override {
        for (GR_OBJECT image : made) {
            EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
        }
        if (cb != nullptr) {
            EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
        }
        if (memory != nullptr) {
            EXPECT_EQ(Core(memory, 12), GR_RESULT_SUCCESS);
            EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
        }
        WithDevice::TearDown();
        SurfaceAddr::RegisterLibrary(nullptr);
    }
    // A 2D rgba8 colour image bound at the given 64 KiB block.
    GR_OBJECT Image(uint32_t width, uint32_t height, uint32_t samples, uint32_t numeric, uint32_t block) {
        const Gr::ImageCreateInfo info{
            0x1401, Gr::MakeFormat(8, numeric), width, height, 1, 1, 1, samples, kOptimal, kColorTarget, 0};
        GR_OBJECT image = nullptr;
        EXPECT_EQ(Core(device, 35, &info, &image), GR_RESULT_SUCCESS);
        if (image != nullptr) {
            EXPECT_EQ(Core(image, 21, memory, GR_UINT64{block * kBlock}), GR_RESULT_SUCCESS);
            made.push_back(image);
        }
        return image;
    }
    // The word of element (x, y), sample, of an image's first subresource.
    uint32_t* Word(GR_OBJECT image, uint32_t x, uint32_t y, uint32_t sample) {
        const Platform::Image* p = Gr::ObjectAs<Gr::Image>(image)->PlatformImage().Get();
        const Platform::SubresourceRecord& sub = p->Subresources()[0];
        const auto& addr = static_cast<const Platform::SwizzleAddrRecord*>(p->AddrRecords())[0];
        const uint32_t samples = p->CreateInfo().samples > 1 ? p->CreateInfo().samples : 1;
        const Gr::TiledSurface surface{25, 0, 32, sub.width, sub.height, samples, addr.pipeBankXor, 0};
        uint64_t offset = 0;
        EXPECT_TRUE(addresses.Address(surface, x, y, sample, &offset));
        return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bytes) + p->BoundOffset() + sub.offset + offset);
    }
    void Run() { EndSubmitAndWait(cb, queue); }
    static uint32_t Code(uint32_t x, uint32_t y, uint32_t sample) { return 0x50000000u | x << 16 | y << 4 | sample; }

    GR_CMD_BUFFER cb = nullptr;
    GR_QUEUE queue = nullptr;
    GR_GPU_MEMORY memory = nullptr;
    void* bytes = nullptr;
    Gr::TiledAddresses addresses;
    std::vector<GR_OBJECT> made;
};

// A box of one image lands in another of a different size, every sample of
// each element where the library places it, and nothing beside it changes;
// an integer resolve gives each pixel its first sample.
TEST_F(TiledTransferTest, BoxesAndIntegerResolvesLandWhereTheLibraryPlacesThem) {
    const uint32_t kUint = Gr::NumericFormat::Uint;
    const GR_OBJECT src = Image(64, 64, 4, kUint, 0);
    const GR_OBJECT dst = Image(96, 40, 4, kUint, 2);
    const GR_OBJECT resolved = Image(48, 48, 1, kUint, 4);
    ASSERT_NE(resolved, nullptr);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            for (uint32_t s = 0; s < 4; ++s) {
                *Word(src, x, y, s) = Code(x, y, s);
            }
        }
    }
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    const GR_IMAGE_COPY box{{0x1700, 0, 0}, {5, 9, 0}, {0x1700, 0, 0}, {70, 31, 0}, {26, 9, 1}};
    Core<void>(cb, 78, src, dst, GR_UINT32{1}, &box);
    const GR_IMAGE_RESOLVE resolve{{0x1700, 0, 0}, {50, 40}, {0x1700, 0, 0}, {33, 40}, {14, 8}};
    Core<void>(cb, 87, src, resolved, GR_UINT32{1}, &resolve);
    Run();
    for (uint32_t y = 0; y < 40; ++y) {
        for (uint32_t x = 0; x < 96; ++x) {
            const bool inside = x >= 70 && y >= 31;
            for (uint32_t s = 0; s < 4; ++s) {
                ASSERT_EQ(*Word(dst, x, y, s), inside ? Code(x - 65, y - 22, s) : 0xEEEEEEEEu)
                    << x << "," << y << " sample " << s;
            }
        }
    }
    for (uint32_t y = 0; y < 48; ++y) {
        for (uint32_t x = 0; x < 48; ++x) {
            const bool inside = x >= 33 && x < 47 && y >= 40;
            ASSERT_EQ(*Word(resolved, x, y, 0), inside ? Code(x + 17, y, 0) : 0xEEEEEEEEu) << x << "," << y;
        }
    }
}

// A resolve that averages goes to the platform's resource processing with
// the resolve-source and resolve-destination layouts (limited to the
// source's usages), mode "average" and each region; the source level is not
// passed. On the newest device itself the images are of the class its
// resource processing reads, and the resolve is recorded.
TEST_F(TiledTransferTest, AveragingResolvesGoToThePlatform) {
    const uint32_t kUnorm = Gr::NumericFormat::Unorm;
    const GR_OBJECT src = Image(64, 64, 4, kUnorm, 0);
    const GR_OBJECT resolved = Image(64, 64, 1, kUnorm, 2);
    ASSERT_NE(resolved, nullptr);
    const GR_IMAGE_RESOLVE regions[] = {{{0x1700, 0, 0}, {0, 0}, {0x1700, 0, 0}, {0, 0}, {64, 64}},
                                        {{0x1700, 3, 0}, {5, 6}, {0x1700, 0, 0}, {7, 8}, {9, 10}}};
    const Gr::Image* image = Gr::ObjectAs<Gr::Image>(src);
    const uint32_t from = image->StateLayout(0, 23).layout;
    const uint32_t to = image->StateLayout(0, 24).layout;
    EXPECT_EQ(from & ~0x100u, 0x1000000u) << "the resolve-source row on the universal engine";
    EXPECT_EQ(to & ~0x200u, 0x1000000u);
    {
        apitest::RecordingSwap swap(cb);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        Core<void>(cb, 87, src, resolved, GR_UINT32{2}, regions);
        ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
        using apitest::RecordingCmdBuffer;
        const std::vector<std::string> expected = {"ResolveImage " + RecordingCmdBuffer::Hex(from) + " " +
                                                       RecordingCmdBuffer::Hex(to) + " 0x0 0x2 0x0",
                                                   " region 0x0 0x0 0x0 0x0 0x0 0x0 0x0 0x0 0x0 0x40 0x40 0x1",
                                                   " region 0x0 0x0 0x5 0x6 0x0 0x0 0x0 0x7 0x8 0x9 0xa 0x1"};
        EXPECT_EQ(swap.Fake().calls, expected);
    }
    ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 87, src, resolved, GR_UINT32{1}, regions);
    EXPECT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
}

} // namespace
