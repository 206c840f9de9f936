/*
 * Checks GPU memory objects against a simulated kernel, running the same tests over the older and
 * the newer kernel interface, chosen by one bool parameter. A test creates memory through the
 * device into a block the fixture allocates, then compares what the object reports with the
 * kernel's own records of allocations, escapes, keyed mutexes and GPU waits. The fixture keeps the
 * created objects in lists, because they have to be destroyed before the device they came from:
 * queues first, then memories, then the device. Tests that need another adapter close the one
 * SetUp opened and open their own before creating anything.
 */
#include "DeviceFixture.h"
#include "core/AllocCallbacks.h"
#include "wddm/AllocationPrivateData.h"
#include "wddm/DeviceWddm1.h"
#include "wddm/DeviceWddm2.h"
#include "wddm/GpuMemory.h"
#include "wddm/QueueWddm1.h"
#include "wddm/QueueWddm2.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace wddmtest;
using ::Platform::Result;

constexpr uint64_t MiB = 1ull << 20;

// Copying the bytes allows a read at any offset of the private data, with no demand on alignment.
uint32_t Dword(const uint8_t* p, size_t offset) {
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

uint64_t Qword(const uint8_t* p, size_t offset) {
    uint64_t v;
    std::memcpy(&v, p + offset, 8);
    return v;
}

// Memory made through the device's placement interface, destroyed with the test.
class GpuMemoryTest : public RealDeviceTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { OpenWith(GpuJson(141, 1)); }
    // Takes the JSON of one GPU, or of several joined by commas for a linked adapter, and points
    // device at the first. A device that is already open has to be closed first. A failed ASSERT
    // here returns from this helper only, so the calling test carries on.
    void OpenWith(const std::string& gpu) {
        ASSERT_EQ(Open({AdapterJson(gpu, GetParam())}), ::Platform::Success);
        device = Dev(0);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(StartDevice(device), ::Platform::Success);
    }
    // Queues go before the memories they may have worked on, and both go before the base class
    // closes the device. Destroy ends the object but leaves its block, which is then freed through
    // the object's pointer; that works because the object sits at the very start of the block.
    void TearDown() override {
        DropQueues();
        for (auto* m : memories) {
            m->Destroy();
            std::free(static_cast<void*>(m));
        }
        memories.clear();
        RealDeviceTest::TearDown();
    }
    // Creates on the first device, the one OpenWith stored.
    Result Create(uint64_t size, uint32_t heap, Wddm::GpuMemory** out, uint32_t flags = 0) {
        return CreateOn(device, size, heap, out, flags);
    }
    // Virtual memory (flags bit 0) names no heap.
    Result CreateOn(Wddm::Device* on, uint64_t size, uint32_t heap, Wddm::GpuMemory** out, uint32_t flags = 0) {
        ::Platform::GpuMemoryCreateInfo ci{};
        ci.flags = flags;
        ci.size = size;
        ci.alignment = 0x10000;
        ci.heapCount = (flags & 1u) != 0 ? 0 : 1;
        ci.heaps[0] = heap;
        ci.priority = 2;
        Result r = ::Platform::Success;
        const size_t bytes = on->GetGpuMemorySize(ci, &r);
        // A refused size query returns before out is written, so callers start their pointer at
        // nullptr.
        if (r != ::Platform::Success) {
            return r;
        }
        // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is
        // rounded up: 1000 bytes become 1063 / 64 = 16 blocks, or 1024 bytes.
        void* placement = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
        ::Platform::GpuMemory* memory = nullptr;
        r = on->CreateGpuMemory(ci, placement, &memory);
        *out = nullptr;
        // The pointer decides here, not the result: a creation may return a warning such as
        // TooManyFlippableAllocations together with a usable memory, which must be kept and later
        // destroyed. Without a memory the block has no other owner and is freed at once.
        if (memory == nullptr) {
            std::free(placement);
            return r;
        }
        memories.push_back(memory);
        *out = static_cast<Wddm::GpuMemory*>(memory);
        return r;
    }
    // An unknown handle fails the test but still returns a zeroed record, so the caller's
    // comparisons go on to run against zeros.
    static KmtAllocation Kernel(uint32_t handle) {
        KmtAllocation a{};
        EXPECT_TRUE(KmtGetAllocation(handle, &a)) << handle;
        return a;
    }

    // A universal queue of the device's kernel interface.
    Wddm::Queue* MakeQueue(Wddm::Device* on) {
        ::Platform::QueueCreateInfo ci{};
        ci.queueType = ::Platform::QueueTypeUniversal;
        ci.engineType = ::Platform::EngineTypeUniversal;
        Result r = ::Platform::Success;
        Wddm::Queue* q = nullptr;
        if (GetParam()) {
            // The cast holds because OpenWith opened the device with the same parameter, so the
            // device and queue classes match.
            auto* newer = new Wddm::QueueWddm2(static_cast<Wddm::DeviceWddm2*>(on), ci);
            q = newer;
            r = newer->InitKernelObjects();
        } else {
            auto* older = new Wddm::QueueWddm1(static_cast<Wddm::DeviceWddm1*>(on), ci);
            q = older;
            r = older->InitKernelObjects();
        }
        // Listed before the checks below, so a queue whose kernel objects failed to initialise is
        // still dropped at the end.
        queues.push_back(q);
        EXPECT_EQ(r, ::Platform::Success);
        EXPECT_NE(q->ContextHandle(), 0u);
        return q;
    }
    // May run twice in one test, once from the test and again from TearDown; the cleared list
    // makes the second run do nothing.
    void DropQueues() {
        for (auto* q : queues) {
            // Plain operator delete releases the storage without running a destructor, so Destroy
            // has to do all of the object's own cleanup first.
            q->Destroy();
            ::operator delete(q);
        }
        queues.clear();
    }
    // Opens the second device of a linked adapter of two GPUs.
    Wddm::Device* OpenLinked() {
        // This is the base class's TearDown, which closes the device without going through the
        // queues and memories lists. Call OpenLinked before making either, or they would outlive
        // their device.
        RealDeviceTest::TearDown();
        OpenWith(GpuJson(141, 1) + "," + GpuJson(141, 1));
        auto* other = static_cast<Wddm::Device*>(real->GetDevice(1));
        // EXPECT is used because ASSERT cannot return from a function that has a return value; the
        // caller has to check for null.
        EXPECT_NE(other, nullptr);
        if (other != nullptr) {
            EXPECT_EQ(StartDevice(other), ::Platform::Success);
        }
        return other;
    }
    // Opens on one device a memory that belongs to another. On success the memories list owns the
    // new object and its block; on failure the block is freed and null comes back.
    Wddm::GpuMemory* OpenPeer(Wddm::Device* on, Wddm::GpuMemory* source) {
        Result r = ::Platform::Success;
        void* placement = std::aligned_alloc(64, (on->GetPeerGpuMemorySize(source, &r) + 63) / 64 * 64);
        ::Platform::GpuMemory* opened = nullptr;
        EXPECT_EQ(on->OpenPeerGpuMemory(source, placement, &opened), ::Platform::Success);
        if (opened == nullptr) {
            std::free(placement);
            return nullptr;
        }
        memories.push_back(opened);
        return static_cast<Wddm::GpuMemory*>(opened);
    }

    // Replaced by each OpenWith, so a pointer saved before a reopening is stale.
    Wddm::Device* device = nullptr;
    // Owns the objects and the blocks they were placed in. Whoever destroys an entry early must
    // also take it out, or TearDown would destroy it again.
    std::vector<::Platform::GpuMemory*> memories;
    std::vector<Wddm::Queue*> queues;
};

