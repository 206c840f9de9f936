/*
 * Drives a WDDM 1 queue against a simulated kernel and checks what that kernel recorded. The
 * fixture opens one device, starts it and makes a universal queue; a test then submits through the
 * queue or changes references through the device. Afterwards it fetches the recorded batch by
 * context handle and compares record bytes, allocation list and patch entries with what the call
 * should have produced. The context's fence policy decides when submitted values complete, so
 * tests about waiting set it before they submit. The remapping tests build on the same fixture and
 * also compare the driver's page table with the batches sent.
 */
#include "DeviceFixture.h"
#include "core/CmdBuffer.h"
#include "core/Fence.h"
#include "d3dkmthk.h"
#include "wddm/DeviceWddm1.h"
#include "wddm/GpuMemory.h"
#include "wddm/GpuMemoryWddm1.h"
#include "wddm/MemoryFence.h"
#include "wddm/QueueWddm1.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace wddmtest;
using ::Platform::Result;

class QueueWddm1Test : public RealDeviceTest {
protected:
    // The device has to be started before a queue is made on it, because MakeQueue creates kernel
    // objects at once. A fatal failure here makes the test framework skip the test body, so bodies
    // may use device and queue unchecked.
    void SetUp() override {
        ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), false)}), ::Platform::Success);
        device = static_cast<Wddm::DeviceWddm1*>(Dev(0));
        ASSERT_EQ(StartDevice(device), ::Platform::Success);
        queue = MakeQueue(::Platform::QueueTypeUniversal);
        ASSERT_NE(queue, nullptr);
    }
    // Queues go first, since their reference lists can still name the memories; the base class
    // closes the device last because both kinds of object were made from it. `::operator delete`
    // frees storage without running a destructor, so ending the queue object is left entirely to
    // Destroy.
    void TearDown() override {
        for (auto* q : queues) {
            q->Destroy();
            ::operator delete(q);
        }
        for (auto* m : memories) {
            m->Destroy();
            // This storage came from aligned_alloc, hence free rather than delete. It relies on
            // the GpuMemory pointer being equal to the start of the placement block.
            std::free(static_cast<void*>(m));
        }
        RealDeviceTest::TearDown();
    }
    // Creates a queue with a live kernel context. A DMA type gets the DMA engine and every other
    // type, compute included, gets the universal engine. The queue is recorded before its kernel
    // objects are made, so TearDown also releases one whose initialisation failed.
    Wddm::QueueWddm1* MakeQueue(uint32_t type) {
        ::Platform::QueueCreateInfo ci{};
        ci.queueType = type;
        ci.engineType = type == ::Platform::QueueTypeDma ? ::Platform::EngineTypeDma : ::Platform::EngineTypeUniversal;
        auto* q = new Wddm::QueueWddm1(device, ci);
        queues.push_back(q);
        EXPECT_EQ(q->InitKernelObjects(), ::Platform::Success);
        EXPECT_NE(q->ContextHandle(), 0u);
        return q;
    }
    // Makes real memory in heap 3 with 64 KiB alignment, built inside storage the fixture owns.
    // Returns null after a failed creation, with the storage already given back, so callers assert
    // the pointer before using it.
    Wddm::GpuMemory* Memory(uint64_t size = 64 * 1024) {
        ::Platform::GpuMemoryCreateInfo ci{};
        ci.size = size;
        ci.alignment = 0x10000;
        ci.heapCount = 1;
        ci.heaps[0] = 3;
        Result r = ::Platform::Success;
        // aligned_alloc wants a size that is a multiple of the alignment, so the object size is
        // rounded up to 64: 200 bytes become (200 + 63) / 64 * 64 = 256.
        void* placement = std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64);
        ::Platform::GpuMemory* memory = nullptr;
        EXPECT_EQ(device->CreateGpuMemory(ci, placement, &memory), ::Platform::Success);
        if (memory == nullptr) {
            std::free(placement);
            return nullptr;
        }
        memories.push_back(memory);
        return static_cast<Wddm::GpuMemory*>(memory);
    }
    // Takes the whole OsSubmit path with no command buffers, so what reaches the kernel is what
    // the queue adds by itself. Tests that need their own records in the batch call FlushBatch
    // instead.
    Result SubmitEmpty(Wddm::QueueWddm1* q, ::Platform::Fence* fence = nullptr) {
        ::Platform::SubmitInfo submit{};
        submit.fence = fence;
        const ::Platform::InternalSubmitInfo internal{};
        return q->OsSubmit(submit, internal);
    }
    // Returns a copy of the newest batch of this queue's context, so later submissions do not
    // change it. The queue must have submitted at least once. EXPECT is used because the ASSERT
    // macros cannot appear in a function that returns a value.
    static KmtSubmission Last(const Wddm::Queue* q) {
        KmtSubmission s{};
        const uint32_t n = KmtSubmissionCount(q->ContextHandle());
        EXPECT_GT(n, 0u);
        EXPECT_TRUE(KmtGetSubmission(q->ContextHandle(), n - 1, &s));
        return s;
    }
    // The entries of one command code, in list order.
    static std::vector<KmtPatch> Entries(const KmtSubmission& s, uint32_t code) {
        std::vector<KmtPatch> out;
        // The snapshot keeps at most KmtRecordedEntries entries while patchCount may be larger, so
        // both bounds are needed to stay inside the array. Entries beyond the recorded ones are
        // not seen by the tests.
        for (uint32_t i = 0; i < s.patchCount && i < KmtRecordedEntries; ++i) {
            if (s.patches[i].code == code) {
                out.push_back(s.patches[i]);
            }
        }
        return out;
    }

    // Comes from the base fixture, which also ends it; TearDown here does not destroy it.
    Wddm::DeviceWddm1* device = nullptr;
    Wddm::QueueWddm1* queue = nullptr;
    // Holds every queue made by MakeQueue, the default one included. TearDown destroys them, so a
    // test must not.
    std::vector<Wddm::QueueWddm1*> queues;
    // Holds the real and virtual memories made by the helpers; each one lives until TearDown, even
    // after its references are removed.
    std::vector<::Platform::GpuMemory*> memories;
};

