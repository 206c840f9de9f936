/*
 * Checks GPU memory objects made by the test device: validation, mapping, events, sharing, pinned
 * host memory and destruction. The caller asks the device for an object size, which also validates
 * the create info, supplies storage of that size, creates the object in it and calls Destroy
 * before releasing the storage. The fixture's Create does this with storage from the counting
 * allocator, and TearDown hands it back. The pinned, shared and SVM tests bring their own buffers.
 */
#include "TestDoubles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace Platform;
using namespace TestDoubles;

// A create info that passes validation: one heap and a size of one 4096-byte page, with the zeroed
// alignment meaning the default. The validation cases start from it and spoil what they want to
// see refused.
GpuMemoryCreateInfo Ordinary(uint32_t heap = GpuHeapSysUswc, uint64_t size = 4096) {
    GpuMemoryCreateInfo info = {};
    info.size = size;
    info.heapCount = 1;
    info.heaps[0] = heap;
    return info;
}

class GpuMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(f.device, nullptr); }
    // The storage is recorded before creation is tried, so TearDown releases it even when creation
    // fails. The size query's result is not looked at; callers judge by what CreateGpuMemory
    // returns.
    Result Create(const GpuMemoryCreateInfo& info, GpuMemory** memory) {
        Result check = Success;
        const size_t size = f.device->GetGpuMemorySize(info, &check);
        void* place = f.allocator.Callbacks().alloc(f.allocator.Callbacks().userData, size, 8, AllocObject);
        placements.push_back(place);
        return f.device->CreateGpuMemory(info, place, memory);
    }
    // Releases storage only and runs no destructors, so a test must have called Destroy on its
    // objects by now.
    void TearDown() override {
        for (void* p : placements) {
            f.allocator.Callbacks().free(f.allocator.Callbacks().userData, p);
        }
    }
    DeviceFixture f;
    std::vector<void*> placements;
};