TEST_P(GpuMemoryTest, AllocationCarriesItsPrivateData) {
    Wddm::GpuMemory* m = nullptr;
    ASSERT_EQ(Create(2 * MiB, 0, &m), ::Platform::Success);
    ASSERT_EQ(m->AllocationCount(), 1u);
    ASSERT_NE(m->GpuVirtAddr(), 0u);
    const KmtAllocation a = Kernel(m->Allocation(0));
    EXPECT_EQ(a.size, 2 * MiB);
    EXPECT_EQ(a.device, device->KernelDeviceHandle());
    ASSERT_GE(a.privateDataSize, Wddm::PrivateDataFixedSize + Wddm::PrivateDataTailSize);
    // The data starts with its own total size, and a record whose first dword is 128 follows at
    // byte 8. That is why the offsets are written as 8 + n: the size is at byte 104 and the
    // address at byte 112.
    EXPECT_EQ(Dword(a.privateData, 0), a.privateDataSize);
    EXPECT_EQ(Dword(a.privateData, 8), 128u);
    EXPECT_EQ(Qword(a.privateData, 8 + 96), 2 * MiB);
    EXPECT_EQ(a.privateData[8 + 24], 1u) << "heap 0 is the first segment preference";
    // The older interface picks the GPU address first and passes it down in the private data. With
    // the newer one the kernel picks it, and the object's address differs from the kernel's by the
    // device's AddressOffset.
    if (!GetParam()) {
        EXPECT_EQ(Qword(a.privateData, 8 + 104), m->GpuVirtAddr()) << "the driver placed it before creation";
    } else {
        EXPECT_EQ(a.gpuVa + device->AddressOffset(), m->GpuVirtAddr()) << "the kernel mapped it";
    }
}

