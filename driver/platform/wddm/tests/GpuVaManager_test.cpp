/*
 * Checks which partition an address range is taken from, and when deferred frees make the manager
 * call the kernel driver. SetUp takes the device only as far as PostInit; each test then calls
 * Finalize with the flags it wants, which lays out equal partitions from base and finalises the
 * device, and only then allocates. PartitionOf turns an address back into a partition number, so
 * it depends on that layout.
 */
#include "DeviceFixture.h"
#include "wddm/DeviceWddm1.h"
#include "wddm/GpuVaManager.h"

namespace {

using namespace wddmtest;

constexpr uint64_t MiB = 1ull << 20;

// The older interface's address manager on a device whose partitions the
// test lays out before the device is finalised.
class GpuVaManagerTest : public RealDeviceTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Open({AdapterJson(GpuJson(130, 1), false)}), ::Platform::Success);
        device = static_cast<Wddm::DeviceWddm1*>(Dev(0));
        ASSERT_EQ(device->PostInit(), ::Platform::Success);
        va = device->VaManager();
        ASSERT_NE(va->Manager(), nullptr);
    }
    void Finalize(uint32_t extraFlags) {
        auto& props = device->MemoryProps();
        // Rounds the start of the address space up to a 4 GiB boundary: a start at 5 GiB gives 8
        // GiB, one already at 4 GiB stays.
        base = (props.vaStart + 4096 * MiB - 1) / (4096 * MiB) * (4096 * MiB);
        props.flags &= ~(Wddm::VaMemoryFlag::PartitionByKind | Wddm::VaMemoryFlag::Partition1Fallback);
        props.flags |= extraFlags;
        props.reservedRangeCount = 0;
        // The partitions lie back to back, so PartitionOf can divide by their size: base + 600 MiB
        // gives 600 / 256 = 2.
        for (uint32_t j = 0; j < 5; ++j) {
            props.partitions[j] = {base + j * 256 * MiB, 256 * MiB};
        }
        ::Platform::DeviceFinalizeInfo finalize{};
        ASSERT_EQ(device->Finalize(finalize), ::Platform::Success);
    }
    uint32_t PartitionOf(uint64_t address) const {
        return address < base ? 99 : static_cast<uint32_t>((address - base) / (256 * MiB));
    }

    Wddm::DeviceWddm1* device = nullptr;
    Wddm::GpuVaManager* va = nullptr;
    uint64_t base = 0;
};

TEST_F(GpuVaManagerTest, RangesComeFromThePartitionOfTheirKind) {
    Finalize(Wddm::VaMemoryFlag::PartitionByKind);
    // Indexed by kind: partition 1 is skipped, so kind 1 expects 2 and kind 3 expects 4.
    const uint32_t expect[4] = {0, 2, 3, 4};
    for (uint32_t kind = 0; kind < 4; ++kind) {
        uint64_t address = 0;
        ASSERT_EQ(va->AllocateVa({64 * 1024, 4096, kind}, &address), ::Platform::Success) << kind;
        EXPECT_EQ(PartitionOf(address), expect[kind]) << kind;
    }
}

TEST_F(GpuVaManagerTest, WithoutKindPartitionsEveryRangeUsesPartitionZero) {
    Finalize(0);
    uint64_t address = 0;
    ASSERT_EQ(va->AllocateVa({64 * 1024, 4096, 3}, &address), ::Platform::Success);
    EXPECT_EQ(PartitionOf(address), 0u);
}

TEST_F(GpuVaManagerTest, AFullPartitionFallsBackToPartitionOne) {
    Finalize(Wddm::VaMemoryFlag::Partition1Fallback);
    uint64_t address = 0;
    // A partition of 256 MiB holds at most 4096 ranges of 64 KiB, so this range and the loop's
    // 4096 cannot all fit in partition 0.
    ASSERT_EQ(va->AllocateVa({64 * 1024, 4096, 0}, &address), ::Platform::Success);
    EXPECT_EQ(PartitionOf(address), 0u);
    // Fill what partition 0 has left after the device's own internal memory;
    // the range that no longer fits there comes from partition 1.
    for (uint32_t i = 0; i < 4096 && PartitionOf(address) == 0; ++i) {
        address = 0;
        ASSERT_EQ(va->AllocateVa({64 * 1024, 4096, 0}, &address), ::Platform::Success);
    }
    EXPECT_EQ(PartitionOf(address), 1u);
}

TEST_F(GpuVaManagerTest, DeferredFreesAreFetchedOnlyPastTheLimit) {
    Finalize(0);
    // Finalising may already have freed internal memory of its own.
    for (uint64_t i = va->DeferredCount(); i < Wddm::GpuVaManager::DeferredLimit; ++i) {
        va->CountDeferredFree();
    }
    // Taken after the count is topped up, so escapes made while finalising are left out of the
    // comparison.
    const uint32_t escapes = KmtEscapeCount();
    EXPECT_EQ(va->FlushDeferredFrees(false), ::Platform::Success);
    EXPECT_EQ(KmtEscapeCount(), escapes) << "2,728 deferred frees ask nothing";
    va->CountDeferredFree();
    va->FlushDeferredFrees(false);
    EXPECT_GT(KmtEscapeCount(), escapes) << "2,729 ask the kernel driver for retired ranges";
}

} // namespace