TEST_F(GpuMemoryTest, ValidationOfCreateInfos) {
    struct Case {
        const char* name;
        GpuMemoryCreateInfo info;
        Result expected;
    };
    GpuMemoryCreateInfo virtualWithHeap = Ordinary();
    virtualWithHeap.flags = 1;
    GpuMemoryCreateInfo noHeaps = Ordinary();
    noHeaps.heapCount = 0;
    GpuMemoryCreateInfo zeroSize = Ordinary(GpuHeapSysUswc, 0);
    // Both the size and the extension are wrong here, so expecting -14 instead of the size error
    // pins the order of the two checks.
    GpuMemoryCreateInfo missingExtension = Ordinary(GpuHeapSysUswc, 0);
    missingExtension.flags = 1u << 8;
    GpuMemoryCreateInfo oddAlignment = Ordinary();
    oddAlignment.alignment = 100;
    GpuMemoryCreateInfo oddSize = Ordinary(GpuHeapSysUswc, 1000);
    GpuMemoryCreateInfo systemOnlyOnLocal = Ordinary(GpuHeapLocalVis);
    systemOnlyOnLocal.flags = 1u << 1;
    GpuMemoryCreateInfo tooManyHeaps = Ordinary();
    tooManyHeaps.heapCount = 5;
    GpuMemoryCreateInfo strayPlacement = Ordinary();
    strayPlacement.placement = 0x1000;
    const Case cases[] = {
        {"ordinary", Ordinary(), Success},
        {"alignment 0 is the default", Ordinary(), Success},
        {"virtual with a heap", virtualWithHeap, ErrorInvalidValue},
        {"no heaps", noHeaps, ErrorInvalidValue},
        {"size 0", zeroSize, ErrorInvalidMemorySize},
        {"extension missing before size", missingExtension, -14},
        {"alignment not a page multiple", oddAlignment, ErrorInvalidAlignment},
        {"size not a page multiple", oddSize, ErrorInvalidMemorySize},
        {"system-only flag on a local heap", systemOnlyOnLocal, ErrorInvalidFlags},
        {"more heaps than the list holds", tooManyHeaps, ErrorInvalidValue},
        {"placement without reuse flag", strayPlacement, ErrorInvalidValue},
    };
    for (const Case& c : cases) {
        Result result = Success;
        f.device->GetGpuMemorySize(c.info, &result);
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

TEST_F(GpuMemoryTest, OrdinaryMemoryMapsAndReportsEvents) {
    struct Events {
        int allocations = 0;
        int releases = 0;
        GpuMemoryEventData last = {};
    } events;
    // A lambda without captures converts to a plain function pointer, so the counters travel
    // through the user pointer. The event data is copied so that it can be checked after the
    // callback has returned.
    f.platform->InstallDeveloperCallback(
        [](void* user, uint32_t, uint32_t type, void* data) {
            auto* e = static_cast<Events*>(user);
            (type == 0 ? e->allocations : e->releases)++;
            e->last = *static_cast<GpuMemoryEventData*>(data);
        },
        &events);
    GpuMemory* memory = nullptr;
    ASSERT_EQ(Create(Ordinary(GpuHeapSysUswc, 8192), &memory), Success);
    EXPECT_EQ(events.allocations, 1);
    EXPECT_EQ(events.last.subtype, GpuMemoryEventOrdinary);
    EXPECT_EQ(events.last.size, 8192u);
    EXPECT_EQ(memory->Alignment(), 4096u);
    EXPECT_TRUE(memory->IsCpuVisible());
    void* cpu = nullptr;
    ASSERT_EQ(memory->Map(&cpu), Success);
    ASSERT_NE(cpu, nullptr);
    static_cast<uint32_t*>(cpu)[0] = 42;
    EXPECT_EQ(memory->Unmap(), Success);
    EXPECT_EQ(memory->Map(nullptr), ErrorInvalidPointer);
    memory->Destroy();
    EXPECT_EQ(events.releases, 1);
    // The callback was given the address of a local, and the platform outlives this test body, so
    // it is removed before events goes out of scope.
    f.platform->InstallDeveloperCallback(nullptr, nullptr);
}

TEST_F(GpuMemoryTest, InvisibleAndVirtualMemoryRefuseMapping) {
    GpuMemory* invisible = nullptr;
    ASSERT_EQ(Create(Ordinary(GpuHeapLocalInvis), &invisible), Success);
    // Starts as a non-null marker, so the nullptr check shows that a refused Map clears its
    // output.
    void* cpu = reinterpret_cast<void*>(1);
    EXPECT_EQ(invisible->Map(&cpu), ErrorMemoryNotCpuVisible);
    EXPECT_EQ(cpu, nullptr);
    EXPECT_EQ(invisible->Unmap(), ErrorMemoryNotCpuVisible);
    invisible->Destroy();

    // Virtual memory names no heap. Its default alignment is 64 KiB, not the 4096 bytes of the
    // ordinary case.
    GpuMemoryCreateInfo info = {};
    info.flags = 1;
    info.size = 64 * 1024;
    GpuMemory* va = nullptr;
    ASSERT_EQ(Create(info, &va), Success);
    EXPECT_EQ(va->Alignment(), 64u * 1024);
    cpu = reinterpret_cast<void*>(1);
    EXPECT_EQ(va->Map(&cpu), ErrorUnavailable);
    EXPECT_EQ(cpu, nullptr);
    EXPECT_EQ(va->SetPriority(1, 0), ErrorUnavailable);
    va->Destroy();
}

TEST_F(GpuMemoryTest, PinnedMemoryMapsWithoutTheOsLayer) {
    void* host = std::aligned_alloc(4096, 8192);
    PinnedGpuMemoryCreateInfo info = {host, 8192, 0, 0};
    Result check = Success;
    const size_t size = f.device->GetPinnedGpuMemorySize(info, &check);
    EXPECT_EQ(check, Success);
    std::unique_ptr<char[]> place(new char[size + 16]);
    // Rounds up to a multiple of 16, which the spare bytes leave room for: 0x1008 + 15 = 0x1017,
    // cut to 0x1010.
    void* aligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(place.get()) + 15) & ~uintptr_t{15});
    GpuMemory* memory = nullptr;
    ASSERT_EQ(f.device->CreatePinnedGpuMemory(info, aligned, &memory), Success);
    auto* test = static_cast<TestGpuMemory*>(memory);
    // Taken after creation, so calls made while creating do not count; Map and Unmap must then add
    // none, since the host pointer is already known.
    const int callsAfterInit = test->osCalls;
    void* cpu = nullptr;
    EXPECT_EQ(memory->Map(&cpu), Success);
    EXPECT_EQ(cpu, host);
    EXPECT_EQ(memory->Unmap(), Success);
    EXPECT_EQ(test->osCalls, callsAfterInit);
    memory->Destroy();

    PinnedGpuMemoryCreateInfo unaligned = {static_cast<char*>(host) + 1, 8192, 0, 0};
    f.device->GetPinnedGpuMemorySize(unaligned, &check);
    EXPECT_EQ(check, ErrorInvalidPointer);
    // The host block still belongs to the test and may go only once the memory object pinned to it
    // has been destroyed.
    std::free(host);
}

