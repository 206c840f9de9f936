// The null platform on its own: no kernel driver, no simulated adapters.
#include "CmdStreamWalker.h"
#include "NullFixture.h"
#include "TestDoubles.h"
#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/Fence.h"
#include "core/Image.h"
#include "core/PathUtil.h"
#include "core/QueryPool.h"
#include "core/Queue.h"
#include "core/SurfaceLayoutManager.h"
#include "gfxip/DeviceQueryPools.h"
#include "gfxip/FormatFeatureTables.h"
#include "null/NullChipTable.h"
#include "null/NullDevice.h"
#include "layers/decorators/LayerStack.h"
#include "null/NullPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Platform;
using NullTest::MakeMemory;
using NullTest::NewestNullDevice;
using NullTest::NullPlatformFixture;

// A row with a failing `created` has its `devices` value left unchecked, because the count is
// compared only after a successful creation. The zeros in those rows are there for the reader.
struct SelectorCase {
    uint32_t selector;
    Result created;
    uint32_t devices;
};

TEST(NullPlatform, SelectorsMakeTheirDevices) {
    std::vector<SelectorCase> cases;
    // Each number from 0 to 13 picks one entry of the chip table, so each must list exactly one
    // device.
    for (uint32_t i = 0; i <= 13; ++i) {
        cases.push_back({i, Success, 1});
    }
    // 14 and 15 are no chips even when asked for by number; 16 is no
    // selector at all; 17 makes every chip.
    cases.push_back({14, ErrorInitializationFailed, 0});
    cases.push_back({15, ErrorInitializationFailed, 0});
    cases.push_back({16, Unsupported, 0});
    cases.push_back({17, Success, 14});
    for (const SelectorCase& c : cases) {
        SCOPED_TRACE("selector " + std::to_string(c.selector));
        // The fixture is built inside the loop, so each selector starts from a platform of its own
        // and a refused one can't affect the next row.
        NullPlatformFixture f(c.selector);
        EXPECT_EQ(f.created, c.created);
        // The listing result and the count are checked only when there is a platform to list
        // devices from.
        if (c.created == Success) {
            EXPECT_EQ(f.listed, Success);
            EXPECT_EQ(f.count, c.devices);
        }
    }
}

TEST(NullPlatform, DevicesDescribeTheirChips) {
    NullPlatformFixture f(NullSelectorAll);
    // A fatal check, since the loop below uses the count to index both the device list and the
    // chip table.
    ASSERT_EQ(f.count, 14u);
    for (uint32_t i = 0; i < f.count; ++i) {
        // Device i is compared with table entry i, so this also fixes the order: selecting all
        // chips must list them in table order.
        const NullChipEntry& chip = *GetNullChip(i);
        SCOPED_TRACE(chip.name);
        DeviceProperties p{};
        ASSERT_EQ(f.devices[i]->GetProperties(&p), Success);
        EXPECT_EQ(p.vendorId, 0x1EB5u);
        EXPECT_EQ(p.deviceId, chip.deviceId);
        EXPECT_EQ(p.revisionId, chip.revisionId);
        EXPECT_STREQ(p.deviceName, chip.name);
        const ChipProperties& c = f.At(i)->GetChipProperties();
        EXPECT_EQ(c.familyId, chip.familyId);
        EXPECT_EQ(c.pciRevision, chip.pciRevision);
        // Families 141 and 142 are the newest generation; 135 from revision 97 is level 4.
        const uint32_t level = chip.familyId >= 141                            ? 5
                               : chip.familyId == 110                          ? 1
                               : chip.familyId < 130                           ? 2
                               : chip.familyId == 135 && chip.revisionId >= 97 ? 4
                                                                               : 3;
        EXPECT_EQ(p.gfxIpLevel, level);
        // Families from 130 to 140 share DMA level 3 although their graphics level may be 3 or 4.
        // Below 130, family 110 has level 1 and the rest level 2, so the two levels can't be
        // derived from each other.
        EXPECT_EQ(p.dmaIpLevel, chip.familyId >= 141 ? 4u : chip.familyId >= 130 ? 3u : chip.familyId == 110 ? 1u : 2u);
        EXPECT_TRUE(f.At(i)->IsNullDevice());
        EXPECT_NE(f.At(i)->GetGfxDevice(), nullptr);
    }
}

