#include "TestDoubles.h"

#include "core/CmdAllocator.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace Platform;
using namespace TestDoubles;

constexpr uint64_t GiB = uint64_t{1} << 30;

TEST(Device, LifecycleLeavesInternalObjectsInPlace) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    EXPECT_NE(f.device->GetGfxDevice(), nullptr);
    EXPECT_NE(f.device->InternalCmdAllocator(0), nullptr);
    EXPECT_NE(f.device->InternalCmdAllocator(1), nullptr);
    EXPECT_NE(f.device->ScratchMemory(), nullptr);
    EXPECT_NE(f.device->DescriptorMemory(), nullptr);
    EXPECT_NE(f.device->GetEngine(EngineTypeUniversal, 0), nullptr);
    EXPECT_NE(f.device->GetEngine(EngineTypeTimer, 0), nullptr);
    EXPECT_EQ(f.device->GetEngine(EngineTypeCompute, 1), nullptr);
    HeapProperties heaps[HeapCount] = {};
    ASSERT_EQ(f.device->GetGpuMemoryHeapProperties(heaps), Success);
    EXPECT_EQ(heaps[0].flags, 0x0Fu);
    EXPECT_EQ(heaps[2].flags, 0x2Fu);
    EXPECT_EQ(heaps[3].flags, 0x33u);
    EXPECT_FLOAT_EQ(heaps[0].gpuReadRating, 5.6f); // family 130 revision 1: P80
    EXPECT_EQ(f.device->GetGpuMemoryHeapProperties(nullptr), ErrorInvalidPointer);
}

TEST(Device, FinalizeChecksComeInOrderAndKeepTheLastWord) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    struct Case {
        uint32_t flags;
        uint32_t universalMask;
        uint64_t sizes[2];
        uint64_t budget;
        Result expected;
    };
    const Case cases[] = {
        {1u << 3, 0xFF, {0, 0}, 0, ErrorInvalidFlags}, // flag checked before the masks
        {0, 0x3, {0, 0}, 0, ErrorInvalidValue}, // two universal engines, one exists
        {0, 0x1, {5, 6}, 10, ErrorInvalidOrdinal},
    };
    uint32_t last = 40;
    for (const Case& c : cases) {
        DeviceFinalizeInfo info = {};
        info.flags = c.flags;
        info.requestedEngines[EngineTypeUniversal] = c.universalMask;
        info.sizes[0] = c.sizes[0];
        info.sizes[1] = c.sizes[1];
        info.budget = c.budget;
        info.lastValue = ++last;
        EXPECT_EQ(f.device->Finalize(info), c.expected);
        EXPECT_EQ(f.device->LastFinalizeValue(), last);
    }
}

TEST(Device, QueueSizeQueryReportsBadEngineIndexButStillSizes) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    QueueCreateInfo info = {};
    info.queueType = QueueTypeUniversal;
    info.engineType = EngineTypeUniversal;
    info.engineIndex = 1;
    Result result = Success;
    EXPECT_GT(f.device->GetQueueSize(info, &result), 0u);
    EXPECT_EQ(result, ErrorInvalidValue);
}

TEST(Device, GdsPartitionIsHalvedForUniversalWhenAsked) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    EXPECT_EQ(f.device->GetGdsPartitionSize(0, 2), 64u * 1024 / 4 / 2);
    f.device->SetGdsHalfSize(true);
    EXPECT_EQ(f.device->GetGdsPartitionSize(0, 2), 64u * 1024 / 8 / 2);
    EXPECT_EQ(f.device->GetGdsPartitionSize(1, 2), 64u * 1024 / 4 / 2);
}

TEST(Device, WaitForFencesRejectsEmptyLists) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    EXPECT_EQ(f.device->WaitForFences(0, nullptr, true, 0), ErrorInvalidValue);
    EXPECT_EQ(f.device->ResetFences(0, nullptr), Success);
}

// The virtual-address layout by size of the usable interval.
class VaLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(f.device, nullptr); }
    MemoryProperties& Mem() { return f.device->MemoryProps(); }
    void Layout(uint64_t start, uint64_t endInclusive) {
        Mem().vaStart = start;
        Mem().vaEnd = endInclusive;
        Mem().flags = MemoryFlag::KeepEnd;
        f.device->ComputeVaLayout(40);
    }
    DeviceFixture f;
};

TEST_F(VaLayoutTest, TwelveGibTakesTheLargeLayout) {
    Layout(0, 12 * GiB - 1);
    EXPECT_EQ(Mem().partitions[VaPartDescriptor].base, 0u);
    EXPECT_EQ(Mem().partitions[VaPartDescriptor].size, 4 * GiB);
    EXPECT_EQ(Mem().partitions[VaPartMirror].base, 4 * GiB);
    EXPECT_EQ(Mem().partitions[VaPartGeneral].base, 8 * GiB);
    EXPECT_EQ(Mem().partitions[VaPartGeneral].size, 4 * GiB);
    EXPECT_NE(Mem().flags & MemoryFlag::Partitioned, 0u);
}