TEST_P(GpuMemoryTest, LargeInvisibleMemoryIsSplitInto128MiBPieces) {
    // Memory in heap 1 is cut into 128 MiB pieces with the rest in the last one, so 300 MiB gives
    // 128 + 128 + 44. The same 300 MiB in heap 0 stays a single allocation.
    struct Case {
        uint64_t size;
        uint32_t heap;
        std::vector<uint64_t> pieces;
    } cases[] = {
        {256 * MiB, 1, {128 * MiB, 128 * MiB}},
        {300 * MiB, 1, {128 * MiB, 128 * MiB, 44 * MiB}},
        {300 * MiB, 0, {300 * MiB}},
    };
    for (const auto& c : cases) {
        Wddm::GpuMemory* m = nullptr;
        const Result r = Create(c.size, c.heap, &m);
        ASSERT_EQ(r, ::Platform::Success) << c.size << " heap " << c.heap;
        ASSERT_EQ(m->AllocationCount(), c.pieces.size());
        for (uint32_t i = 0; i < c.pieces.size(); ++i) {
            const KmtAllocation a = Kernel(m->Allocation(i));
            EXPECT_EQ(a.size, c.pieces[i]) << i;
            EXPECT_EQ(Qword(a.privateData, 8 + 96), c.pieces[i]) << i;
            if (!GetParam()) {
                // The pieces lie back to back in the address space: the third piece of the 300 MiB
                // memory is expected at the base plus 2 * 128 = 256 MiB.
                EXPECT_EQ(Qword(a.privateData, 8 + 104), m->GpuVirtAddr() + i * 128 * MiB) << i;
            }
        }
        // Create appended this memory last, so the back of the list is the one to destroy before
        // the next case.
        memories.back()->Destroy();
        std::free(static_cast<void*>(memories.back()));
        memories.pop_back();
    }
}

TEST_P(GpuMemoryTest, MapUnmapPriorityAndDestroyReachTheKernel) {
    Wddm::GpuMemory* m = nullptr;
    ASSERT_EQ(Create(64 * 1024, 0, &m), ::Platform::Success);
    // Kept apart from the object, because the last check asks the kernel about this handle after
    // the object is gone.
    const uint32_t handle = m->Allocation(0);
    void* cpu = nullptr;
    ASSERT_EQ(m->Map(&cpu), ::Platform::Success);
    ASSERT_NE(cpu, nullptr);
    std::memset(cpu, 0x5A, 64);
    EXPECT_EQ(Kernel(handle).locks, 1u);
    EXPECT_EQ(m->Unmap(), ::Platform::Success);
    EXPECT_EQ(Kernel(handle).locks, 0u);

    EXPECT_EQ(m->SetPriority(5, 3), ::Platform::Success);
    // The second argument is scaled by 256 and added to the value for level 5: 0xC8000000 + 3 *
    // 256 = 0xC8000300.
    EXPECT_EQ(Kernel(handle).priority, 0xC8000000u + 3 * 256);

    memories.back()->Destroy();
    std::free(static_cast<void*>(memories.back()));
    memories.pop_back();
    KmtAllocation gone{};
    EXPECT_FALSE(KmtGetAllocation(handle, &gone));
}

TEST_P(GpuMemoryTest, KernelFailuresAreTheResult) {
    struct Case {
        const char* thunk;
        uint32_t status;
        Result result;
    } cases[] = {
        {"D3DKMTCreateAllocation", 0xC01E0100u, ::Platform::ErrorOutOfGpuMemory},
        {"D3DKMTCreateAllocation", 0xC000000Du, ::Platform::ErrorInvalidValue},
    };
    // A first memory makes the older interface's page tables for the span,
    // so the injected failures reach the memories themselves.
    Wddm::GpuMemory* m = nullptr;
    ASSERT_EQ(Create(64 * 1024, 0, &m), ::Platform::Success);
    for (const auto& c : cases) {
        // The failure hits a single call, so each case has to arm it again and the memory made
        // above stays usable.
        KmtFailNextCall(c.thunk, c.status);
        Wddm::GpuMemory* failed = nullptr;
        EXPECT_EQ(Create(64 * 1024, 0, &failed), c.result) << c.thunk;
    }
    // Armed before Map, yet Map succeeds, since locking does not go through the unlock call; the
    // failure waits for Unmap.
    KmtFailNextCall(GetParam() ? "D3DKMTUnlock2" : "D3DKMTUnlock", 0xC000000Du);
    void* cpu = nullptr;
    ASSERT_EQ(m->Map(&cpu), ::Platform::Success);
    EXPECT_EQ(m->Unmap(), GetParam() ? ::Platform::ErrorInvalidValue : -25) << "the older interface reports -25";
}

// Destroys one memory before the end of the test and removes it from the list, so TearDown does
// not touch it again. A pointer that is not in the list is ignored. The return right after erase
// matters, because erase invalidates the iterator.
void Drop(std::vector<::Platform::GpuMemory*>& memories, ::Platform::GpuMemory* m) {
    for (auto it = memories.begin(); it != memories.end(); ++it) {
        if (*it == m) {
            m->Destroy();
            std::free(static_cast<void*>(m));
            memories.erase(it);
            return;
        }
    }
}

// Counts the logged escapes with this code from index from onwards; callers take that index from
// KmtEscapeCount just before the action under test. When last is given it ends up holding the
// newest match, and it stays untouched if there is none.
uint32_t EscapesOf(uint32_t code, uint32_t from, KmtEscape* last = nullptr) {
    uint32_t n = 0;
    for (uint32_t i = from; i < KmtEscapeCount(); ++i) {
        KmtEscape e{};
        if (KmtGetEscape(i, &e) && e.code == code) {
            ++n;
            if (last != nullptr) {
                *last = e;
            }
        }
    }
    return n;
}