// One mask stands for a whole chip here: each engine that is present must report it in both
// cuMaskA and cuMaskB.
struct ConfigCase {
    uint32_t chip;
    uint32_t addrConfig;
    uint32_t shaderEngines;
    uint32_t backendsPerEngine;
    uint32_t cuMask;
};

TEST(NullPlatform, NewestChipsCarryTheirConfiguration) {
    const ConfigCase cases[] = {
        {11, 0x2A110012, 4, 4, 0xFFFF},
        {12, 0x26010011, 1, 2, 0x7FF},
        {13, 0x26110011, 4, 2, 0x1F},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.chip);
        NullPlatformFixture f(c.chip);
        ASSERT_EQ(f.count, 1u);
        const NewestChipProperties& n = f.At(0)->GetChipProperties().newest;
        EXPECT_EQ(n.addrConfig, c.addrConfig);
        EXPECT_EQ(n.numShaderEngines, c.shaderEngines);
        EXPECT_EQ(n.numRbPerShaderEngine, c.backendsPerEngine);
        // The total must agree with the two factors: 4 x 4 = 16 for chip 11, 1 x 2 = 2 for chip 12
        // and 4 x 2 = 8 for chip 13.
        EXPECT_EQ(n.totalRbCount, c.shaderEngines * c.backendsPerEngine);
        // All four engine slots are read, also those past the chip's engine count, which must be
        // zero. Chip 12 has one engine, so slot 0 holds 0x7FF and slots 1 to 3 hold 0.
        for (uint32_t e = 0; e < 4; ++e) {
            EXPECT_EQ(n.cuMaskA[0][e], e < c.shaderEngines ? c.cuMask : 0u) << e;
            EXPECT_EQ(n.cuMaskB[0][e], e < c.shaderEngines ? c.cuMask : 0u) << e;
        }
    }
}

TEST(NullPlatform, OlderChipsCarryTheirConfiguration) {
    // Level 1 keeps one mask per engine and array (engine x 2 + array).
    NullPlatformFixture durnok(0);
    ASSERT_EQ(durnok.count, 1u);
    const OlderChipProperties& a = durnok.At(0)->GetChipProperties().older;
    EXPECT_EQ(a.addrConfig, 0x02011003u);
    EXPECT_EQ(a.tilingConfig, 0x7001u);
    EXPECT_EQ(a.totalRbCount, 8u);
    // With engine x 2 + array as the index, slots 0 to 3 are two engines of two arrays each.
    // Engine 1 with array 1 is slot 3.
    for (uint32_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(a.cuMaskA[slot], 0xFFu) << slot;
    }
    // A second chip with the same mask layout but wider masks and twice the backends, so values
    // fixed for chip 0 would fail here.
    NullPlatformFixture zolter(9);
    ASSERT_EQ(zolter.count, 1u);
    const OlderChipProperties& b = zolter.At(0)->GetChipProperties().older;
    EXPECT_EQ(b.addrConfig, 0x22011003u);
    EXPECT_EQ(b.totalRbCount, 16u);
    for (uint32_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(b.cuMaskA[slot], 0xFFFFu) << slot;
    }
}