TEST_F(VaLayoutTest, OneByteLessTakesTheMediumLayout) {
    Layout(0, 12 * GiB - 2);
    EXPECT_EQ(Mem().partitions[VaPartDescriptor].size, GiB);
    EXPECT_EQ(Mem().partitions[VaPartGeneral].base, GiB);
    EXPECT_EQ(Mem().partitions[VaPartGeneral].size, 3 * GiB);
    EXPECT_EQ(Mem().partitions[VaPartMirror].base, 4 * GiB);
    EXPECT_NE(Mem().flags & MemoryFlag::UpperRange, 0u);
}

TEST_F(VaLayoutTest, SmallSpaceUsesOneRangeForAll) {
    Layout(0x10000, 4 * GiB - 1);
    for (const VaRangeRecord& r : Mem().partitions) {
        EXPECT_EQ(r.base, 0x10000u);
        EXPECT_EQ(r.size, 4 * GiB - 0x10000);
    }
    EXPECT_EQ(Mem().flags & MemoryFlag::Partitioned, 0u);
}

TEST_F(VaLayoutTest, ReservedRangeAtTheStartMovesTheStart) {
    Mem().reservedRangeCount = 1;
    Mem().reservedRanges[0] = {0, 0x200000};
    Layout(0, 4 * GiB - 1);
    EXPECT_EQ(Mem().partitions[VaPartGeneral].base, 0x200000u);
}

} // namespace

namespace {

using namespace Platform;
using namespace TestDoubles;

TEST(DeviceDebugSettings, BlocksCopyTheCommittedSettings) {
    TestRegistry registry;
    registry.SetU32(SettingScopeCore, "#2297477296", 0x3F);
    registry.SetString(SettingScopeCore, "#2398691325", "E:\\Profiles\\");
    registry.SetU64(SettingScopeCore, "#3452947205", 99);
    registry.SetU64(SettingScopeCore, "#3889856847", 100);
    DeviceFixture f(&registry);
    ASSERT_NE(f.device, nullptr);
    EXPECT_EQ(f.device->GetDebugSettings0()->value117, 0x3Fu);
    EXPECT_STREQ(f.device->GetDebugSettings1()->usageLogFileName, "OmbrixUsageLog.txt");
    EXPECT_STREQ(f.device->GetDebugSettings2()->gpuProfilerDirectory, "E:\\Profiles\\");
    // Each pair holds the later setting first.
    EXPECT_EQ(f.device->GetDebugSettings2()->pairs[0][0], 100u);
    EXPECT_EQ(f.device->GetDebugSettings2()->pairs[0][1], 99u);
    EXPECT_EQ(f.device->GetDebugSettings3()->lastValue, 31u);
}

TEST(DeviceQueues, DmaQueueNeedsTheDmaLayer) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    EXPECT_EQ(f.device->GetDmaIpObject(), nullptr);
    EXPECT_EQ(f.CreateQueue(QueueTypeDma, EngineTypeDma, "dma", nullptr), nullptr);
}

TEST(DeviceQueues, DmaQueueRunsOnTheDmaIpObject) {
    ChipSetup chip;
    chip.dmaIpLevel = 1;
    DeviceFixture f(nullptr, chip);
    ASSERT_NE(f.device, nullptr);
    ASSERT_NE(f.device->GetDmaIpObject(), nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(f.device->GetDmaIpObject()),
              reinterpret_cast<char*>(f.device) + sizeof(TestDevice) + sizeof(TestGfxDevice));
    OsLog log;
    Queue* dma = f.CreateQueue(QueueTypeDma, EngineTypeDma, "dma", &log);
    ASSERT_NE(dma, nullptr);
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse);
    TestCmdBuffer* cb = f.CreateCmdBuffer(allocator, QueueTypeDma);
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    ASSERT_EQ(cb->End(), Success);
    ICmdBuffer* list[] = {cb};
    SubmitInfo info = {};
    info.cmdBufferCount = 1;
    info.cmdBuffers = list;
    EXPECT_EQ(dma->Submit(info), Success);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"dma:submit:1"}));
    f.DestroyCmdBuffer(cb);
    f.DestroyCmdAllocator(allocator);
    f.DestroyQueue(dma);
}

// A device's block holds its graphics device and DMA object at the sizes of
// the layers registered when it was sized; a larger layer registered since is
// refused instead of being built past the end of the block.
TEST(DeviceSubObjects, ALayerLargerThanTheBlockSetAsideIsRefused) {
    ChipSetup chip;
    chip.dmaIpLevel = 1;
    DeviceFixture f(nullptr, chip);
    ASSERT_NE(f.device, nullptr);
    const size_t size = TestDevice::BlockSize(chip);
    void* block = std::aligned_alloc(16, (size + 15) / 16 * 16);
    auto* device = new (block) TestDevice(static_cast<Platform::Platform*>(f.platform), 1, nullptr, chip, &f.kernel);
    static const DmaIpFactory kLarger = {TestDevice::SubSizes(chip).dmaIpObjectSize + 1,
                                         [](void*, Device*) -> DmaIpObject* {
                                             ADD_FAILURE() << "built past the block";
                                             return nullptr;
                                         }};
    RegisterDmaIpFactory(chip.dmaIpLevel, &kLarger);
    EXPECT_EQ(device->EarlyInit(IpLevels{chip.gfxIpLevel, chip.dmaIpLevel, 0, 0, 0}), ErrorInitializationFailed);
    RegisterTestLayers();
    device->~TestDevice();
    std::free(block);
}

} // namespace