// Uses a fresh context, so the first submission carries fence value 1 and the counts below are
// absolute rather than differences.
TEST_F(QueueWddm1Test, EmptySubmissionCarriesTheEndRecordAndTheFenceWrite) {
    ASSERT_EQ(SubmitEmpty(queue), ::Platform::Success);
    const KmtSubmission s = Last(queue);
    EXPECT_EQ(s.kind, 0u);
    EXPECT_EQ(s.recordTag, real->RecordTag());
    EXPECT_EQ(s.recordCount, 1u) << "only the end record";
    EXPECT_EQ(s.endRecords, 1u);
    EXPECT_EQ(s.ibCount, 0u);
    // Records start at byte 8 of the command buffer, so this reads the field 8 bytes into the
    // first record. 0x4000 is 16384 bytes.
    EXPECT_EQ(At<uint32_t>(s.commands, 8 + 8), 0x4000u) << "the end record hands over 16 KiB";
    ASSERT_GE(s.patchCount, 2u);
    // Because index 0 names no memory, a patch entry that carries just a value can point at it. It
    // also lets the searches in other tests use index 0 for "not found".
    EXPECT_EQ(s.allocations[0], 0u) << "entry 0 stays empty";
    EXPECT_EQ(s.patches[0].code, 29u);
    // The tag sits in the top 8 bits: a tag of 5 would give 0x05000000.
    EXPECT_EQ(s.patches[0].value, real->RecordTag() << 24);
    EXPECT_EQ(s.patches[1].code, 150u);

    const auto end = Entries(s, 152);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].driverId, 0x8000u) << "the end-record memory is written";
    const auto fenceWrites = Entries(s, 78);
    ASSERT_EQ(fenceWrites.size(), 2u);
    const auto* fenceMemory = static_cast<const Wddm::GpuMemory*>(queue->Fence()->Memory());
    EXPECT_EQ(fenceWrites[0].allocation, fenceMemory->FirstAllocation());
    EXPECT_EQ(fenceWrites[0].sub, 0u);
    EXPECT_EQ(fenceWrites[1].sub, 1u);
    // The fence's 8-byte slot number is stored from bit 8 upwards with 1 in the low byte. An
    // offset of 16 is slot 2, giving 2 * 256 + 1 = 0x201; the second entry adds bit 7 and becomes
    // 0x281.
    EXPECT_EQ(fenceWrites[0].driverId, (queue->Fence()->Offset() / 8) * 256 + 1);
    EXPECT_EQ(fenceWrites[1].driverId, fenceWrites[0].driverId | 0x80);
    EXPECT_EQ(s.fenceValue, 1u);

    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u);
    EXPECT_EQ(queue->OsWaitIdle(), ::Platform::Success);
    EXPECT_EQ(queue->Fence()->CompletedValue(), 1u) << "the GPU wrote the value into the fence memory";
    // Waiting for idle leaves the count at 1. The next submission takes over the memory whose
    // value was reached instead of adding another, so the count is again 1 and not 2.
    EXPECT_EQ(queue->EndRecordsOutstanding(), 1u);
    ASSERT_EQ(SubmitEmpty(queue), ::Platform::Success);
    EXPECT_EQ(queue->EndRecordsOutstanding(), 1u) << "a reached end-record memory is reissued";
}

// Adds IB records directly and flushes them as one batch, to show that each record ends up with
// the address its own patch entry stands for.
TEST_F(QueueWddm1Test, IbRecordsGetTheAddressesOfTheirPatchEntries) {
    Wddm::GpuMemory* cmd = Memory();
    ASSERT_NE(cmd, nullptr);
    // Both IBs lie in the same allocation at different offsets, so a record patched from the wrong
    // entry would show an address that is off by 0x700.
    const Wddm::IbDesc ibs[] = {{cmd, 0x100, 256}, {cmd, 0x800, 64}};
    const uint32_t streamFlags[] = {0x1, 0x100};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(queue->AddIbRecord(ibs[i], Wddm::Queue::MakeIbRecord(ibs[i].sizeBytes, streamFlags[i], 0, i == 0)),
                  ::Platform::Success);
    }
    const ::Platform::SubmitInfo submit{};
    const ::Platform::InternalSubmitInfo internal{};
    // The last argument marks the final batch of a submission, which is why an end record follows
    // the two IBs and the count is 3.
    ASSERT_EQ(queue->FlushBatch(submit, internal, true), ::Platform::Success);

    const KmtSubmission s = Last(queue);
    EXPECT_EQ(s.recordCount, 3u) << "two IBs and the end record";
    ASSERT_EQ(s.ibCount, 2u);
    KmtAllocation kernel{};
    ASSERT_TRUE(KmtGetAllocation(cmd->FirstAllocation(), &kernel));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s.ibs[i].allocation, cmd->FirstAllocation()) << i;
        EXPECT_EQ(s.ibs[i].offset, ibs[i].offset) << i;
        // The expected address is the kernel's base of the allocation plus the IB offset: base +
        // 0x100 for the first and base + 0x800 for the second.
        EXPECT_EQ(s.ibs[i].address, kernel.gpuVa + ibs[i].offset) << i;
        EXPECT_EQ(s.ibs[i].size, ibs[i].sizeBytes) << i;
        // Records are 64 bytes apart after the 8-byte start, so the flags of the second are at 8 +
        // 64 + 12 = 84. Stream flag 0x1 with a true last argument yields 0x105; stream flag 0x100
        // with false yields 0.
        EXPECT_EQ(At<uint32_t>(s.commands, 8 + 64 * i + 12), i == 0 ? 0x1u | 0x4 | 0x100 : 0u) << "IB flags kept";
    }
    const auto ibEntries = Entries(s, 143);
    ASSERT_EQ(ibEntries.size(), 2u);
    for (const auto& e : ibEntries) {
        EXPECT_EQ(e.sub, 2u);
        EXPECT_EQ(e.driverId, 0u) << "IBs are only read";
    }
    // The driver's address differs from the kernel's by the device's address offset. Comparing a
    // recorded address with GpuVirtAddr without subtracting it would fail whenever the offset is
    // not zero.
    EXPECT_EQ(kernel.gpuVa, cmd->GpuVirtAddr() - device->AddressOffset());
}