TEST_P(GpuMemoryTest, CpuAccessIsAnnouncedWhenTheKernelAsksForIt) {
    struct Case {
        bool kernelAsks;
        uint32_t heap;
        // Escapes expected over one Map and Unmap pair. Two means one for the start of the access
        // and one for its end, so half of it is the access count while the memory is mapped.
        uint32_t notices;
    } cases[] = {
        {false, 0, 0}, {true, 0, 2}, {true, 2, 0}, // memory of the system heaps only is never announced
    };
    for (const Case& c : cases) {
        // Whether the kernel asks for notices is part of the adapter's description, so each case
        // closes the device and opens a new one.
        RealDeviceTest::TearDown();
        memories.clear();
        OpenWith(c.kernelAsks ? R"({"familyId": 141, "revisionId": 1, "cpuAccessNotices": true})" : GpuJson(141, 1));
        Wddm::GpuMemory* m = nullptr;
        ASSERT_EQ(Create(64 * 1024, c.heap, &m), ::Platform::Success);
        const uint32_t before = KmtEscapeCount();
        void* cpu = nullptr;
        ASSERT_EQ(m->Map(&cpu), ::Platform::Success);
        EXPECT_EQ(Kernel(m->Allocation(0)).cpuAccesses, c.notices / 2) << c.heap;
        ASSERT_EQ(m->Unmap(), ::Platform::Success);
        EXPECT_EQ(Kernel(m->Allocation(0)).cpuAccesses, 0u);
        EXPECT_EQ(EscapesOf(0x1003803, before), c.notices) << c.kernelAsks << " heap " << c.heap;
        Drop(memories, m);
    }
}

TEST_P(GpuMemoryTest, AFailedAnnouncementKeepsTheMemoryUnmapped) {
    RealDeviceTest::TearDown();
    OpenWith(R"({"familyId": 141, "revisionId": 1, "cpuAccessNotices": true})");
    Wddm::GpuMemory* m = nullptr;
    ASSERT_EQ(Create(64 * 1024, 0, &m), ::Platform::Success);
    // Makes the announcing escape come back with an error, which Map has to pass on as
    // ErrorUnknown.
    KmtSetEscapeReplyStatus(5);
    void* cpu = nullptr;
    EXPECT_EQ(m->Map(&cpu), ::Platform::ErrorUnknown);
    // Reset at once, so that later escapes, including those sent while the test is torn down, do
    // not fail as well.
    KmtSetEscapeReplyStatus(0);
    // No lock may remain after the failed Map, because the caller received no mapping and will not
    // call Unmap.
    EXPECT_EQ(Kernel(m->Allocation(0)).locks, 0u);
}

TEST_P(GpuMemoryTest, PrimariesAreCountedOnTheAdapter) {
    constexpr uint32_t kPrimary = 1u << 3;
    Wddm::Adapter* adapter = device->GetAdapter();
    std::vector<Wddm::GpuMemory*> primaries;
    // Fills the adapter exactly to its limit; none of these creations may give the warning yet.
    for (uint32_t i = 0; i < Wddm::Device::MaxPrimaries; ++i) {
        Wddm::GpuMemory* m = nullptr;
        ASSERT_EQ(Create(64 * 1024, 0, &m, kPrimary), ::Platform::Success) << i;
        EXPECT_NE(m->OsFlags() & Wddm::GpuMemory::OsCountedPrimary, 0u);
        primaries.push_back(m);
    }
    Wddm::GpuMemory* plain = nullptr;
    ASSERT_EQ(Create(64 * 1024, 0, &plain), ::Platform::Success);
    // The plain memory made just before does not count, so the total is still the limit itself.
    EXPECT_EQ(adapter->PrimaryCount(), Wddm::Device::MaxPrimaries);
    // One too many is made all the same, with a warning.
    Wddm::GpuMemory* extra = nullptr;
    ASSERT_EQ(Create(64 * 1024, 0, &extra, kPrimary), ::Platform::TooManyFlippableAllocations);
    ASSERT_NE(extra, nullptr);
    EXPECT_NE(extra->Allocation(0), 0u);
    EXPECT_EQ(adapter->PrimaryCount(), Wddm::Device::MaxPrimaries + 1);
    Drop(memories, extra);
    Drop(memories, primaries[0]);
    // One above the limit, less the extra and one primary, leaves MaxPrimaries - 1. Dropping the
    // plain memory afterwards must not lower it further.
    EXPECT_EQ(adapter->PrimaryCount(), Wddm::Device::MaxPrimaries - 1);
    Drop(memories, plain);
    EXPECT_EQ(adapter->PrimaryCount(), Wddm::Device::MaxPrimaries - 1);
}