// The environment's "APPDATA" names the cache folder; without it (unset,
// empty or longer than a path) the shell's roaming folder does, so the
// answer is never null.
TEST(NullDevice, CacheFilesGoToTheApplicationDataFolder) {
    NewestNullDevice f;
    ASSERT_EQ(f.committed, Success);
    const char* saved = std::getenv("APPDATA");
    // The text is copied because a later setenv or unsetenv may invalidate what getenv returned.
    // After this line `saved` is used only to tell whether the variable was set.
    const std::string before = saved != nullptr ? saved : "";
    char roaming[260] = {};
    // The expected fallback is fetched separately from the device, so the loop below has something
    // to compare its path with.
    ASSERT_TRUE(GetRoamingAppDataFolder(roaming, sizeof roaming));

    ASSERT_EQ(setenv("APPDATA", "C:\\Users\\player\\AppData\\Roaming", 1), 0);
    EXPECT_STREQ(f.device->GetCacheFilePath(), "C:\\Users\\player\\AppData\\Roaming");
    // 259 characters and the terminating zero fill a 260-byte path exactly. One character more
    // must make the device fall back.
    const std::string longest(259, 'a');
    ASSERT_EQ(setenv("APPDATA", longest.c_str(), 1), 0);
    EXPECT_EQ(f.device->GetCacheFilePath(), longest) << "the longest path kept";
    const std::string tooLong(260, 'a');
    const struct {
        const char* what;
        const char* value; // null: unset
    } fallbacks[] = {{"unset", nullptr}, {"empty", ""}, {"one past a path", tooLong.c_str()}};
    for (const auto& c : fallbacks) {
        SCOPED_TRACE(c.what);
        // setenv needs a real string, so the row with a null value goes through unsetenv instead.
        ASSERT_EQ(c.value == nullptr ? unsetenv("APPDATA") : setenv("APPDATA", c.value, 1), 0);
        const char* path = f.device->GetCacheFilePath();
        ASSERT_NE(path, nullptr);
        EXPECT_STREQ(path, roaming);
    }
    // The environment belongs to the whole test process, so the variable goes back to its earlier
    // value, or to being unset, before other tests read it.
    if (saved != nullptr) {
        setenv("APPDATA", before.c_str(), 1);
    } else {
        unsetenv("APPDATA");
    }
}