// Runs the same fence and event through immediate, delayed and manual completion, reusing one
// queue and changing the policy before each submission.
TEST_F(QueueWddm1Test, FencesCompleteByPolicyAndWakeAWaitingThread) {
    struct Case {
        uint32_t policy;
        uint32_t delayMs;
    } cases[] = {{KmtFenceImmediate, 0}, {KmtFenceDelayed, 20}, {KmtFenceManual, 0}};
    for (const auto& c : cases) {
        KmtSetFencePolicy(queue->ContextHandle(), c.policy, c.delayMs);
        // A manual-reset event stays signalled once set. Under the immediate policy it may be set
        // before the waiter thread even starts, and the wait still returns.
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(event, nullptr);
        ::Platform::Fence fence;
        ::Platform::FenceOpenInfo open{};
        open.eventHandle = reinterpret_cast<uint64_t>(event);
        ASSERT_EQ(fence.Open(open), ::Platform::Success);
        // The fence is tied to the queue's submission context before the submission; the value it
        // then carries is the queue's own last timestamp, as checked below.
        fence.Associate(queue->GetSubmissionContext());
        ASSERT_EQ(SubmitEmpty(queue, &fence), ::Platform::Success);
        const uint64_t v = queue->Fence()->LastTimestamp();
        EXPECT_EQ(fence.Timestamp(), v);
        const auto events = Entries(Last(queue), 171);
        ASSERT_EQ(events.size(), 1u);
        // The 64-bit handle is split over two 32-bit fields, high half in allocationIndex and low
        // half in driverId. A handle of 0x100000024 would travel as 1 and 0x24.
        EXPECT_EQ((uint64_t{events[0].allocationIndex} << 32) | events[0].driverId, open.eventHandle)
            << "the event handle travels whole";

        std::atomic<bool> woke{false};
        // The wait has no timeout, so the join further down ends only once the event is set. The
        // flag is atomic because this thread writes it while the test thread may read it.
        std::thread waiter([&] {
            WaitForSingleObject(event, INFINITE);
            woke = true;
        });
        if (c.policy == KmtFenceManual) {
            // Gives a wrongly early signal time to show. A slow waiter thread cannot make the next
            // check fail, since the flag then simply stays false.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_FALSE(woke.load()) << "nothing completes a manual context by itself";
            EXPECT_EQ(fence.GetStatus(), ::Platform::NotReady);
            // Has to come before the join: nothing else completes a manual context, and the waiter
            // would block forever.
            KmtCompleteContext(queue->ContextHandle());
        }
        waiter.join();
        EXPECT_TRUE(woke.load());
        EXPECT_EQ(fence.GetStatus(), ::Platform::Success) << c.policy;
        // Drains the queue before the next case switches the policy. The event is closed after the
        // waiter has joined, so nobody is still waiting on the handle.
        EXPECT_EQ(queue->OsWaitIdle(), ::Platform::Success);
        CloseHandle(event);
    }
}

// One good submission first sets the baseline of value 1. Each failing submission must then leave
// LastTimestamp at 1; if 2 were kept, a later wait would look for a value that no batch writes.
TEST_F(QueueWddm1Test, FaultsReachTheCallerAndTakeTheFenceValueBack) {
    ASSERT_EQ(SubmitEmpty(queue), ::Platform::Success);
    const uint32_t outstanding = queue->EndRecordsOutstanding();
    // The exception belongs to one context, while the hang further down is injected for the kernel
    // device. The two also surface differently: a translated execution state here, ErrorDeviceLost
    // there.
    KmtInjectGpuException(queue->ContextHandle());
    EXPECT_EQ(SubmitEmpty(queue), Wddm::DeviceExecutionStateToResult(KMT_DEVICEEXECUTION_ERROR_DMAFAULT))
        << "a GPU exception becomes the translated device state";
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u);
    // The failed submission must not keep an end-record memory either, or repeated failures would
    // fill the pool.
    EXPECT_EQ(queue->EndRecordsOutstanding(), outstanding);
    KmtInjectHang(device->KernelDeviceHandle());
    EXPECT_EQ(SubmitEmpty(queue), ::Platform::ErrorDeviceLost);
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u);
}

TEST_F(QueueWddm1Test, WaitingOnAHungDeviceEndsWithItsState) {
    // Manual completion keeps value 1 pending, and the hang is injected after the batch was
    // accepted. The wait can therefore end only by looking at the device state, not by reaching
    // the value.
    KmtSetFencePolicy(queue->ContextHandle(), KmtFenceManual, 0);
    ASSERT_EQ(SubmitEmpty(queue), ::Platform::Success);
    KmtInjectHang(device->KernelDeviceHandle());
    EXPECT_EQ(queue->OsWaitIdle(), Wddm::DeviceExecutionStateToResult(KMT_DEVICEEXECUTION_HUNG));
}

TEST_F(QueueWddm1Test, ReferencesAreListedWithEveryBatchUntilTheirLastUseGoes) {
    Wddm::GpuMemory* a = Memory();
    Wddm::GpuMemory* b = Memory();
    ASSERT_NE(b, nullptr);
    // Memory a is listed twice and b once, so three references make two distinct memories, which
    // is what ReferenceCount reports. The differing first members, 1 and 0, do not change the
    // expected patch entries.
    const ::Platform::GpuMemoryRef refs[] = {{1, a}, {0, b}, {1, a}};
    ASSERT_EQ(device->AddGpuMemoryReferences(3, refs, queue, 0), ::Platform::Success);
    EXPECT_EQ(queue->ReferenceCount(), 2u);
    ASSERT_EQ(SubmitEmpty(queue), ::Platform::Success);

    struct Expect {
        const Wddm::GpuMemory* memory;
        bool listed;
        uint32_t flags;
    };
    // Checks for each memory whether the batch lists it, and if so, that a patch entry of code 149
    // names that list position.
    const auto check = [&](const KmtSubmission& s, const std::vector<Expect>& expect) {
        for (const auto& e : expect) {
            uint32_t index = 0;
            // Starts at 1 because entry 0 is the empty one; an index still 0 after the loop means
            // the memory is not listed.
            for (uint32_t i = 1; i < s.allocationCount && i < KmtRecordedEntries; ++i) {
                index = s.allocations[i] == e.memory->FirstAllocation() ? i : index;
            }
            EXPECT_EQ(index != 0, e.listed);
            if (index == 0) {
                continue;
            }
            bool patched = false;
            for (uint32_t i = 0; i < s.patchCount && i < KmtRecordedEntries; ++i) {
                const KmtPatch& p = s.patches[i];
                if (p.allocationIndex == index && p.code == 149) {
                    patched = true;
                    EXPECT_EQ(p.driverId, 0x8000u) << "the device's template entry";
                }
            }
            EXPECT_TRUE(patched);
        }
    };
    check(Last(queue), {{a, true, 0}, {b, true, 0}});

    ::Platform::IGpuMemory* dropA = a;
    // Two uses of a were added, so the first removal leaves one and the list remains valid. The
    // second removal takes the last use and marks the list for rebuilding, which the next batch
    // does.
    ASSERT_EQ(device->RemoveGpuMemoryReferences(1, &dropA, queue), ::Platform::Success);
    EXPECT_FALSE(queue->ReferencesDirty()) << "a has one use left";
    ASSERT_EQ(device->RemoveGpuMemoryReferences(1, &dropA, queue), ::Platform::Success);
    EXPECT_TRUE(queue->ReferencesDirty()) << "the last use went";
    ASSERT_EQ(SubmitEmpty(queue), ::Platform::Success);
    EXPECT_FALSE(queue->ReferencesDirty()) << "the batch rebuilt the list";
    check(Last(queue), {{a, false, 0}, {b, true, 0}});
}