TEST_P(GpuMemoryTest, MappedSharedSurfaceTakesTheKernelsAddress) {
    ::Platform::GpuMemoryCreateInfo ci{};
    // The create info is filled by hand and passed to Init directly, because the surface's two
    // kernel values travel in a second structure that Create does not offer.
    ci.flags = 1u << 13;
    ci.size = 4 * MiB;
    ci.alignment = 0x10000;
    ci.heapCount = 1;
    ci.priority = 2;
    ::Platform::GpuMemoryInternalCreateInfo ii{};
    ii.kernelValue = 0x1234000;
    ii.osValue64 = 0x5678000;
    const uint32_t before = KmtEscapeCount();
    void* placement = std::aligned_alloc(64, 4096);
    auto* m = static_cast<Wddm::GpuMemory*>(device->ConstructGpuMemoryObject(placement));
    // Listed before Init, so the object is destroyed with the test even if Init fails.
    memories.push_back(m);
    ASSERT_EQ(m->Init(ci, ii), ::Platform::Success);
    EXPECT_EQ(m->GpuVirtAddr(), 0x7F0000000000u) << "the simulated driver's first surface address";
    EXPECT_EQ(m->AllocationCount(), 0u);
    EXPECT_EQ(m->OsFlags() & Wddm::GpuMemory::OsOwnsAllocations, 0u);
    // 0x3003c03 is also the code counted as the unmapping at the end of this test. Setting up the
    // mapping sends one of those and two of 0x3003b03.
    EXPECT_EQ(EscapesOf(0x3003c03, before), 1u);
    EXPECT_EQ(EscapesOf(0x3003b03, before), 2u);
    // A second mapping of the same surface is refused by the kernel.
    void* again = std::aligned_alloc(64, 4096);
    auto* twice = static_cast<Wddm::GpuMemory*>(device->ConstructGpuMemoryObject(again));
    // Both mappings use the same kernel values. The refused object stays out of the memories list,
    // so the test destroys it and frees its block by hand.
    EXPECT_EQ(twice->Init(ci, ii), ::Platform::ErrorUnknown);
    // Its destruction must not unmap the surface the first memory holds.
    uint32_t beforeUnmap = KmtEscapeCount();
    twice->Destroy();
    std::free(again);
    EXPECT_EQ(EscapesOf(0x3003c03, beforeUnmap), 0u);
    KmtEscape last{};
    beforeUnmap = KmtEscapeCount();
    Drop(memories, m);
    // Exactly one unmapping is sent when the memory that really holds the surface goes, and last
    // receives it for the check below.
    ASSERT_EQ(EscapesOf(0x3003c03, beforeUnmap, &last), 1u);
    EXPECT_EQ(last.hardwareAccess, 1u) << "unmapping touches the hardware";
}

TEST_P(GpuMemoryTest, KernelAddressesAreReadForMemoryMadeForTheQuery) {
    Wddm::GpuMemory* plain = nullptr;
    ASSERT_EQ(Create(64 * 1024, 0, &plain), ::Platform::Success);
    // Memory created without flag bit 12 has no kernel addresses to read, and the query says so
    // with an error.
    EXPECT_EQ(plain->QueryKernelAddresses(), ::Platform::ErrorOutOfGpuMemory);
    Wddm::GpuMemory* m = nullptr;
    ASSERT_EQ(Create(64 * 1024, 0, &m, 1u << 12), ::Platform::Success);
    ASSERT_EQ(m->QueryKernelAddresses(), ::Platform::Success);
    const KmtAllocation a = Kernel(m->Allocation(0));
    EXPECT_EQ(m->AddressField(0), a.gpuVa);
    EXPECT_NE(m->AddressField(1), 0u);
    // Field 2 is field 1 moved by the distance between the object's address and the kernel's: if
    // the object's lies D above the kernel's, field 2 is field 1 + D.
    EXPECT_EQ(m->AddressField(2), m->GpuVirtAddr() - a.gpuVa + m->AddressField(1));
    if (GetParam()) {
        ::Platform::GpuMemory* list[] = {m, plain};
        // The count limits the list: with 1 only m is asked and the query succeeds, with 2 the
        // plain memory is included and fails the whole query.
        EXPECT_EQ(device->QueryGpuMemoryKernelAddresses(nullptr, 1, list), ::Platform::Success);
        EXPECT_EQ(device->QueryGpuMemoryKernelAddresses(nullptr, 2, list), ::Platform::ErrorOutOfGpuMemory);
    }
}

TEST_P(GpuMemoryTest, SharedMemoryOpensItsKeyedMutexOnFirstAcquire) {
    constexpr uint32_t kShareable = 1u << 2;
    Wddm::GpuMemory* m = nullptr;
    ASSERT_EQ(Create(64 * 1024, 0, &m, kShareable), ::Platform::Success);
    ASSERT_NE(m->GlobalShareHandle(), 0u);
    ASSERT_NE(m->ResourceHandle(), 0u);
    // Sharing alone does not open the mutex; the first acquire does, so the handle is still zero
    // here.
    EXPECT_EQ(m->KeyedMutexHandle(), 0u);

    ASSERT_EQ(m->AcquireKeyedMutex(0, 1000), ::Platform::Success);
    ASSERT_NE(m->KeyedMutexHandle(), 0u);
    EXPECT_NE(m->KeyedSyncHandle(), 0u);
    // Nothing has been released yet, so the fence value is still at its start.
    EXPECT_EQ(m->KeyedFence(), 0u);
    KmtKeyedMutex state{};
    ASSERT_TRUE(KmtGetKeyedMutex(m->KeyedMutexHandle(), &state));
    EXPECT_EQ(state.held, 1u);
    // Held, so a second acquire runs out of time; the mutex is opened once.
    const uint32_t handle = m->KeyedMutexHandle();
    EXPECT_EQ(m->AcquireKeyedMutex(0, 10), ::Platform::Timeout);
    EXPECT_EQ(m->KeyedMutexHandle(), handle);

    // The memory's own allocations die with it, and so do its openings.
    const uint32_t allocation = m->Allocation(0);
    Drop(memories, m);
    EXPECT_FALSE(KmtGetKeyedMutex(handle, &state));
    KmtAllocation gone{};
    EXPECT_FALSE(KmtGetAllocation(allocation, &gone));
}