TEST_F(GpuMemoryTest, OpenedMemoryKeepsItsPriority) {
    GpuMemoryCreateInfo info = Ordinary();
    info.flags = 1u << 1; // shareable
    GpuMemory* source = nullptr;
    ASSERT_EQ(Create(info, &source), Success);
    Result check = Success;
    const size_t size = f.device->GetSharedGpuMemorySize(source, &check);
    EXPECT_EQ(check, Success);
    std::unique_ptr<char[]> place(new char[size + 16]);
    void* aligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(place.get()) + 15) & ~uintptr_t{15});
    GpuMemory* opened = nullptr;
    ASSERT_EQ(f.device->OpenSharedGpuMemory(source, aligned, &opened), Success);
    EXPECT_EQ(opened->SetPriority(7, 1), ErrorUnavailable);
    // The refused call must leave the value alone: the priority is still 0, not 7.
    EXPECT_EQ(opened->Priority(), 0u);
    EXPECT_EQ(opened->Size(), source->Size());
    opened->Destroy();
    source->Destroy();
}

TEST_F(GpuMemoryTest, DestroyRunsTheDestructorWithoutFreeing) {
    const uint64_t before = f.allocator.Outstanding();
    GpuMemory* memory = nullptr;
    ASSERT_EQ(Create(Ordinary(), &memory), Success);
    EXPECT_EQ(f.allocator.Outstanding(), before + 1);
    memory->Destroy();
    // The one allocation left is the storage taken by Create. Destroy ends the object without
    // returning it, and TearDown frees it.
    EXPECT_EQ(f.allocator.Outstanding(), before + 1);
}

} // namespace

namespace {

using namespace Platform;
using namespace TestDoubles;

TEST(SvmGpuMemory, UnsupportedWithoutPlatformSupportAndChecksSizes) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    SvmGpuMemoryCreateInfo info = {};
    info.size = 8192;
    info.alignment = 4096;
    Result check = Success;
    const size_t size = f.device->GetSvmGpuMemorySize(info, &check);
    EXPECT_EQ(check, Success);
    info.alignment = 100;
    f.device->GetSvmGpuMemorySize(info, &check);
    EXPECT_EQ(check, ErrorInvalidAlignment);
    info.alignment = 4096;
    info.size = 100;
    f.device->GetSvmGpuMemorySize(info, &check);
    EXPECT_EQ(check, ErrorInvalidMemorySize);
    std::unique_ptr<char[]> place(new char[size + 16]);
    GpuMemory* memory = reinterpret_cast<GpuMemory*>(1);
    // info still holds the bad size of 100, yet the answer is Unsupported, so missing support is
    // reported ahead of the size. A null storage pointer, tried last, is in turn reported ahead of
    // missing support.
    EXPECT_EQ(f.device->CreateSvmGpuMemory(info, place.get(), &memory), Unsupported);
    EXPECT_EQ(memory, nullptr);
    EXPECT_EQ(f.device->CreateSvmGpuMemory(info, nullptr, &memory), ErrorInvalidPointer);
}

} // namespace