// Passes one memory through each of three submission lists and checks that the list decides the
// entry: memoryRefs gives code 149 unwritten, secondaryRefs gives code 205, and limitedMemory
// gives code 149 marked 0x8000.
TEST_F(QueueWddm1Test, SubmissionMemoriesAreListedByTheirUse) {
    Wddm::GpuMemory* read = Memory();
    Wddm::GpuMemory* second = Memory();
    Wddm::GpuMemory* primary = Memory();
    ASSERT_NE(primary, nullptr);
    const ::Platform::GpuMemoryRef refs[] = {{1, read}};
    const ::Platform::GpuMemoryRef secondary[] = {{2, second}};
    ::Platform::IGpuMemory* const primaries[] = {primary};
    ::Platform::SubmitInfo submit{};
    submit.memoryRefCount = 1;
    submit.memoryRefs = refs;
    submit.secondaryRefCount = 1;
    submit.secondaryRefs = secondary;
    submit.limitedMemoryCount = 1;
    submit.limitedMemory = primaries;
    const ::Platform::InternalSubmitInfo internal{};
    ASSERT_EQ(queue->OsSubmit(submit, internal), ::Platform::Success);
    const KmtSubmission s = Last(queue);
    struct Expect {
        const Wddm::GpuMemory* memory;
        uint32_t code;
        uint32_t driverId;
    } expect[] = {{read, 149, 0}, {second, 205, 0}, {primary, 149, 0x8000}};
    for (const auto& e : expect) {
        bool found = false;
        for (uint32_t i = 0; i < s.patchCount && i < KmtRecordedEntries; ++i) {
            const KmtPatch& p = s.patches[i];
            // Matches on allocation and code together, then follows the entry's index back into
            // the allocation list, so an entry that points at the wrong list position is caught.
            if (p.allocation == e.memory->FirstAllocation() && p.code == e.code) {
                found = true;
                EXPECT_EQ(p.driverId, e.driverId) << e.code;
                EXPECT_EQ(s.allocations[p.allocationIndex], e.memory->FirstAllocation());
            }
        }
        EXPECT_TRUE(found) << e.code;
    }
}

TEST_F(QueueWddm1Test, DeviceWideReferencesReachEveryBatch) {
    Wddm::GpuMemory* m = Memory();
    ASSERT_NE(m, nullptr);
    const ::Platform::GpuMemoryRef ref{0, m};
    // A null queue makes the reference device-wide. The universal queue already exists at this
    // point and the DMA queue is made afterwards, so both an old and a new queue have to pick the
    // reference up.
    ASSERT_EQ(device->AddGpuMemoryReferences(1, &ref, nullptr, 0), ::Platform::Success);
    Wddm::QueueWddm1* dma = MakeQueue(::Platform::QueueTypeDma);
    for (Wddm::QueueWddm1* q : {queue, dma}) {
        ASSERT_EQ(SubmitEmpty(q), ::Platform::Success);
        const KmtSubmission s = Last(q);
        uint32_t listed = 0;
        for (uint32_t i = 0; i < s.allocationCount && i < KmtRecordedEntries; ++i) {
            listed += s.allocations[i] == m->FirstAllocation() ? 1 : 0;
        }
        EXPECT_GE(listed, 1u) << "queue type " << q->GetQueueType();
    }
    ::Platform::IGpuMemory* drop = m;
    // The removal passes null as well, matching the way the reference was added.
    ASSERT_EQ(device->RemoveGpuMemoryReferences(1, &drop, nullptr), ::Platform::Success);
    ASSERT_EQ(SubmitEmpty(queue), ::Platform::Success);
    const KmtSubmission after = Last(queue);
    for (uint32_t i = 0; i < after.allocationCount && i < KmtRecordedEntries; ++i) {
        EXPECT_NE(after.allocations[i], m->FirstAllocation());
    }
}

TEST_F(QueueWddm1Test, ListsGrowWhenABatchNeedsMoreThanTheKernelGave) {
    const uint32_t before = queue->AllocationListSize();
    std::vector<::Platform::GpuMemoryRef> refs;
    // Twenty more memories than the list has room for, plus the empty entry 0, force it to grow.
    // If the kernel gave 16 entries, 36 memories would need at least 37, and the next multiple of
    // 16 is 48.
    for (uint32_t i = 0; i < before + 20; ++i) {
        Wddm::GpuMemory* m = Memory(4096);
        ASSERT_NE(m, nullptr);
        refs.push_back({1, m});
    }
    ASSERT_EQ(device->AddGpuMemoryReferences(static_cast<uint32_t>(refs.size()), refs.data(), queue, 0),
              ::Platform::Success);
    ASSERT_EQ(SubmitEmpty(queue), ::Platform::Success);
    EXPECT_GT(queue->AllocationListSize(), before);
    EXPECT_EQ(queue->AllocationListSize() % 16, 0u);
    const KmtSubmission s = Last(queue);
    EXPECT_GE(s.allocationCount, refs.size() + 1);
    // The opening entries are written before the references are listed, so growing has to carry
    // them over to the larger lists.
    EXPECT_EQ(s.patches[0].code, 29u) << "the opening entries survived the growth";
    EXPECT_EQ(queue->OsWaitIdle(), ::Platform::Success);
}

// Switches the device's submission features between submissions: both reports, then none, then
// fence writes alone.
TEST_F(QueueWddm1Test, AcceptanceAndFenceWriteFeaturesOfTheDevice) {
    device->SetSubmissionFeatures(Wddm::DeviceWddm1::SubmitFenceWrites | Wddm::DeviceWddm1::SubmitAcceptanceReport);
    ASSERT_EQ(SubmitEmpty(queue), ::Platform::Success);
    const auto accepted = Entries(Last(queue), 181);
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_EQ(accepted[0].sub, 0u);
    EXPECT_EQ(accepted[1].sub, 1u);

    device->SetSubmissionFeatures(0);
    // Taken before the refused call, so the unchanged count shows that the refusal happened before
    // anything reached the kernel.
    const uint32_t count = KmtSubmissionCount(queue->ContextHandle());
    EXPECT_EQ(SubmitEmpty(queue), ::Platform::ErrorUnknown) << "no way to complete the fence";
    EXPECT_EQ(KmtSubmissionCount(queue->ContextHandle()), count);
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u);
    device->SetSubmissionFeatures(Wddm::DeviceWddm1::SubmitFenceWrites);
    ASSERT_EQ(SubmitEmpty(queue), ::Platform::Success) << "the lists were reset after the refusal";
    // The value is 2 and not 3, because the refused submission used up none.
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 2u);
}