TEST_P(GpuMemoryTest, KeyedMutexOpeningFailuresAreTheResult) {
    Wddm::GpuMemory* plain = nullptr;
    ASSERT_EQ(Create(64 * 1024, 0, &plain), ::Platform::Success);
    EXPECT_EQ(plain->AcquireKeyedMutex(0, 10), ::Platform::ErrorInvalidValue) << "memory that was never shared";
    Wddm::GpuMemory* m = nullptr;
    ASSERT_EQ(Create(64 * 1024, 0, &m, 1u << 2), ::Platform::Success);
    // These are the calls an opening goes through. After each failure the mutex must still count
    // as unopened, otherwise the next round would not reach its armed call and would succeed
    // instead.
    for (const char* thunk :
         {"D3DKMTQueryResourceInfo", "D3DKMTOpenResource", "D3DKMTOpenKeyedMutex", "D3DKMTOpenSynchronizationObject"}) {
        KmtFailNextCall(thunk, 0xC0000017u);
        EXPECT_EQ(m->AcquireKeyedMutex(0, 10), ::Platform::ErrorOutOfMemory) << thunk;
    }
    EXPECT_EQ(m->AcquireKeyedMutex(0, 10), ::Platform::Success);
}

TEST_P(GpuMemoryTest, PeerMemoryOfALinkedAdapterReachesTheOtherGpu) {
    RealDeviceTest::TearDown();
    OpenWith(GpuJson(141, 1) + "," + GpuJson(141, 1));
    auto* other = static_cast<Wddm::Device*>(real->GetDevice(1));
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->GpuIndex(), 1u);
    ASSERT_EQ(StartDevice(other), ::Platform::Success);

    Wddm::GpuMemory* source = nullptr;
    ASSERT_EQ(Create(2 * MiB, 0, &source), ::Platform::Success);
    const uint32_t before = KmtEscapeCount();
    Result r = ::Platform::Success;
    void* placement = std::aligned_alloc(64, (other->GetPeerGpuMemorySize(source, &r) + 63) / 64 * 64);
    ::Platform::GpuMemory* opened = nullptr;
    ASSERT_EQ(other->OpenPeerGpuMemory(source, placement, &opened), ::Platform::Success);
    auto* peer = static_cast<Wddm::GpuMemory*>(opened);
    memories.push_back(peer);
    // The peer names the source's allocation without owning it, at an
    // address of the other GPU.
    EXPECT_EQ(peer->Allocation(0), source->Allocation(0));
    EXPECT_EQ(peer->OsFlags() & Wddm::GpuMemory::OsOwnsAllocations, 0u);
    EXPECT_NE(peer->GpuVirtAddr(), 0u);
    // The older interface tells the kernel about the peer mapping with an escape of its own, and
    // takes it back with another when the peer is dropped.
    if (!GetParam()) {
        EXPECT_EQ(EscapesOf(0x1002003, before), 1u) << "the kernel hears of the peer mapping";
    }
    // Residency of a peer goes to the source's own device.
    const ::Platform::GpuMemoryRef ref{0, peer};
    if (GetParam()) {
        EXPECT_EQ(other->AddGpuMemoryReferences(1, &ref, nullptr, 0), ::Platform::Success);
        ::Platform::IGpuMemory* list[] = {peer};
        EXPECT_EQ(other->RemoveGpuMemoryReferences(1, list, nullptr), ::Platform::Success);
    }
    const uint32_t beforeClose = KmtEscapeCount();
    // The peer belongs to the second device, so it has to go before that device is cleaned up at
    // the end.
    Drop(memories, peer);
    KmtAllocation still{};
    EXPECT_TRUE(KmtGetAllocation(source->Allocation(0), &still)) << "the source keeps its allocation";
    if (!GetParam()) {
        KmtEscape closed{};
        ASSERT_EQ(EscapesOf(0x1002303, beforeClose, &closed), 1u);
        EXPECT_EQ(closed.packetSize, 264u);
    }
    // The test started the second device itself and cleans it up here; the source belongs to the
    // first device and is left to TearDown.
    other->Cleanup();
}