TEST(NullDevice, MemoryIsHostMemoryAtAnAddressOfItsOwn) {
    NewestNullDevice f;
    ASSERT_EQ(f.committed, Success);
    ASSERT_EQ(f.finalized, Success);
    std::vector<char> placeA;
    std::vector<char> placeB;
    GpuMemory* a = MakeMemory(f.device, 64 * 1024, &placeA);
    GpuMemory* b = MakeMemory(f.device, 64 * 1024, &placeB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both allocations are alive at this point, so equal addresses would mean overlapping memory
    // and not reuse.
    EXPECT_NE(a->GpuVirtAddr(), b->GpuVirtAddr());
    EXPECT_EQ(a->GpuVirtAddr() % 4096, 0u);
    void* cpu = nullptr;
    ASSERT_EQ(a->Map(&cpu), Success);
    ASSERT_NE(cpu, nullptr);
    // What the CPU writes is what the GPU address names.
    std::memset(cpu, 0x5A, 64 * 1024);
    // Offset 65535 is the last byte of the 64 KiB, so the mapping has to cover the full size. The
    // GPU address can be read as a plain pointer because on this device it is a host address.
    EXPECT_EQ(*reinterpret_cast<const uint8_t*>(a->GpuVirtAddr() + 65535), 0x5A);
    EXPECT_EQ(a->Unmap(), Success);
    a->Destroy();
    b->Destroy();
}

TEST(NullDevice, RecordsSubmitsAndReachesTheFenceAtOnce) {
    NewestNullDevice f;
    ASSERT_EQ(f.finalized, Success);
    QueueCreateInfo qi{};
    qi.queueType = QueueTypeUniversal;
    qi.engineType = EngineTypeUniversal;
    Result r = ErrorUnknown;
    // The caller supplies the storage: ask for the size first, then create the queue inside that
    // block. The vector has to outlive the queue.
    std::vector<char> queuePlace(f.device->GetQueueSize(qi, &r));
    ASSERT_EQ(r, Success);
    IQueue* queue = nullptr;
    ASSERT_EQ(f.device->CreateQueue(qi, queuePlace.data(), &queue), Success);

    NullTest::UniversalCmdBufferOf recording(f.device);
    ASSERT_EQ(recording.created, Success);
    CmdBuffer* cb = recording.cb;
    // Nothing is recorded between Begin and End, yet the stream must still hold a chunk with whole
    // packets in it.
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    ASSERT_EQ(cb->End(), Success);

    // The draw-engine stream's chunk reads back through null memory as a
    // well-formed stream.
    const CmdStreamChunk* chunk = cb->GetCmdStream(1)->FirstChunk();
    ASSERT_NE(chunk, nullptr);
    // Addresses are host pointers here, so the reader copies directly and reports every range as
    // mapped. The walk can then fail only on the packets themselves or on where they lead.
    PlatformTest::CmdStreamWalker walker([](uint64_t address, uint32_t dwords, uint32_t* out) {
        std::memcpy(out, reinterpret_cast<const void*>(address), dwords * 4);
        return true;
    });
    // On failure the message lists the packets accepted up to that point, without padding, which
    // shows where the stream broke.
    EXPECT_TRUE(walker.Walk(chunk->GpuVirtAddr(), chunk->usedDwords)) << walker.Listing(false);

    std::vector<char> fencePlace(f.device->GetFenceSize(nullptr));
    IFence* fence = nullptr;
    ASSERT_EQ(f.device->CreateFence(FenceCreateInfo{}, fencePlace.data(), &fence), Success);
    SubmitInfo si{};
    si.cmdBufferCount = 1;
    // A pointer to CmdBuffer pointers doesn't convert to a pointer to ICmdBuffer pointers, so the
    // single command buffer goes into an array of the interface type.
    ICmdBuffer* const submitted[] = {cb};
    si.cmdBuffers = submitted;
    si.fence = fence;
    ASSERT_EQ(queue->Submit(si), Success);
    // Nothing waits between Submit and this check, so the fence must already be reached when
    // Submit returns.
    EXPECT_EQ(fence->GetStatus(), Success);
    EXPECT_EQ(f.device->WaitForFences(1, &fence, true, 0), Success);
    // A later fence tied to the last submission is stamped and reached too.
    ASSERT_EQ(f.device->ResetFences(1, &fence), Success);
    EXPECT_EQ(queue->AssociateFenceWithLastSubmit(fence), Success);
    EXPECT_EQ(fence->GetStatus(), Success);
    EXPECT_EQ(queue->WaitIdle(), Success);

    // Both objects sit in vectors that free only bytes, so they are destroyed by hand while their
    // storage is still there.
    fence->Destroy();
    queue->Destroy();
}

// An image of the device laid out by its address library, in memory the
// test owns.
struct PlacedImage {
    // Describes a single-sample 2D image with one array slice; the callers vary only tiling, size
    // and mip count. The test sets Init apart from construction, because on some devices Init is
    // expected to fail.
    PlacedImage(Device* device, uint32_t tiling, uint32_t width, uint32_t height, uint32_t mips) {
        ci.imageType = ImageType2d;
        ci.swizzledFormat = {32, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}};
        ci.width = width;
        ci.height = height;
        ci.depth = 1;
        ci.mipLevels = mips;
        ci.arraySize = 1;
        ci.samples = 1;
        ci.fragments = 1;
        ci.tiling = tiling;
        ci.usage = ImageUsageShaderRead;
        const SurfaceLayoutManager* manager = device->GetSurfaceLayoutManager();
        // The storage is counted in 8-byte words, which also aligns it for the image. Each
        // division by 8 rounds down, so the 2 extra words make up for both: one for the image
        // object and one for the placement size.
        place.resize(Image::PlacementSize(device, ci, manager->AddrRecordSize()) / 8 + sizeof(Image) / 8 + 2);
        // The image goes at the start and its placement area at the next whole word after it. An
        // object of 100 bytes would take 100 / 8 + 1 = 13 words, so the area would start at byte
        // 104.
        image = new (place.data()) Image(device, ci, {}, place.data() + sizeof(Image) / 8 + 1);
    }
    // The destructor body runs before the members go, so `place` still holds the image's bytes
    // while Destroy works on them.
    ~PlacedImage() { image->Destroy(); }
    ImageCreateInfo ci{};
    std::vector<uint64_t> place;
    Image* image = nullptr;
};