// With manual completion no end record is ever reached, so the loop fills the pool exactly and the
// next submission has to wait for the oldest.
TEST_F(QueueWddm1Test, TheOldestEndRecordHoldsBackTheSubmissionAfterTheLimit) {
    KmtSetFencePolicy(queue->ContextHandle(), KmtFenceManual, 0);
    for (uint32_t i = 0; i < Wddm::EndRecordPool::MaxOutstanding; ++i) {
        ASSERT_EQ(SubmitEmpty(queue), ::Platform::Success);
    }
    EXPECT_EQ(queue->EndRecordsOutstanding(), Wddm::EndRecordPool::MaxOutstanding);
    std::atomic<bool> done{false};
    // Runs on its own thread because the submission blocks; on the test thread it could never get
    // to the call that completes the context.
    std::thread submitter([&] {
        EXPECT_EQ(SubmitEmpty(queue), ::Platform::Success);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done.load()) << "the submitting thread waits for the oldest";
    KmtCompleteContext(queue->ContextHandle());
    submitter.join();
    // The released submission reuses the oldest memory, so the count stays at the limit and does
    // not go one above it.
    EXPECT_EQ(queue->EndRecordsOutstanding(), Wddm::EndRecordPool::MaxOutstanding);
    // The submission that got through is itself still pending under the manual policy. Going back
    // to immediate and completing once more leaves nothing pending for TearDown.
    KmtSetFencePolicy(queue->ContextHandle(), KmtFenceImmediate, 0);
    KmtCompleteContext(queue->ContextHandle());
}

TEST_F(QueueWddm1Test, PageUpdatesAreRecordsSubmittedWithBothMemories) {
    // This local is the memory behind the mapping and hides the fixture member of the same name,
    // which other tests use for the record tag.
    Wddm::GpuMemory* real = Memory();
    Wddm::GpuMemory* virt = Memory();
    ASSERT_NE(virt, nullptr);
    // The first range maps 0x2000 bytes of real memory from offset 0x1000; the second has no real
    // memory and so clears its range. Mapping and clearing can share one record.
    const Wddm::PageMapping ranges[] = {{virt, 0x7000000, real, 0x1000, 0x2000}, {virt, 0x7010000, nullptr, 0, 0x1000}};
    const uint32_t count = KmtSubmissionCount(queue->ContextHandle());
    ASSERT_EQ(queue->UpdatePageMappings(ranges, 2, 0), ::Platform::Success);
    ASSERT_EQ(KmtSubmissionCount(queue->ContextHandle()), count + 1) << "both entries fit one record";
    const KmtSubmission s = Last(queue);
    EXPECT_EQ(s.pageUpdateRecords, 1u);
    EXPECT_EQ(s.pageUpdateEntries, 2u);
    EXPECT_EQ(s.endRecords, 0u) << "not the last batch of a submission";
    // The record has a 52-byte head followed by 20-byte entries: handle at 0, address at 4, offset
    // at 12, size at 16. Two entries make 52 + 2 * 20 = 92 bytes, and the second entry's handle is
    // at 72.
    const uint8_t* record = s.commands + 8;
    EXPECT_EQ(At<uint32_t>(record, 0), 3u);
    EXPECT_EQ(At<uint32_t>(record, 4), 52u + 2 * 20);
    EXPECT_EQ(At<uint32_t>(record, 12), 0u) << "mode";
    EXPECT_EQ(At<uint32_t>(record, 52), real->FirstAllocation());
    EXPECT_EQ(At<uint64_t>(record, 56), 0x7000000u);
    EXPECT_EQ(At<uint32_t>(record, 64), 0x1000u);
    EXPECT_EQ(At<uint32_t>(record, 68), 0x2000u);
    EXPECT_EQ(At<uint32_t>(record, 72), 0u) << "an unmapped range has no allocation";
    // Offset and size each fit 32 bits, but 0x1000 + 0xFFFFF000 = 0x100000000 does not. Checking
    // the two fields separately would let this range through.
    const Wddm::PageMapping tooLarge{virt, 0x7000000, real, 0x1000, 0xFFFFF000ull};
    EXPECT_EQ(queue->UpdatePageMappings(&tooLarge, 1, 0), ::Platform::ErrorInvalidValue)
        << "an entry's 32-bit offset and size cannot hold it";
    // Works on the snapshot taken before the refused call. The comparison checks both directions:
    // the virtual memory must carry the 0x8000 mark and the real memory must not.
    for (uint32_t i = 1; i < s.allocationCount; ++i) {
        if (s.allocations[i] == real->FirstAllocation() || s.allocations[i] == virt->FirstAllocation()) {
            bool written = false;
            for (uint32_t k = 0; k < s.patchCount; ++k) {
                written = written || (s.patches[k].allocationIndex == i && s.patches[k].driverId == 0x8000);
            }
            EXPECT_EQ(written, s.allocations[i] == virt->FirstAllocation()) << "the virtual memory is written";
        }
    }
}

// A command buffer that only carries memory references.
class ReferenceCmdBuffer : public ::Platform::CmdBuffer {
public:
    explicit ReferenceCmdBuffer(::Platform::Device* device) : CmdBuffer(device, {nullptr, 0, 0, 0}, nullptr) {}
    void AddStreamChunkReferences() override {}
    // With a count of 0, a loop over the streams never reaches the null that GetCmdStream returns.
    // What AddChunkEntries finds is then the references added by AddMemoryReference.
    uint32_t GetCmdStreamCount() const override { return 0; }
    ::Platform::CmdStream* GetCmdStream(uint32_t) const override { return nullptr; }
    ::Platform::Result AddPreamble() override { return ::Platform::Success; }
    void WriteEventCmd(::Platform::GpuMemory*, uint64_t, uint32_t, uint32_t) override {}
};

TEST_F(QueueWddm1Test, ChunkEntriesAndOptionsBecomeValueEntries) {
    Wddm::GpuMemory* target = Memory();
    ASSERT_NE(target, nullptr);
    ReferenceCmdBuffer cb(device);
    // Three values of which two are distinct; the entry of code 214 is expected to carry 2.
    const uint64_t values[] = {3, 4, 4};
    cb.AddMemoryReference(target, 3, values);
    ASSERT_EQ(queue->AddChunkEntries(cb), ::Platform::Success);
    // Option flags lose bit 0 on the way to the entry: 0x7 >> 1 = 0x3.
    ASSERT_EQ(queue->AddCmdBufferOption({0x7, target}), ::Platform::Success);
    const ::Platform::SubmitInfo submit{};
    const ::Platform::InternalSubmitInfo internal{};
    ASSERT_EQ(queue->FlushBatch(submit, internal, true), ::Platform::Success);
    const KmtSubmission s = Last(queue);
    struct Expect {
        uint32_t code;
        // A value entry holds 32 bits, so the address takes two entries, low half in 211 and high
        // half in 212. An address of 0x123450000 would give 0x23450000 and 1.
        uint32_t value;
    } expect[] = {{210, device->GpuIndex()},
                  {211, static_cast<uint32_t>(target->GpuVirtAddr())},
                  {212, static_cast<uint32_t>(target->GpuVirtAddr() >> 32)},
                  {213, target->FirstAllocation()},
                  {214, 2}};
    for (const auto& e : expect) {
        const auto found = Entries(s, e.code);
        ASSERT_EQ(found.size(), 1u) << e.code;
        EXPECT_EQ(found[0].value, e.value) << e.code;
        EXPECT_EQ(found[0].allocationIndex, 0u) << "value entries name the empty entry";
        EXPECT_EQ(found[0].driverId, 0x8000u) << e.code;
    }
    const auto option = Entries(s, 202);
    ASSERT_EQ(option.size(), 1u);
    EXPECT_EQ(option[0].value, 0x3u) << "the option's flags above bit 0";
    EXPECT_EQ(option[0].allocation, target->FirstAllocation());
}

// Universal engine 0 has the code 0, so the return value and not the code tells whether an engine
// is covered. The compute codes do not follow the index evenly: index 0 gives 5, while 2 gives 15
// and 7 gives 20.
TEST(EngineSetupCode, CoversTheFirstEnginesOfEachKind) {
    struct Case {
        uint32_t engineType;
        uint32_t index;
        bool sent;
        uint32_t code;
    } cases[] = {
        {::Platform::EngineTypeUniversal, 0, true, 0}, {::Platform::EngineTypeUniversal, 1, false, 0},
        {::Platform::EngineTypeCompute, 0, true, 5},   {::Platform::EngineTypeCompute, 2, true, 15},
        {::Platform::EngineTypeCompute, 7, true, 20},  {::Platform::EngineTypeCompute, 8, false, 0},
        {::Platform::EngineTypeDma, 0, true, 4},       {::Platform::EngineTypeDma, 1, true, 7},
        {::Platform::EngineTypeDma, 2, false, 0},      {::Platform::EngineTypeTimer, 0, false, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so a call that returns true without writing the
        // code is noticed.
        uint32_t code = 0xFFFF;
        EXPECT_EQ(Wddm::Queue::EngineSetupCode(c.engineType, c.index, &code), c.sent) << c.engineType << "/" << c.index;
        if (c.sent) {
            EXPECT_EQ(code, c.code) << c.engineType << "/" << c.index;
        }
    }
}

TEST_F(QueueWddm1Test, ContextEscapesCarryTheContextAndTheirRequest) {
    // The count before the calls is also the index of the first new escape, so the two packets are
    // read at before and before + 1.
    const uint32_t before = KmtEscapeCount();
    // Longer than the field, which holds 256 UTF-16 units. The string is cut to 255 units and a
    // terminator, and the last unit ends where the second string begins: 132 + 2 * 256 = 644. The
    // second field ends the same way at 1156.
    std::u16string longName(300, u'x');
    ASSERT_EQ(queue->SendOsNotification(longName.c_str(), u"second"), ::Platform::Success);
    ASSERT_EQ(queue->SendEngineSetupEscape(2), ::Platform::Success);
    ASSERT_EQ(KmtEscapeCount(), before + 2);
    KmtEscape strings{};
    ASSERT_TRUE(KmtGetEscape(before, &strings));
    EXPECT_EQ(strings.code, 0x3007503u);
    EXPECT_EQ(strings.packetSize, 1224u);
    EXPECT_EQ(strings.context, queue->ContextHandle());
    EXPECT_EQ(At<uint32_t>(strings.packet, 128), 1056u);
    EXPECT_EQ(At<char16_t>(strings.packet, 132 + 2 * 254), u'x');
    EXPECT_EQ(At<char16_t>(strings.packet, 132 + 2 * 255), u'\0') << "255 characters and the terminator";
    EXPECT_EQ(At<char16_t>(strings.packet, 644), u's');
    EXPECT_EQ(At<uint32_t>(strings.packet, 1156), real->RecordTag());
    EXPECT_EQ(At<uint32_t>(strings.packet, 1188), 32u);

    KmtEscape setup{};
    ASSERT_TRUE(KmtGetEscape(before + 1, &setup));
    EXPECT_EQ(setup.code, 0x3000000u);
    EXPECT_EQ(setup.packetSize, 344u);
    EXPECT_EQ(At<uint32_t>(setup.packet, 76), 0xBADCAFFEu);
    EXPECT_EQ(At<uint32_t>(setup.packet, 136), 0x400160u);
    // This is the engine setup code of the queue's engine, while the next field carries the
    // argument passed to SendEngineSetupEscape.
    EXPECT_EQ(At<uint32_t>(setup.packet, 164), 0u) << "universal engine 0";
    EXPECT_EQ(At<uint32_t>(setup.packet, 168), 2u);

    // Never gets InitKernelObjects, so it has no context to name in an escape. It is not in the
    // fixture's list; its destructor runs at the end of the test.
    Wddm::QueueWddm1 unopened(device, {});
    EXPECT_EQ(unopened.SendContextStrings(u"a", u"b"), ::Platform::ErrorUnavailable) << "no context yet";
}

TEST_F(QueueWddm1Test, ContextInformationIsTheKernelsAnswerWithItsFlagBitsSwapped) {
    uint8_t info[16] = {};
    ASSERT_EQ(queue->QueryKernelContextInfo(info), ::Platform::Success);
    EXPECT_EQ(At<uint32_t>(info, 0), 0x2u) << "reply bit 0 lands in bit 1";
    EXPECT_EQ(At<uint64_t>(info, 8), 0xC0000000000ull | queue->ContextHandle());
    EXPECT_EQ(queue->QueryKernelContextInfo(nullptr), ::Platform::ErrorInvalidPointer);

    // The refusal is in force just while the queue is made, and the later query still fails after
    // it is lifted. The information is thus fetched during initialisation and kept, and a refused
    // fetch does not fail the initialisation itself.
    KmtSetEscapeReplyStatus(1);
    Wddm::QueueWddm1* refused = MakeQueue(::Platform::QueueTypeCompute);
    KmtSetEscapeReplyStatus(0);
    EXPECT_EQ(refused->QueryKernelContextInfo(info), ::Platform::ErrorUnavailable)
        << "a refused query leaves the information unknown";
}

// Virtual memory keeps its page table; the kernel hears of every change
// through page-update batches of the queue.
class QueueRemapWddm1Test : public QueueWddm1Test {
protected:
    // The simulated adapter's virtual pages are 64 KiB.
    static constexpr uint64_t Page = 0x10000;
    // Eight pages, 512 KiB, so tests can map from several page offsets of one memory.
    Wddm::GpuMemory* Real() { return Memory(8 * Page); }
    // Like Memory, but with the virtual flag and no heap, because the pages get their backing
    // later through remapping. Returns the WDDM 1 type, which gives access to the page table.
    Wddm::GpuMemoryWddm1* Virtual(uint64_t pages) {
        ::Platform::GpuMemoryCreateInfo ci{};
        ci.flags = 1; // virtual
        ci.size = pages * Page;
        ci.alignment = 0x10000;
        Result r = ::Platform::Success;
        void* placement = std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64);
        ::Platform::GpuMemory* memory = nullptr;
        EXPECT_EQ(device->CreateGpuMemory(ci, placement, &memory), ::Platform::Success);
        if (memory == nullptr) {
            std::free(placement);
            return nullptr;
        }
        memories.push_back(memory);
        return static_cast<Wddm::GpuMemoryWddm1*>(memory);
    }
    // Copies the table, so the result still shows the state at the time of the call after later
    // remaps.
    static std::vector<Wddm::GpuMemoryWddm1::PageRecord> Table(const Wddm::GpuMemoryWddm1* m) {
        return {m->Pages(), m->Pages() + m->PageCount()};
    }
    // Gives the address as the kernel sees it, with the device's address offset taken off;
    // page-update entries carry this form.
    uint64_t Kernel(const ::Platform::GpuMemory* m, uint64_t offset) const {
        return m->GpuVirtAddr() - device->AddressOffset() + offset;
    }
    // The 20-byte entries of the one page-update record of a batch.
    struct Entry {
        uint32_t handle;
        uint64_t address;
        uint32_t offset;
        uint32_t size;
        // Lets whole vectors be compared at once, which makes the order of the entries part of the
        // check.
        bool operator==(const Entry&) const = default;
    };
    // Reads the first record of the batch: mode at byte 12, entry count at 48, entries from 52 in
    // steps of 20. It hides the inherited Entries that filters patch entries by code, so that one
    // needs its class name in tests of this fixture.
    static std::vector<Entry> Entries(const KmtSubmission& s, uint32_t* mode) {
        const uint8_t* record = s.commands + 8;
        *mode = At<uint32_t>(record, 12);
        std::vector<Entry> out;
        for (uint32_t i = 0; i < At<uint32_t>(record, 48); ++i) {
            const uint8_t* e = record + 52 + 20 * i;
            out.push_back({At<uint32_t>(e, 0), At<uint64_t>(e, 4), At<uint32_t>(e, 12), At<uint32_t>(e, 16)});
        }
        return out;
    }
    // A submission count taken before a call is the index of the first batch that call sends,
    // which is how the tests pick their batch.
    KmtSubmission Batch(uint32_t index) const {
        KmtSubmission s{};
        EXPECT_TRUE(KmtGetSubmission(queue->ContextHandle(), index, &s));
        return s;
    }
};

TEST_F(QueueRemapWddm1Test, MappingFillsThePageTableAndUnmappingSendsOneEntryPerRun) {
    Wddm::GpuMemoryWddm1* virt = Virtual(8);
    Wddm::GpuMemory* a = Real();
    Wddm::GpuMemory* b = Real();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(virt->PageCount(), 8u);
    ::Platform::Fence fence;
    fence.Associate(queue->GetSubmissionContext());
    const uint32_t before = KmtSubmissionCount(queue->ContextHandle());
    // Leaves page 2 unmapped and puts b between two parts of a, so the later unmapping meets a gap
    // as well as changes of memory.
    const Wddm::RemapRange maps[] = {
        {virt, 0, a, 3 * Page, 2 * Page, 0}, {virt, 3 * Page, b, 0, Page, 0}, {virt, 4 * Page, a, 6 * Page, Page, 0}};
    ASSERT_EQ(queue->RemapVirtualMemoryPages(3, maps, &fence), ::Platform::Success);
    ASSERT_EQ(KmtSubmissionCount(queue->ContextHandle()), before + 4) << "one batch per range, then the fence";
    // Neither of the expected modes, so the checks below depend on the value read from the record.
    uint32_t mode = 9;
    EXPECT_EQ(Entries(Batch(before), &mode),
              (std::vector<Entry>{{a->FirstAllocation(), Kernel(virt, 0), 3 * Page, 2 * Page}}));
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(fence.Timestamp(), queue->Fence()->LastTimestamp());

    using Rec = Wddm::GpuMemoryWddm1::PageRecord;
    const std::vector<Rec> mapped = Table(virt);
    // The table has one record per page: the two-page range from offset 3 * Page becomes records
    // at 3 * Page and 4 * Page.
    const Rec expect[] = {{a, 3 * Page}, {a, 4 * Page}, {nullptr, 0}, {b, 0}, {a, 6 * Page}, {}, {}, {}};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(mapped[i].memory, expect[i].memory) << i;
        EXPECT_EQ(mapped[i].offset, expect[i].offset) << i;
    }
    EXPECT_EQ(virt->PropertyFlags() & ::Platform::GpuMemory::PropRemappedPeer, 0u) << "no peer memory met";

    // Pages of a, a, nothing, b, a: runs end at the gap and at each change.
    const uint32_t unmapAt = KmtSubmissionCount(queue->ContextHandle());
    const Wddm::RemapRange unmap{virt, 0, nullptr, 0, 8 * Page, 1};
    ASSERT_EQ(queue->RemapVirtualMemoryPages(1, &unmap, nullptr), ::Platform::Success);
    ASSERT_EQ(KmtSubmissionCount(queue->ContextHandle()), unmapAt + 1);
    // The range names no real memory, so the handles have to come from the page table, which must
    // be read before it is cleared. Entries carry offset 0 when unmapping, even for pages mapped
    // from 3 * Page.
    EXPECT_EQ(Entries(Batch(unmapAt), &mode),
              (std::vector<Entry>{{a->FirstAllocation(), Kernel(virt, 0), 0, 2 * Page},
                                  {b->FirstAllocation(), Kernel(virt, 3 * Page), 0, Page},
                                  {a->FirstAllocation(), Kernel(virt, 4 * Page), 0, Page}}));
    EXPECT_EQ(mode, 1u);
    for (const Rec& r : Table(virt)) {
        EXPECT_EQ(r.memory, nullptr);
    }
    // The table is now empty, so the same range succeeds without sending a batch.
    ASSERT_EQ(queue->RemapVirtualMemoryPages(1, &unmap, nullptr), ::Platform::Success);
    EXPECT_EQ(KmtSubmissionCount(queue->ContextHandle()), unmapAt + 1) << "nothing left to unmap";
}