TEST_P(GpuMemoryTest, MemoryOpenedFromAnotherLeavesItsAllocationsAlive) {
    Wddm::GpuMemory* source = nullptr;
    ASSERT_EQ(Create(2 * MiB, 0, &source, 1u << 2), ::Platform::Success);
    const uint32_t before = KmtEscapeCount();
    Result r = ::Platform::Success;
    void* placement = std::aligned_alloc(64, (device->GetSharedGpuMemorySize(source, &r) + 63) / 64 * 64);
    ::Platform::GpuMemory* opened = nullptr;
    ASSERT_EQ(device->OpenSharedGpuMemory(source, placement, &opened), ::Platform::Success);
    auto* shared = static_cast<Wddm::GpuMemory*>(opened);
    memories.push_back(shared);
    // The opening shares the allocation and resource handles of the source, but dropping it must
    // not free them, which the last check confirms.
    EXPECT_EQ(shared->Allocation(0), source->Allocation(0));
    EXPECT_EQ(shared->ResourceHandle(), source->ResourceHandle());
    EXPECT_NE(shared->GpuVirtAddr(), 0u);
    if (!GetParam()) {
        EXPECT_EQ(EscapesOf(0x1001f03, before), 1u) << "the kernel hears where the opening lives";
    }
    Drop(memories, shared);
    KmtAllocation still{};
    EXPECT_TRUE(KmtGetAllocation(source->Allocation(0), &still));
}

TEST_P(GpuMemoryTest, KeyedMutexWaitsAndSignalsLandOnTheQueuesContext) {
    Wddm::GpuMemory* m = nullptr;
    ASSERT_EQ(Create(64 * 1024, 0, &m, 1u << 2), ::Platform::Success);
    Wddm::Queue* queue = MakeQueue(device);
    const uint32_t context = queue->ContextHandle();
    // The steps run in order on one mutex, and each depends on the state the previous one left. A
    // release raises the fence value by one, and an acquire makes the GPU wait for the value last
    // released. The releases with keys 5, 0 and 9 therefore signal 1, 2 and 3, while the acquires
    // wait for 0, 1 and 2. An acquire that names another key than the last release runs out of
    // time.
    const struct {
        const char* what;
        bool release;
        uint64_t key;
        uint32_t milliseconds;
        Result result;
        int64_t fence; // the value the GPU waits for or signals; -1: nothing reaches the GPU
    } steps[] = {
        {"the first acquire takes key 0", false, 0, 1000, ::Platform::Success, 0},
        {"held, so another acquire runs out of time", false, 0, 10, ::Platform::Timeout, -1},
        {"a release signals the next value and hands key 5 on", true, 5, 0, ::Platform::Success, 1},
        {"key 0 was not handed on", false, 0, 10, ::Platform::Timeout, -1},
        {"key 5 takes it after the released value", false, 5, 10, ::Platform::Success, 1},
        {"released again with key 0", true, 0, 0, ::Platform::Success, 2},
        {"key 0 takes it once more", false, 0, 10, ::Platform::Success, 2},
        {"and hands it to key 9", true, 9, 0, ::Platform::Success, 3},
    };
    for (const auto& step : steps) {
        // The count doubles as the index of the entry this step is about to add, which is read
        // back further down.
        const uint32_t before = KmtGpuSyncCount(context);
        const Result r = step.release ? queue->KeyedMutexReleaseSync(m, step.key)
                                      : queue->KeyedMutexAcquireSync(m, step.key, step.milliseconds);
        EXPECT_EQ(r, step.result) << step.what;
        // A timed-out acquire must leave the queue's context alone; a wait queued there would hold
        // up the GPU for a mutex nobody got.
        if (step.fence < 0) {
            EXPECT_EQ(KmtGpuSyncCount(context), before) << step.what;
            continue;
        }
        ASSERT_EQ(KmtGpuSyncCount(context), before + 1) << step.what;
        KmtGpuSync sync{};
        ASSERT_TRUE(KmtGetGpuSync(context, before, &sync));
        EXPECT_EQ(sync.signal, step.release ? 1u : 0u) << step.what;
        EXPECT_EQ(sync.object, m->KeyedSyncHandle()) << step.what;
        EXPECT_EQ(sync.value, static_cast<uint64_t>(step.fence)) << step.what;
        EXPECT_EQ(m->KeyedFence(), static_cast<uint64_t>(step.fence)) << step.what;
        KmtKeyedMutex state{};
        ASSERT_TRUE(KmtGetKeyedMutex(m->KeyedMutexHandle(), &state));
        EXPECT_EQ(state.held, step.release ? 0u : 1u) << step.what;
        if (step.release) {
            // The mutex remembers the key and value of the release, and these decide who may
            // acquire next and what the GPU waits for.
            EXPECT_EQ(state.key, step.key) << step.what;
            EXPECT_EQ(state.fence, static_cast<uint64_t>(step.fence)) << step.what;
        }
    }
    EXPECT_EQ(queue->KeyedMutexAcquireSync(nullptr, 0, 10), ::Platform::ErrorInvalidPointer);
    EXPECT_EQ(queue->KeyedMutexReleaseSync(nullptr, 0), ::Platform::ErrorInvalidPointer);
    Wddm::GpuMemory* plain = nullptr;
    ASSERT_EQ(Create(64 * 1024, 0, &plain), ::Platform::Success);
    EXPECT_EQ(queue->KeyedMutexReleaseSync(plain, 0), ::Platform::ErrorInvalidValue) << "never shared";
}