TEST(NullDevice, NewestChipsLayOutImagesThroughTheAddressLibrary) {
    NullPlatformFixture f(NullSelectorAll);
    ASSERT_EQ(f.count, 14u);
    uint32_t newest = 0;
    for (uint32_t i = 0; i < f.count; ++i) {
        Device* device = f.At(i);
        SCOPED_TRACE(GetNullChip(i)->name);
        DeviceProperties p{};
        ASSERT_EQ(device->GetProperties(&p), Success);
        const bool isNewest = p.gfxIpLevel == 5;
        // Each device reads its own generation's formats.
        EXPECT_EQ(device->FormatSupportTable(),
                  isNewest ? Ardo4::GetFormatFeatureTable() : Ardo1::GetFormatFeatureTable(p.gfxIpLevel));
        // Having an address library and being of level 5 must go together, which is why the rest
        // of the loop branches on the level alone.
        EXPECT_EQ(device->GetSurfaceLayoutManager()->HasLibrary(), isNewest);
        PlacedImage linear(device, 0, 100, 30, 1);
        if (!isNewest) {
            // The hardware-less device programs no tiling rows for the older
            // generations: no layout on a guess.
            EXPECT_EQ(linear.image->Init(), ErrorUnknown);
            continue;
        }
        ++newest;
        ASSERT_EQ(linear.image->Init(), Success);
        const SubresourceRecord& row = linear.image->Subresources()[0];
        // 100 pixels of 4 bytes need 400 bytes a row. Together with the multiple of 256 checked
        // next, the smallest pitch that passes is 512.
        EXPECT_GE(row.rowPitch, 400u);
        EXPECT_EQ(row.rowPitch % 256, 0u) << "linear rows on the engines' alignment";
        EXPECT_GE(linear.image->Size(), row.rowPitch * 30);
        SubresourceLayout layout{};
        ASSERT_EQ(linear.image->GetSubresourceLayout(SubresId{}, &layout), Success);
        EXPECT_EQ(layout.tileValue, SwizzleModeSingleLevel);

        // Tiled with a mip chain: 64 KiB blocks, levels one after another.
        PlacedImage tiled(device, 1, 256, 256, 3);
        ASSERT_EQ(tiled.image->Init(), Success);
        const SubresourceRecord* levels = tiled.image->Subresources();
        for (uint32_t mip = 0; mip < 3; ++mip) {
            EXPECT_EQ(levels[mip].alignment, 65536u) << mip;
            EXPECT_EQ(levels[mip].offset % 65536, 0u) << mip;
            // The base size halves with each level: 256, 128, 64.
            EXPECT_EQ(levels[mip].width, 256u >> mip);
            // Pitch and height are in elements of 4 bytes. Their product may differ from the
            // recorded size, but must come to at least half of it.
            EXPECT_GE(uint64_t{levels[mip].pitchElements} * levels[mip].heightElements * 4, levels[mip].size / 2);
            if (mip > 0) {
                // Gaps between levels are allowed, since each starts on a 64 KiB boundary; only
                // running into the previous level is an error.
                EXPECT_GE(levels[mip].offset, levels[mip - 1].offset + levels[mip - 1].size) << "no overlap";
            }
        }
        // The image ends exactly where its last level ends, with nothing added behind it.
        EXPECT_EQ(tiled.image->Size(), levels[2].offset + levels[2].size);
        ASSERT_EQ(tiled.image->GetSubresourceLayout(SubresId{0, 1, 0}, &layout), Success);
        EXPECT_EQ(layout.tileValue, 25u) << "64 KiB blocks, standard order, pipe-bank XOR";
    }
    // Older chips leave the loop early, so this count proves that the layout checks really ran,
    // for table entries 11, 12 and 13.
    EXPECT_EQ(newest, 3u);
}