TEST_F(QueueRemapWddm1Test, BadRangesAreRefusedBeforeAnyBatch) {
    Wddm::GpuMemoryWddm1* virt = Virtual(4);
    Wddm::GpuMemoryWddm1* otherVirtual = Virtual(4);
    Wddm::GpuMemory* real = Real();
    ASSERT_NE(real, nullptr);
    // The limit cases are built around this value: end - Page with two pages runs one page over,
    // while end - 2 * Page with two pages stops exactly at the end and is allowed.
    const uint64_t end = real->Size();
    const struct {
        const char* what;
        Wddm::RemapRange range;
        Result result;
    } cases[] = {
        {"real memory that is virtual", {virt, 0, otherVirtual, 0, Page, 0}, Wddm::ErrorRealMemoryIsVirtual},
        {"past the real memory's end", {virt, 0, real, end - Page, 2 * Page, 0}, ::Platform::ErrorInvalidValue},
        {"offset past the real memory", {virt, 0, real, end + Page, Page, 0}, ::Platform::ErrorInvalidValue},
        {"past the page table", {virt, 3 * Page, real, 0, 2 * Page, 0}, ::Platform::ErrorInvalidValue},
        {"unmap past the page table", {virt, 4 * Page, nullptr, 0, Page, 1}, ::Platform::ErrorInvalidValue},
        {"part of a page", {virt, Page / 2, real, 0, Page, 0}, ::Platform::ErrorInvalidValue},
        {"no virtual memory", {nullptr, 0, real, 0, Page, 0}, ::Platform::ErrorInvalidPointer},
        {"ends at the real memory's end", {virt, 0, real, end - 2 * Page, 2 * Page, 0}, ::Platform::Success},
    };
    for (const auto& c : cases) {
        const uint32_t before = KmtSubmissionCount(queue->ContextHandle());
        EXPECT_EQ(queue->RemapVirtualMemoryPages(1, &c.range, nullptr), c.result) << c.what;
        // A refused range must leave the count unchanged. The accepted case stands last, so the
        // refusals before it all meet an empty page table.
        EXPECT_EQ(KmtSubmissionCount(queue->ContextHandle()), before + (c.result == ::Platform::Success ? 1 : 0))
            << c.what;
    }
}