TEST_P(GpuMemoryTest, AnAcquireOnTheQueueBlocksUntilAReleaseWithItsKey) {
    Wddm::GpuMemory* m = nullptr;
    ASSERT_EQ(Create(64 * 1024, 0, &m, 1u << 2), ::Platform::Success);
    Wddm::Queue* queue = MakeQueue(device);
    Wddm::Queue* otherQueue = MakeQueue(device);
    // The first queue takes the mutex before the thread starts, so the waiter is sure to find it
    // held.
    ASSERT_EQ(queue->KeyedMutexAcquireSync(m, 0, 1000), ::Platform::Success);

    // The kernel's ordering of acquire and release also orders the memory's
    // fence value between the two threads.
    std::atomic<bool> done{false};
    Result waited = ::Platform::ErrorUnknown;
    std::thread waiter([&] {
        waited = otherQueue->KeyedMutexAcquireSync(m, 7, 5000);
        done = true;
    });
    // Gives the waiter time to run. The check can catch an acquire that returns too early, but a
    // slow thread does not make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done) << "the mutex is held";
    ASSERT_EQ(queue->KeyedMutexReleaseSync(m, 8), ::Platform::Success);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done) << "released to another key";
    // The mutex now belongs to key 8, so it has to be taken with 8 before it can be released to
    // the waiter's key 7.
    ASSERT_EQ(queue->KeyedMutexAcquireSync(m, 8, 1000), ::Platform::Success);
    ASSERT_EQ(queue->KeyedMutexReleaseSync(m, 7), ::Platform::Success);
    // The result is a plain variable written by the thread, so it is read only after the join.
    waiter.join();
    EXPECT_EQ(waited, ::Platform::Success);
    // The release to key 8 signalled 1 and the release to key 7 signalled 2, so the waiter's queue
    // has to wait for 2.
    EXPECT_EQ(m->KeyedFence(), 2u) << "the value of the release that handed it on";
    KmtGpuSync sync{};
    ASSERT_EQ(KmtGpuSyncCount(otherQueue->ContextHandle()), 1u);
    ASSERT_TRUE(KmtGetGpuSync(otherQueue->ContextHandle(), 0, &sync));
    EXPECT_EQ(sync.object, m->KeyedSyncHandle());
    EXPECT_EQ(sync.value, 2u);
}

TEST_P(GpuMemoryTest, VirtualMemoryRemappedOntoPeerMemoryRemembersIt) {
    Wddm::Device* other = OpenLinked();
    ASSERT_NE(other, nullptr);
    constexpr uint64_t Size = 4 * 64 * 1024;
    Wddm::GpuMemory* source = nullptr;
    ASSERT_EQ(Create(Size, 0, &source), ::Platform::Success);
    Wddm::GpuMemory* peer = OpenPeer(other, source);
    Wddm::GpuMemory* local = nullptr;
    ASSERT_EQ(CreateOn(other, Size, 0, &local), ::Platform::Success);
    Wddm::GpuMemory* onLocal = nullptr;
    Wddm::GpuMemory* onPeer = nullptr;
    Wddm::GpuMemory* copy = nullptr;
    // Flag bit 0 makes these three virtual memories, which have no storage until pages are mapped
    // onto them.
    ASSERT_EQ(CreateOn(other, Size, 0, &onLocal, 1), ::Platform::Success);
    ASSERT_EQ(CreateOn(other, Size, 0, &onPeer, 1), ::Platform::Success);
    ASSERT_EQ(CreateOn(other, Size, 0, &copy, 1), ::Platform::Success);
    ASSERT_NE(peer, nullptr);
    auto* queue = MakeQueue(other);
    // One call carries both kinds of target, so the peer range must not mark the memory remapped
    // onto local storage.
    const Wddm::RemapRange ranges[] = {{onLocal, 0, local, 0, Size, 0}, {onPeer, 0, peer, 0, Size, 0}};
    ASSERT_EQ(queue->RemapVirtualMemoryPages(2, ranges, nullptr), ::Platform::Success);
    // The copy never names the peer itself; it has to take the peer over from onPeer along with
    // the page mappings.
    const Wddm::PageMappingCopy copies[] = {{onPeer, 0, copy, 0, Size}};
    ASSERT_EQ(queue->CopyVirtualMemoryPageMappings(1, copies), ::Platform::Success);

    constexpr uint32_t Remapped = ::Platform::GpuMemory::PropRemappedPeer;
    const struct {
        const char* what;
        const ::Platform::GpuMemory* memory;
        const ::Platform::GpuMemory* source;
    } cases[] = {
        {"remapped onto local memory", onLocal, nullptr},
        {"remapped onto peer memory", onPeer, peer},
        {"copied from a remapped peer", copy, peer},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.memory->Source(), c.source) << c.what;
        EXPECT_EQ((c.memory->PropertyFlags() & Remapped) != 0, c.source != nullptr) << c.what;
    }
    // The queue did the remapping, so it goes before the memories.
    DropQueues();
    // The virtual memories go first because copy and onPeer point at the peer as their source. All
    // five belong to the second device and must be gone before its Cleanup.
    for (auto* m : {copy, onPeer, onLocal, local, peer}) {
        Drop(memories, m);
    }
    other->Cleanup();
}

// Runs each test twice: false opens the older interface and ends the test's name in Legacy, true
// opens the newer one and ends it in GpuVa.
INSTANTIATE_TEST_SUITE_P(BothInterfaces, GpuMemoryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "GpuVa" : "Legacy"; });

} // namespace