// Pools made for a caller that knows only the platform device, as the
// graphics API asks for them: each kind the newest hardware layer makes, the
// memory it needs and the results it reads back; a type or slot count no
// pool has is refused, and an older chip, whose hardware layer makes no
// pools yet, answers "unavailable".
TEST(NullDevice, QueryPoolsAreMadeForTheDeviceByItsHardwareLayer) {
    NewestNullDevice f;
    ASSERT_EQ(f.finalized, Success);
    // Only the first kind depends on the chip: it keeps 16 bytes per slot for each backend. With
    // 16 backends, its 4 slots would need 4 x 16 x 16 = 1024 bytes.
    const uint32_t backends = f.device->GetChipProperties().newest.totalRbCount;
    struct Kind {
        GfxIp::QueryPoolCreateInfo info;
        uint64_t size;
        uint64_t alignment;
    };
    const Kind kinds[] = {
        {{0, 4, 0}, 4 * 16 * uint64_t{backends}, 16}, {{1, 2, 0x81}, 2 * 180, 8}, {{2, 3, 0}, 3 * 36, 32}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.info.queryType);
        Result r = ErrorUnknown;
        // This is the host storage for the pool object. The GPU memory that holds the results is a
        // separate amount, which the pool reports itself below.
        std::vector<char> place(GfxIp::GetDeviceQueryPoolSize(f.device, k.info, &r));
        ASSERT_EQ(r, Success);
        ASSERT_FALSE(place.empty());
        QueryPool* pool = nullptr;
        ASSERT_EQ(GfxIp::CreateDeviceQueryPool(f.device, k.info, place.data(), &pool), Success);
        ASSERT_NE(pool, nullptr);
        QueryPoolMemoryRequirements req{};
        ASSERT_EQ(pool->GetGpuMemoryRequirements(&req), Success);
        EXPECT_EQ(req.size, k.size);
        EXPECT_EQ(req.alignment, k.alignment);
        pool->Destroy();
    }

    // Statistics of counters 0 and 7, as the GPU leaves them in slot 0:
    // the results list counter 0's count first.
    Result r = ErrorUnknown;
    std::vector<char> place(GfxIp::GetDeviceQueryPoolSize(f.device, kinds[1].info, &r));
    QueryPool* pool = nullptr;
    ASSERT_EQ(GfxIp::CreateDeviceQueryPool(f.device, kinds[1].info, place.data(), &pool), Success);
    std::vector<char> memoryPlace;
    GpuMemory* memory = MakeMemory(f.device, 4096, &memoryPlace);
    ASSERT_NE(memory, nullptr);
    // The pool owns no result memory, so a buffer has to be bound before results can be read. 4096
    // bytes is ample for the 360 this pool asks for.
    ASSERT_EQ(pool->BindGpuMemory(memory, 0), Success);
    // The test plays the GPU's part by writing through the GPU address. A slot holds 11 begin
    // values followed by 11 end values, so counter n begins at index n and ends at 11 + n.
    auto* counters = reinterpret_cast<uint64_t*>(memory->GpuVirtAddr());
    counters[0] = 10;
    counters[11] = 15;
    counters[7] = 1;
    counters[11 + 7] = 4;
    uint64_t values[2] = {};
    uint64_t size = sizeof values;
    EXPECT_EQ(pool->GetResults(1, 2, 0, 1, nullptr, &size, values, 0), Success);
    EXPECT_EQ(size, sizeof values);
    // Each result is end minus begin: 15 - 10 = 5 for counter 0 and 4 - 1 = 3 for counter 7. The
    // counters not selected by mask 0x81 leave no gap between them.
    EXPECT_EQ(values[0], 5u);
    EXPECT_EQ(values[1], 3u);
    pool->Destroy();
    memory->Destroy();

    // The first entry has a type beyond the three known kinds; the second has a valid type but no
    // slots.
    const GfxIp::QueryPoolCreateInfo refused[] = {{3, 4, 0}, {0, 0, 0}};
    for (const GfxIp::QueryPoolCreateInfo& info : refused) {
        Result sized = ErrorUnknown;
        EXPECT_EQ(GfxIp::GetDeviceQueryPoolSize(f.device, info, &sized), 0u);
        EXPECT_EQ(sized, ErrorInvalidValue) << info.queryType << " " << info.slotCount;
        char block[64] = {};
        // Starts out non-null on purpose, so the null check below shows that a refused creation
        // clears the caller's pointer.
        QueryPool* none = reinterpret_cast<QueryPool*>(block);
        EXPECT_EQ(GfxIp::CreateDeviceQueryPool(f.device, info, block, &none), ErrorInvalidValue);
        EXPECT_EQ(none, nullptr);
    }

    NullPlatformFixture older(0);
    ASSERT_EQ(older.count, 1u);
    Result sized = ErrorUnknown;
    // The same description was accepted on the newest device above, so the refusal here comes from
    // the chip and not from the request.
    EXPECT_EQ(GfxIp::GetDeviceQueryPoolSize(older.At(0), kinds[0].info, &sized), 0u);
    EXPECT_EQ(sized, ErrorUnavailable);
}

TEST(NullDevice, EverythingItMadeIsGivenBack) {
    NewestNullDevice f;
    ASSERT_EQ(f.finalized, Success);
    // Shows that the device's memory really goes through this allocator; otherwise the zero at the
    // end would hold trivially.
    EXPECT_GT(f.allocator.Outstanding(), 0u);
    f.platform->Destroy();
    // Cleared so that the fixture is not left holding a pointer to a destroyed platform.
    f.platform = nullptr;
    // Engines, internal command allocators and internal memory included.
    EXPECT_EQ(f.allocator.Outstanding(), 0u);
}

} // namespace