TEST_F(QueueRemapWddm1Test, CopiesReadTheSourceTableInRuns) {
    Wddm::GpuMemory* a = Real();
    Wddm::GpuMemory* b = Real();
    ASSERT_NE(b, nullptr);
    using Rec = Wddm::GpuMemoryWddm1::PageRecord;
    // Source pages 0-4: a@0, a@1, b@0, b@1 (in pages), empty; copies of
    // four pages to other places.
    const struct {
        const char* what;
        bool sameMemory;
        uint64_t from;
        uint64_t to;
        // In the third case pages 1 to 4 are copied: a, then b twice, then an empty page. That
        // makes three runs and three batches, as the empty run has to clear its destination.
        uint32_t batches; // runs of the source: a, b, and the empty one when copied
        // In the second case page 0 goes to page 1 while page 1 is still to be read. Writing in
        // place from the front would spread a@0 over the whole range, so the expected a@0, a@1,
        // b@0, b@1 needs the source entries to be read before they are overwritten.
        std::vector<Rec> expect; // the destination's table afterwards
    } cases[] = {
        {"onto other memory", false, 0, 2, 2, {{}, {}, {a, 0}, {a, Page}, {b, 0}, {b, Page}, {}, {}}},
        {"onto a later part of itself", true, 0, 1, 2, {{a, 0}, {a, 0}, {a, Page}, {b, 0}, {b, Page}, {}, {}, {}}},
        {"onto an earlier part of itself", true, 1, 0, 3, {{a, Page}, {b, 0}, {b, Page}, {}, {}, {}, {}, {}}},
    };
    for (const auto& c : cases) {
        Wddm::GpuMemoryWddm1* source = Virtual(8);
        // Uses one object for both roles in the overlapping cases. Fresh memories are made for
        // each case, so no mapping carries over from the one before.
        Wddm::GpuMemoryWddm1* destination = c.sameMemory ? source : Virtual(8);
        ASSERT_NE(destination, nullptr);
        const Wddm::RemapRange fill[] = {{source, 0, a, 0, 2 * Page, 0}, {source, 2 * Page, b, 0, 2 * Page, 0}};
        ASSERT_EQ(queue->RemapVirtualMemoryPages(2, fill, nullptr), ::Platform::Success);
        const uint32_t before = KmtSubmissionCount(queue->ContextHandle());
        const Wddm::PageMappingCopy copy{source, c.from * Page, destination, c.to * Page, 4 * Page};
        ASSERT_EQ(queue->CopyVirtualMemoryPageMappings(1, &copy), ::Platform::Success) << c.what;
        EXPECT_EQ(KmtSubmissionCount(queue->ContextHandle()), before + c.batches) << c.what;
        const std::vector<Rec> table = Table(destination);
        for (uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(table[i].memory, c.expect[i].memory) << c.what << " page " << i;
            EXPECT_EQ(table[i].offset, c.expect[i].offset) << c.what << " page " << i;
        }
    }
    Wddm::GpuMemoryWddm1* small = Virtual(2);
    Wddm::GpuMemoryWddm1* large = Virtual(8);
    ASSERT_NE(large, nullptr);
    // Four pages fit the source but not the two-page destination, so the destination's table needs
    // its own bounds check.
    const Wddm::PageMappingCopy pastEnd{large, 0, small, 0, 4 * Page};
    EXPECT_EQ(queue->CopyVirtualMemoryPageMappings(1, &pastEnd), ::Platform::ErrorInvalidValue);
    const Wddm::PageMappingCopy none{nullptr, 0, small, 0, Page};
    EXPECT_EQ(queue->CopyVirtualMemoryPageMappings(1, &none), ::Platform::ErrorInvalidPointer);
}

TEST_F(QueueWddm1Test, DevicePlacesTheQueueOfEachType) {
    struct Case {
        uint32_t type;
        bool older;
    } cases[] = {{::Platform::QueueTypeUniversal, true},
                 {::Platform::QueueTypeCompute, true},
                 {::Platform::QueueTypeDma, true},
                 {::Platform::QueueTypeTimer, false},
                 {7, false}};
    Result r = ::Platform::Success;
    ::Platform::QueueCreateInfo ci{};
    const size_t size = device->GetQueueSize(ci, &r);
    for (const auto& c : cases) {
        ci.queueType = c.type;
        void* placement = std::aligned_alloc(64, (size + 63) / 64 * 64);
        ::Platform::Queue* q = device->ConstructQueueObject(ci, placement);
        // A cast of null gives null, so the unknown type 7 passes here as "not this class"; the
        // next check tells it apart from the timer type, which does get a queue, but of another
        // class.
        EXPECT_EQ(dynamic_cast<Wddm::QueueWddm1*>(q) != nullptr, c.older) << c.type;
        EXPECT_EQ(q != nullptr, c.type <= ::Platform::QueueTypeTimer) << c.type;
        if (q != nullptr) {
            // The queue was built in caller-owned storage and never got kernel objects, so its
            // destructor is called directly and the storage is freed separately.
            q->~Queue();
        }
        std::free(placement);
    }
}

} // namespace
