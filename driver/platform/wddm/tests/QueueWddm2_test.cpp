/*
 * Drives the WDDM 2 queue against a simulated kernel and checks what arrives there. Tests submit
 * command buffers, IB records or page remaps, then read back the recorded submissions and address
 * updates through the Kmt helpers, keyed by the queue's context handle. The base fixture opens and
 * starts a device and builds a queue on it; derived fixtures add a command allocator with
 * hand-made buffers, or memory to remap. Small fakes stand in for streams, semaphores and the
 * hardware context, so that batching decisions show up in their fields. A device must be started
 * before a queue gets its kernel objects, and whatever borrows from the allocator, queue or device
 * is released before it.
 */
#include "DeviceFixture.h"
#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"
#include "core/Fence.h"
#include "core/QueueHardwareContext.h"
#include "core/QueueSemaphore.h"
#include "d3dkmthk.h"
#include "newest/QueueHardwareContext.h"
#include "wddm/DeviceWddm2.h"
#include "wddm/GpuMemory.h"
#include "wddm/MonitoredFence.h"
#include "wddm/QueueWddm2.h"
#include "CmdStreamWalker.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace wddmtest;
using ::Platform::Result;

// Gives each test a started device and a queue constructed directly with new, so no hardware
// context comes from the device's own queue creation. Tests that need one attach it themselves.
class QueueWddm2Test : public RealDeviceTest {
protected:
    // A fatal assertion here returns early, yet googletest still runs TearDown, which is why the
    // owned pointers start as null and are tested there.
    void SetUp() override {
        ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true)}), ::Platform::Success);
        // The downcast is unchecked; it relies on the adapter description above yielding a WDDM 2
        // device.
        device = static_cast<Wddm::DeviceWddm2*>(Dev(0));
        ASSERT_EQ(StartDevice(device), ::Platform::Success);
        ::Platform::QueueCreateInfo ci{};
        ci.queueType = ::Platform::QueueTypeUniversal;
        ci.engineType = ::Platform::EngineTypeUniversal;
        queue = new Wddm::QueueWddm2(device, ci);
        // The context handle exists only after this call, and every later query for submissions
        // uses that handle as its key.
        ASSERT_EQ(queue->InitKernelObjects(), ::Platform::Success);
        ASSERT_NE(queue->ContextHandle(), 0u);
    }
    void TearDown() override {
        // Memory goes before the queue, and both go before the base fixture takes the device down,
        // because both were made from that device.
        if (memory != nullptr) {
            memory->Destroy();
            // The storage came from aligned_alloc as a placement block, so it is returned with
            // free after Destroy(). The cast relies on the object starting at the block's first
            // byte.
            std::free(static_cast<void*>(memory));
        }
        if (queue != nullptr) {
            // Destroy() and the release of storage are separate steps: operator delete called by
            // name runs no destructor, it only returns the bytes that new obtained.
            queue->Destroy();
            ::operator delete(queue);
        }
        RealDeviceTest::TearDown();
    }
    ::Platform::GpuMemory* CommandMemory() {
        ::Platform::GpuMemoryCreateInfo ci{};
        // The result is stored in the fixture's single memory slot, which TearDown frees. A test
        // should therefore call this once, as a second call would overwrite the only pointer to
        // the first block.
        ci.size = 64 * 1024;
        ci.heapCount = 1;
        ci.heaps[0] = 3;
        Result r = ::Platform::Success;
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 200
        // bytes become (200 + 63) / 64 * 64 = 256. The same expression recurs for every placement
        // block in these tests.
        void* placement = std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64);
        EXPECT_EQ(device->CreateGpuMemory(ci, placement, &memory), ::Platform::Success);
        return memory;
    }
    // Submits with no command buffers, fence or memory list, the least that still makes the queue
    // go to the kernel.
    Result SubmitEmpty() {
        const ::Platform::SubmitInfo submit{};
        const ::Platform::InternalSubmitInfo internal{};
        return queue->OsSubmit(submit, internal);
    }
    // Fetches the newest submission, whose index is count - 1 because indices start at zero.
    // EXPECT is used since googletest's ASSERT macros return void and cannot appear in a function
    // with a result.
    KmtSubmission Last() const {
        KmtSubmission s{};
        const uint32_t n = KmtSubmissionCount(queue->ContextHandle());
        EXPECT_GT(n, 0u);
        EXPECT_TRUE(KmtGetSubmission(queue->ContextHandle(), n - 1, &s));
        return s;
    }

    // Borrowed from the base fixture and not released here, unlike the queue and memory below.
    Wddm::DeviceWddm2* device = nullptr;
    Wddm::QueueWddm2* queue = nullptr;
    ::Platform::GpuMemory* memory = nullptr;
};

// Walks one mutex through the keys 0, 1 and 2. Each release names the key under which the next
// acquire may succeed, and each release raises the fence by one.
TEST_F(QueueWddm2Test, KeyedMutexHandsSharedMemoryFromReleaseToAcquire) {
    ::Platform::GpuMemoryCreateInfo ci{};
    ci.flags = 1u << 2; // shareable
    ci.size = 64 * 1024;
    ci.heapCount = 1;
    Result r = ::Platform::Success;
    void* placement = std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64);
    // Stored in the fixture's slot so that TearDown destroys it even when an assertion ends the
    // test early.
    ASSERT_EQ(device->CreateGpuMemory(ci, placement, &memory), ::Platform::Success);
    auto* shared = static_cast<Wddm::GpuMemory*>(memory);

    // A new mutex is available under key 0, so the first acquire must name 0. Releasing with 1
    // then makes 1 the only key that matches.
    ASSERT_EQ(shared->KeyedMutexAcquire(queue, 0, 1000), ::Platform::Success);
    ASSERT_EQ(shared->KeyedMutexRelease(queue, 1), ::Platform::Success);
    KmtKeyedMutex state{};
    ASSERT_TRUE(KmtGetKeyedMutex(shared->KeyedMutexHandle(), &state));
    EXPECT_EQ(state.held, 0u);
    EXPECT_EQ(state.key, 1u);
    // The kernel's fence counts the releases so far: one.
    EXPECT_EQ(state.fence, 1u);

    // A waiter for key 2 wakes when the holder of key 1 hands it on.
    ASSERT_EQ(shared->KeyedMutexAcquire(queue, 1, 1000), ::Platform::Success);
    // The value known to the memory object catches up on the acquire, reading the 1 that the
    // earlier release left behind.
    EXPECT_EQ(shared->KeyedFence(), 1u);
    // Written by the waiter thread and read only after join(), which provides the ordering, so no
    // atomic is needed. The error start value shows whether the thread really stored a result.
    Result waited = ::Platform::ErrorUnknown;
    std::thread waiter([&] { waited = shared->AcquireKeyedMutex(2, 5000); });
    // Gives the waiter time to block, so that the wake-up path is the one exercised. The outcome
    // does not hang on the delay: a late waiter would find key 2 already released.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(shared->KeyedMutexRelease(queue, 2), ::Platform::Success);
    waiter.join();
    EXPECT_EQ(waited, ::Platform::Success);
    EXPECT_EQ(shared->KeyedFence(), 2u);

    // Release without the queue's context, or of memory never acquired, is refused.
    EXPECT_EQ(shared->KeyedMutexRelease(nullptr, 3), ::Platform::ErrorInvalidValue);
}

// With no IB to describe, the private data is just its header: a tag at byte 0 and the record
// count at byte 4. The fence must advance all the same, or a caller waiting on an empty submit
// would have nothing to wait for.
TEST_F(QueueWddm2Test, EmptySubmissionStillSignalsTheFence) {
    ASSERT_EQ(SubmitEmpty(), ::Platform::Success);
    const KmtSubmission s = Last();
    EXPECT_EQ(s.kind, 1u);
    EXPECT_EQ(s.commandAddress, 0u);
    EXPECT_EQ(s.privateDataSize, 8u) << "only the header";
    EXPECT_EQ(At<uint32_t>(s.privateData, 0), real->RecordTag());
    EXPECT_EQ(At<uint32_t>(s.privateData, 4), 0u);
    // The first successful submission on a fresh queue takes timestamp 1, a number many tests
    // below rely on.
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u);
    EXPECT_EQ(queue->OsWaitIdle(), ::Platform::Success);
    EXPECT_TRUE(queue->Fence()->IsTimestampRetired(1));
}

// Pins the layout of the private data. Eight header bytes are followed by 64-byte IB records
// holding, from their own start, a kind at 0, the record size at 4, the IB size at 8, flags at 12
// and the address at 24.
TEST_F(QueueWddm2Test, IbRecordsCarryTheirGpuAddresses) {
    ::Platform::GpuMemory* cmd = CommandMemory();
    ASSERT_NE(cmd, nullptr);
    // The kernel names memory by allocation handle, so this is what the submission should report
    // for the first IB.
    const uint32_t handle = static_cast<Wddm::GpuMemory*>(cmd)->FirstAllocation();
    const Wddm::IbDesc ibs[] = {{cmd, 0x100, 256}, {cmd, 0x800, 64}};
    const uint32_t streamFlags[] = {0x1, 0x100};
    for (int i = 0; i < 2; ++i) {
        // The last argument is true for the first IB only. Stream flag 0x1 with true becomes
        // record flags 0x105, while stream flag 0x100 with false becomes 0, as the table below
        // expects.
        ASSERT_EQ(queue->AddIbRecord(ibs[i], Wddm::Queue::MakeIbRecord(ibs[i].sizeBytes, streamFlags[i], 0, i == 0)),
                  ::Platform::Success);
    }
    const ::Platform::SubmitInfo submit{};
    const ::Platform::InternalSubmitInfo internal{};
    // Adding records only gathers them; this call turns the gathered batch into one kernel
    // submission.
    ASSERT_EQ(queue->FlushBatch(submit, internal, true), ::Platform::Success);

    const KmtSubmission s = Last();
    // Two address forms are in play. The kernel's command address has the device's address offset
    // taken off, whereas the addresses inside the records keep the full GPU address.
    EXPECT_EQ(s.commandAddress, cmd->GpuVirtAddr() + 0x100 - device->AddressOffset());
    EXPECT_EQ(s.commandLength, 256u);
    EXPECT_EQ(s.commandAllocation, handle) << "the first IB translated through the address map";
    EXPECT_EQ(s.commandOffset, 0x100u);
    // Header plus two records: 8 + 2 * 64 = 136 bytes.
    ASSERT_EQ(s.privateDataSize, 8u + 2 * 64);
    EXPECT_EQ(At<uint32_t>(s.privateData, 4), 2u);
    struct Expect {
        uint32_t size;
        uint32_t flags;
        uint64_t address;
    } expect[] = {{256, 0x1 | 0x4 | 0x100, cmd->GpuVirtAddr() + 0x100}, {64, 0, cmd->GpuVirtAddr() + 0x800}};
    for (int i = 0; i < 2; ++i) {
        // Record i starts after the header and i whole records, so the second one begins at byte 8
        // + 64 = 72.
        const uint8_t* r = s.privateData + 8 + 64 * i;
        EXPECT_EQ(At<uint32_t>(r, 0), 0u);
        EXPECT_EQ(At<uint32_t>(r, 4), 64u);
        EXPECT_EQ(At<uint32_t>(r, 8), expect[i].size) << i;
        EXPECT_EQ(At<uint32_t>(r, 12), expect[i].flags) << i;
        EXPECT_EQ(At<uint64_t>(r, 24), expect[i].address) << i;
    }
    EXPECT_EQ(queue->PrivateLength(), 8u) << "the batch starts empty again";
}

// Memory listed in limitedMemory must reach the kernel as a primary, named by its allocation
// handle, even when no command buffer is submitted.
TEST_F(QueueWddm2Test, WrittenPrimariesTravelWithTheSubmission) {
    ::Platform::GpuMemory* primary = CommandMemory();
    ASSERT_NE(primary, nullptr);
    ::Platform::IGpuMemory* const primaries[] = {primary};
    ::Platform::SubmitInfo submit{};
    submit.limitedMemoryCount = 1;
    submit.limitedMemory = primaries;
    const ::Platform::InternalSubmitInfo internal{};
    ASSERT_EQ(queue->OsSubmit(submit, internal), ::Platform::Success);
    const KmtSubmission s = Last();
    ASSERT_EQ(s.primaryCount, 1u);
    EXPECT_EQ(s.primaries[0], static_cast<Wddm::GpuMemory*>(primary)->FirstAllocation());
}

// Runs the same empty submission under three completion policies on one queue. The policy is set
// before each submit, and the timestamp is read afterwards because it grows with every pass.
TEST_F(QueueWddm2Test, FencesCompleteByThePolicyOfTheContext) {
    struct Case {
        uint32_t policy;
        uint32_t delayMs;
    } cases[] = {{KmtFenceImmediate, 0}, {KmtFenceDelayed, 20}, {KmtFenceManual, 0}};
    for (const auto& c : cases) {
        KmtSetFencePolicy(queue->ContextHandle(), c.policy, c.delayMs);
        ASSERT_EQ(SubmitEmpty(), ::Platform::Success);
        const uint64_t v = queue->Fence()->LastTimestamp();
        if (c.policy == KmtFenceManual) {
            // Under the manual policy nothing retires until the context is completed by hand, so
            // the timestamp must still be pending here.
            EXPECT_FALSE(queue->Fence()->IsTimestampRetired(v));
            std::thread completer([&] {
                // The pause lets OsWaitIdle start waiting first, so that completion has a blocked
                // thread to wake.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                KmtCompleteContext(queue->ContextHandle());
            });
            EXPECT_EQ(queue->OsWaitIdle(), ::Platform::Success) << "the waiting thread wakes";
            completer.join();
        } else {
            EXPECT_EQ(queue->OsWaitIdle(), ::Platform::Success) << c.policy;
        }
        EXPECT_TRUE(queue->Fence()->IsTimestampRetired(v)) << c.policy;
    }
}

// A timestamp handed out for work the kernel refused would never retire, and anyone waiting on it
// would hang. The fence therefore stays at 1 through both failures.
TEST_F(QueueWddm2Test, FaultsReachTheCallerAndDoNotAdvanceTheFence) {
    ASSERT_EQ(SubmitEmpty(), ::Platform::Success);
    // Strikes the next submission on this context. The first one has already gone through, so
    // timestamp 1 is the mark the fence must not pass.
    KmtInjectGpuException(queue->ContextHandle());
    EXPECT_EQ(SubmitEmpty(), Wddm::DeviceExecutionStateToResult(KMT_DEVICEEXECUTION_ERROR_DMAFAULT))
        << "a GPU exception becomes the translated device state";
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u);
    // Injected on the device, not the context, and reported as a lost device rather than a
    // translated execution state.
    KmtInjectHang(device->KernelDeviceHandle());
    EXPECT_EQ(SubmitEmpty(), ::Platform::ErrorDeviceLost);
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u);
    // Back to the bare header, so records of the refused submission cannot leak into the next one.
    EXPECT_EQ(queue->PrivateLength(), 8u) << "a failed batch still resets";
}

// A command stream that records where the planning chains its end.
class ChainedStream : public ::Platform::CmdStream {
public:
    // An ordinary universal-engine stream apart from the two overrides below; the allocator is
    // borrowed and must outlive it.
    ChainedStream(::Platform::Device* device, ::Platform::CmdAllocator* allocator)
        : CmdStream(device, allocator, ::Platform::EngineTypeUniversal, 0, 0, 0, false, false) {}
    // Notes the target and writes no chain packet. A null target means the end was terminated, not
    // linked.
    void PatchTailChain(::Platform::CmdStream* next) override {
        chainedTo = next;
        ++chainCalls;
    }
    ::Platform::Result CloseTail(::Platform::CmdStream* next, ::Platform::QueueHardwareContext& context) override {
        // Noted before the result is chosen, so closedBy is set even when the close is made to
        // fail.
        closedBy = &context;
        // Setting closeResult to an error imitates an end that cannot be closed. Otherwise the
        // base class does its normal work, and the chain target is expected to show up through
        // PatchTailChain().
        return closeResult != ::Platform::Success ? closeResult : CmdStream::CloseTail(next, context);
    }
    ::Platform::CmdStream* chainedTo = nullptr;
    // Tells an end chained to null (count 1) apart from an end that was never touched (count 0),
    // which the pointer alone cannot do.
    int chainCalls = 0;
    ::Platform::QueueHardwareContext* closedBy = nullptr;
    ::Platform::Result closeResult = ::Platform::Success;
};

// A command buffer of two streams, each with the given number of dwords.
class TwoStreamCmdBuffer : public ::Platform::CmdBuffer {
public:
    // The base class is constructed before the streams member, so it receives an address whose
    // objects do not exist yet and may only store it.
    TwoStreamCmdBuffer(::Platform::Device* device, ::Platform::CmdAllocator* allocator, uint32_t dwords0,
                       uint32_t dwords1, bool chainable)
        : CmdBuffer(device, {allocator, 0, 0, 0}, &streams[0]), streams{{device, allocator}, {device, allocator}} {
        const uint32_t dwords[2] = {dwords0, dwords1};
        for (int k = 0; k < 2; ++k) {
            // Init() comes before any allocation from the stream. Zero dwords skips the allocation
            // and leaves the stream empty, the case the planning has to pass over.
            streams[k].Init();
            if (dwords[k] != 0) {
                streams[k].AllocateCommands(dwords[k]);
            }
        }
        SetChainable(chainable);
    }
    void AddStreamChunkReferences() override {}
    // Must agree with the size of the streams array, since callers index GetCmdStream() up to this
    // count.
    uint32_t GetCmdStreamCount() const override { return 2; }
    ::Platform::CmdStream* GetCmdStream(uint32_t i) const override { return const_cast<ChainedStream*>(&streams[i]); }
    ::Platform::Result AddPreamble() override { return ::Platform::Success; }
    void WriteEventCmd(::Platform::GpuMemory*, uint64_t, uint32_t, uint32_t) override {}

    // Public so that tests can read each stream's notes directly.
    ChainedStream streams[2];
};

// Adds a command allocator and a list of hand-made buffers, to observe how OsSubmit groups command
// buffers into kernel batches.
class QueuePlanningTest : public QueueWddm2Test {
protected:
    void SetUp() override {
        QueueWddm2Test::SetUp();
        ::Platform::CmdAllocatorCreateInfo ci{};
        for (auto& kind : ci.kinds) {
            kind = {3, 64 * 1024, 4096};
        }
        Result r = ::Platform::Success;
        // The raw block is kept apart from the allocator pointer, because TearDown destroys the
        // object and then frees this block.
        allocatorMemory = std::aligned_alloc(64, (device->GetCmdAllocatorSize(ci, &r) + 63) / 64 * 64);
        ::Platform::ICmdAllocator* created = nullptr;
        ASSERT_EQ(device->CreateCmdAllocator(ci, allocatorMemory, &created), ::Platform::Success);
        // Turns the interface pointer from the device into the concrete allocator type that the
        // stream constructors take.
        allocator = ::Platform::CmdAllocator::Of(created);
    }
    void TearDown() override {
        // Buffers go first because their streams draw on the allocator. The allocator goes next,
        // and the base fixture then releases the queue.
        buffers.clear();
        if (allocator != nullptr) {
            allocator->Destroy();
            std::free(allocatorMemory);
        }
        QueueWddm2Test::TearDown();
    }
    // Appends a buffer to the list that Submit() sends. The returned pointer stays valid as the
    // list grows, because the vector moves the owning pointers and not the buffers.
    TwoStreamCmdBuffer* Make(uint32_t d0, uint32_t d1, bool chainable) {
        buffers.push_back(std::make_unique<TwoStreamCmdBuffer>(device, allocator, d0, d1, chainable));
        return buffers.back().get();
    }
    // Sends every buffer in the list, in the order of the Make() calls. The list is not cleared,
    // so a second call submits the same buffers again.
    Result Submit() {
        std::vector<::Platform::ICmdBuffer*> list;
        for (auto& b : buffers) {
            list.push_back(b.get());
        }
        ::Platform::SubmitInfo submit{};
        submit.cmdBufferCount = static_cast<uint32_t>(list.size());
        // Points into the local vector, which stays alive until OsSubmit returns.
        submit.cmdBuffers = list.data();
        const ::Platform::InternalSubmitInfo internal{};
        return queue->OsSubmit(submit, internal);
    }

    void* allocatorMemory = nullptr;
    ::Platform::CmdAllocator* allocator = nullptr;
    // Owns the buffers; tests hold plain pointers that die when this is cleared.
    std::vector<std::unique_ptr<TwoStreamCmdBuffer>> buffers;
};

// Three chainable buffers form one run. Stream 0 links a to b to c, and stream 1 links a straight
// to c since b has nothing there. Only the head of each chain needs an IB record.
TEST_F(QueuePlanningTest, ChainableCommandBuffersShareOneIbPerStream) {
    TwoStreamCmdBuffer* a = Make(16, 8, true);
    TwoStreamCmdBuffer* b = Make(32, 0, true);
    TwoStreamCmdBuffer* c = Make(4, 12, true);
    const uint32_t before = KmtSubmissionCount(queue->ContextHandle());
    ASSERT_EQ(Submit(), ::Platform::Success);
    ASSERT_EQ(KmtSubmissionCount(queue->ContextHandle()), before + 1) << "one batch for the whole run";
    const KmtSubmission s = Last();
    ASSERT_EQ(At<uint32_t>(s.privateData, 4), 2u) << "one IB record per stream index";
    // The size covers only the first buffer's own part, 16 dwords or 64 bytes; the rest of the run
    // is reached through the chain and not counted.
    EXPECT_EQ(At<uint32_t>(s.privateData, 8 + 8), 16u * 4);
    EXPECT_EQ(At<uint64_t>(s.privateData, 8 + 24), a->streams[0].FirstChunk()->GpuVirtAddr());
    // The second record starts at 8 + 64 and has its size 8 bytes in: 8 dwords, or 32 bytes, from
    // buffer a's second stream.
    EXPECT_EQ(At<uint32_t>(s.privateData, 8 + 64 + 8), 8u * 4);
    // Adding the offset back turns the kernel's address into the GPU address, which is that of the
    // first record's IB.
    EXPECT_EQ(s.commandAddress + device->AddressOffset(), a->streams[0].FirstChunk()->GpuVirtAddr());
    EXPECT_EQ(a->streams[0].chainedTo, &b->streams[0]);
    EXPECT_EQ(b->streams[0].chainedTo, &c->streams[0]);
    EXPECT_EQ(a->streams[1].chainedTo, &c->streams[1]) << "an empty stream is passed over";
    EXPECT_EQ(b->streams[1].chainCalls, 0);
    EXPECT_EQ(c->streams[0].chainCalls, 1) << "the last chainable end is terminated";
    EXPECT_EQ(c->streams[0].chainedTo, nullptr);
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u);
}

// The newest generation's universal command buffer, made by the device,
// reaches the simulated GPU with its prologue and epilogue; other engine
// types are refused.
TEST_F(QueuePlanningTest, AnEmptyUniversalCommandBufferReachesTheGpu) {
    ::Platform::CmdBufferCreateInfo ci{allocator, ::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal, 0};
    // Starts as an error, so the success checked below must have been written by the size query
    // itself.
    Result r = ::Platform::ErrorUnknown;
    const size_t size = device->GetCmdBufferSize(ci, &r);
    ASSERT_EQ(r, ::Platform::Success);
    void* placement = std::aligned_alloc(64, (size + 63) / 64 * 64);
    ::Platform::CmdBuffer* cb = nullptr;
    ASSERT_EQ(device->CreateCmdBuffer(ci, placement, &cb), ::Platform::Success);
    ASSERT_NE(cb, nullptr);
    const ::Platform::CmdBufferBuildInfo build{};
    // Nothing is recorded between Begin() and End(), so whatever the walker lists later comes from
    // those two calls.
    ASSERT_EQ(cb->Begin(build), ::Platform::Success);
    ASSERT_EQ(cb->End(), ::Platform::Success);
    ::Platform::SubmitInfo submit{};
    submit.cmdBufferCount = 1;
    ::Platform::ICmdBuffer* const submitted[] = {cb};
    submit.cmdBuffers = submitted;
    const uint32_t before = KmtSubmissionCount(queue->ContextHandle());
    ASSERT_EQ(queue->OsSubmit(submit, ::Platform::InternalSubmitInfo{}), ::Platform::Success);
    ASSERT_EQ(KmtSubmissionCount(queue->ContextHandle()), before + 1);
    const KmtSubmission s = Last();
    const uint64_t offset = device->AddressOffset();
    const uint32_t context = queue->ContextHandle();
    PlatformTest::CmdStreamWalker walker([&](uint64_t address, uint32_t dwords, uint32_t* out) {
        // The walker works with GPU addresses and the read helper with kernel addresses, hence the
        // subtraction. Only a complete read counts as success, so running off mapped memory stops
        // the walk with an error.
        return KmtReadGpuMemory(context, address - offset, out, dwords * 4) == dwords * 4;
    });
    // The length is in bytes and the walker counts dwords, hence the division by 4.
    ASSERT_TRUE(walker.Walk(s.commandAddress + offset, s.commandLength / 4)) << walker.Error();
    // An exact match, so a deliberate change to what Begin() or End() emits has to be mirrored
    // here and in the listings of the next test.
    EXPECT_EQ(walker.Listing(false), "OP 0x46 2\nSET_CONTEXT 0x3 x1\nSET_UCONFIG 0x2b5 x1\nSET_CONTEXT 0x311 x1\n");
    // The object must be gone before its placement block is offered to the next CreateCmdBuffer.
    cb->Destroy();

    ci.engineType = ::Platform::EngineTypeTimer;
    EXPECT_EQ(device->CreateCmdBuffer(ci, placement, &cb), ::Platform::ErrorInvalidQueueType);
    std::free(placement);
}

// A newest-generation device with a universal engine makes its queue with
// the hardware layer's queue context; a submission carries the context's
// preambles, then the command buffer, as separate IB records.
TEST_F(RealDeviceTest, UniversalQueueSubmitsItsContextsPreamblesBeforeTheCommandBuffer) {
    // Does its own setup in place of the queue fixture, since the queue has to come from the
    // device's CreateQueue to get its hardware context.
    ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true)}), ::Platform::Success);
    auto* device = static_cast<Wddm::DeviceWddm2*>(Dev(0));
    ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
    ::Platform::DeviceFinalizeInfo finalize{};
    // Finalize() makes the engines asked for here, and the queue below needs the universal one.
    finalize.requestedEngines[::Platform::EngineTypeUniversal] = 1;
    ASSERT_EQ(device->Finalize(finalize), ::Platform::Success);

    ::Platform::QueueCreateInfo qi{};
    qi.queueType = ::Platform::QueueTypeUniversal;
    qi.engineType = ::Platform::EngineTypeUniversal;
    Result r = ::Platform::ErrorUnknown;
    const size_t queueSize = device->GetQueueSize(qi, &r);
    ASSERT_EQ(r, ::Platform::Success);
    void* queueMemory = std::aligned_alloc(64, (queueSize + 63) / 64 * 64);
    ::Platform::IQueue* queue = nullptr;
    ASSERT_EQ(device->CreateQueue(qi, queueMemory, &queue), ::Platform::Success);

    ::Platform::CmdAllocatorCreateInfo ai{};
    for (auto& kind : ai.kinds) {
        kind = {3, 64 * 1024, 4096};
    }
    void* allocatorMemory = std::aligned_alloc(64, (device->GetCmdAllocatorSize(ai, &r) + 63) / 64 * 64);
    ::Platform::ICmdAllocator* allocator = nullptr;
    ASSERT_EQ(device->CreateCmdAllocator(ai, allocatorMemory, &allocator), ::Platform::Success);
    ::Platform::CmdBufferCreateInfo ci{allocator, ::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal, 0};
    void* cbMemory = std::aligned_alloc(64, (device->GetCmdBufferSize(ci, &r) + 63) / 64 * 64);
    ::Platform::CmdBuffer* cb = nullptr;
    ASSERT_EQ(device->CreateCmdBuffer(ci, cbMemory, &cb), ::Platform::Success);
    ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
    ASSERT_EQ(cb->End(), ::Platform::Success);

    ::Platform::SubmitInfo submit{};
    submit.cmdBufferCount = 1;
    ::Platform::ICmdBuffer* const submitted[] = {cb};
    submit.cmdBuffers = submitted;
    // The handle lives on the concrete class, not on the public queue interface.
    const uint32_t context = static_cast<Wddm::QueueWddm2*>(queue)->ContextHandle();
    const uint32_t before = KmtSubmissionCount(context);
    // Goes through the public Submit(), not OsSubmit() as the other tests do.
    ASSERT_EQ(queue->Submit(submit), ::Platform::Success);
    ASSERT_EQ(KmtSubmissionCount(context), before + 1);
    KmtSubmission s{};
    // The count taken before submitting doubles as the index of the new submission, because
    // indices start at zero.
    ASSERT_TRUE(KmtGetSubmission(context, before, &s));
    const uint64_t offset = device->AddressOffset();
    ASSERT_EQ(At<uint32_t>(s.privateData, 4), 3u) << "restore and state preambles, then the command buffer";
    // Disassembles the IB of one record. Record 2, for example, starts at byte 8 + 128 = 136, with
    // its size at 144 and its address at 160. It captures s by reference, so it reads whichever
    // submission was fetched last.
    auto listing = [&](uint32_t record) {
        const uint32_t bytes = At<uint32_t>(s.privateData, 8 + 64 * record + 8);
        const uint64_t address = At<uint64_t>(s.privateData, 8 + 64 * record + 24);
        PlatformTest::CmdStreamWalker walker([&](uint64_t a, uint32_t dwords, uint32_t* out) {
            // Record addresses carry the device's offset, which has to come off before the
            // simulated kernel can read them.
            return KmtReadGpuMemory(context, a - offset, out, dwords * 4) == dwords * 4;
        });
        EXPECT_TRUE(walker.Walk(address, bytes / 4)) << walker.Error();
        return walker.Listing(false);
    };
    const std::string restore = listing(0);
    // rfind with position 0 can only match at the start, which makes this a prefix test; the rest
    // of the preamble may change freely.
    EXPECT_EQ(restore.rfind("OP 0x28 3\nOP 0x12 2\n", 0), 0u) << restore;
    const std::string state = listing(1);
    EXPECT_EQ(state.rfind("OP 0x46 4\nSET_CONTEXT 0x317 x1\nSET_CONTEXT 0x2d4 x1\n", 0), 0u) << state;
    EXPECT_EQ(listing(2), "OP 0x46 2\nSET_CONTEXT 0x3 x1\nSET_UCONFIG 0x2b5 x1\nSET_CONTEXT 0x311 x1\n");

    // The queue owns its generation's hardware context, through which the
    // end of a chainable command buffer chains into the next one: one IB
    // that the engine walks across both.
    auto* hw = dynamic_cast<Ardo4::QueueHardwareContext*>(static_cast<Wddm::QueueWddm2*>(queue)->HardwareContext());
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(hw->EngineType(), ::Platform::EngineTypeUniversal);
    void* secondMemory = std::aligned_alloc(64, (device->GetCmdBufferSize(ci, &r) + 63) / 64 * 64);
    ::Platform::CmdBuffer* second = nullptr;
    ASSERT_EQ(device->CreateCmdBuffer(ci, secondMemory, &second), ::Platform::Success);
    ASSERT_EQ(second->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
    ASSERT_EQ(second->End(), ::Platform::Success);
    // Marks only the first buffer, since it is the end of that one which has to lead into the
    // next.
    cb->SetChainable(true);
    ::Platform::ICmdBuffer* pair[] = {cb, second};
    submit.cmdBufferCount = 2;
    submit.cmdBuffers = pair;
    ASSERT_EQ(queue->Submit(submit), ::Platform::Success);
    ASSERT_EQ(KmtSubmissionCount(context), before + 2) << "one batch for the chained pair";
    // Refills s, so the listing helper now reads the chained submission.
    ASSERT_TRUE(KmtGetSubmission(context, before + 1, &s));
    // Still three records: the two preambles and a single IB for both command buffers.
    ASSERT_EQ(At<uint32_t>(s.privateData, 4), 3u);
    uint32_t secondDwords = 0;
    // Works out the length the chain packet should carry, namely the final dword count of the
    // first chunk in the last stream of the second buffer that holds commands. Streams without a
    // chunk or without dwords leave the earlier value in place.
    for (uint32_t k = 0; k < second->GetCmdStreamCount(); ++k) {
        const ::Platform::CmdStreamChunk* first = second->GetCmdStream(k)->FirstChunk();
        secondDwords = first != nullptr && first->usedDwords != 0 ? first->finalDwords : secondDwords;
    }
    // The walker follows the chain, so both buffers' commands appear in one listing with the chain
    // entry between them.
    EXPECT_EQ(listing(2), "OP 0x46 2\nSET_CONTEXT 0x3 x1\nSET_UCONFIG 0x2b5 x1\nSET_CONTEXT 0x311 x1\nCHAIN " +
                              std::to_string(secondDwords) +
                              "\nOP 0x46 2\nSET_CONTEXT 0x3 x1\nSET_UCONFIG 0x2b5 x1\nSET_CONTEXT 0x311 x1\n");

    // Buffers are destroyed before the allocator they draw on, and each placement block is freed
    // only after its object is destroyed.
    second->Destroy();
    std::free(secondMemory);
    cb->Destroy();
    std::free(cbMemory);
    allocator->Destroy();
    std::free(allocatorMemory);
    queue->Destroy();
    std::free(queueMemory);
}

// Engines exist where finalisation asked for them: a graphics queue of
// any other engine is refused rather than run on nothing.
TEST_F(RealDeviceTest, GraphicsQueuesOfEnginesFinalisationDidNotMakeAreRefused) {
    ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true)}), ::Platform::Success);
    auto* device = static_cast<Wddm::DeviceWddm2*>(Dev(0));
    ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
    ::Platform::DeviceFinalizeInfo finalize{};
    finalize.requestedEngines[::Platform::EngineTypeUniversal] = 1;
    ASSERT_EQ(device->Finalize(finalize), ::Platform::Success);
    // Establishes that the hardware offers a compute engine, so the refusal below can only stem
    // from not having requested it.
    ASSERT_NE(device->GetEngineInfo(::Platform::EngineTypeCompute).engineCount, 0u) << "the chip has one";
    // The universal row is the control: the same steps succeed for the one engine that was
    // requested.
    for (const auto& [queueType, engineType, expected] :
         {std::tuple{::Platform::QueueTypeCompute, ::Platform::EngineTypeCompute, ::Platform::ErrorUnavailable},
          std::tuple{::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal, ::Platform::Success}}) {
        ::Platform::QueueCreateInfo qi{};
        qi.queueType = queueType;
        qi.engineType = engineType;
        Result r = ::Platform::ErrorUnknown;
        const size_t size = device->GetQueueSize(qi, &r);
        // The size query succeeds for both rows; the refusal comes only at creation.
        ASSERT_EQ(r, ::Platform::Success);
        void* memory = std::aligned_alloc(64, (size + 63) / 64 * 64);
        ::Platform::IQueue* queue = nullptr;
        EXPECT_EQ(device->CreateQueue(qi, memory, &queue), expected) << queueType;
        // Only a queue that was made needs destroying. The placement block belongs to the test and
        // is freed either way.
        if (queue != nullptr) {
            queue->Destroy();
        }
        std::free(memory);
    }
}

// Buffer a can chain, so b may follow it in the same run; b cannot, so the run stops there and c
// begins another. Chainability concerns a buffer's own end, not whether something may lead into
// it.
TEST_F(QueuePlanningTest, ABufferThatCannotChainEndsItsRun) {
    Make(16, 16, true);
    TwoStreamCmdBuffer* b = Make(16, 16, false);
    TwoStreamCmdBuffer* c = Make(16, 16, false);
    const uint32_t before = KmtSubmissionCount(queue->ContextHandle());
    ASSERT_EQ(Submit(), ::Platform::Success);
    ASSERT_EQ(KmtSubmissionCount(queue->ContextHandle()), before + 2) << "runs {a, b} and {c}";
    EXPECT_EQ(b->streams[0].chainCalls, 0) << "a run's last end is left to its command buffer";
    EXPECT_EQ(c->streams[1].chainCalls, 0);
    // Two kernel submissions but one timestamp, so a caller sees the whole submit as a single unit
    // of work.
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u) << "only the last batch advances the fence";
}

// A semaphore that notes when the planning waits on or signals it.
class NotingSemaphore : public ::Platform::QueueSemaphore {
public:
    // The log is borrowed and shared by several semaphores, so that their entries land in one
    // common order.
    NotingSemaphore(::Platform::Device* device, std::vector<std::string>* log, std::string name)
        : QueueSemaphore(device), log_(log), name_(std::move(name)) {}
    bool HasStalledQueues() override { return false; }
    ::Platform::Result Signal(::Platform::Queue* queue) override {
        // The entry includes the number of submissions at that moment, which places the signal
        // relative to the batch: "after 1" on a fresh queue means one batch has already gone out.
        log_->push_back("signal " + name_ + " after " + std::to_string(Submissions(queue)));
        return ::Platform::Success;
    }
    ::Platform::Result Wait(::Platform::Queue* queue, bool* stalled) override {
        *stalled = false;
        log_->push_back("wait " + name_ + " after " + std::to_string(Submissions(queue)));
        return ::Platform::Success;
    }

private:
    static uint32_t Submissions(::Platform::Queue* queue) {
        // The cast holds because these tests pass only WDDM queues.
        return KmtSubmissionCount(static_cast<Wddm::Queue*>(queue)->ContextHandle());
    }
    std::vector<std::string>* log_;
    std::string name_;
};

// A hardware context that combines as many command buffers as it is told.
class FakeHardwareContext : public ::Platform::QueueHardwareContext {
public:
    ::Platform::Queue* GetQueue() const override { return queue; }
    // Ignores the buffers and gives the preset answer, noting the size of each offer so that tests
    // can count how often combining was tried.
    uint32_t CountCombinable(::Platform::ICmdBuffer* const*, uint32_t count) override {
        offeredCounts.push_back(count);
        return combinable;
    }
    ::Platform::Result PrepareCombinedRun(::Platform::ICmdBuffer* const*, uint32_t count,
                                          ::Platform::CombinedRun* run) override {
        preparedCounts.push_back(count);
        *run = {streams.data(), static_cast<uint32_t>(streams.size()), runLength == 0 ? count : runLength - 1, wait,
                signal};
        return ::Platform::Success;
    }
    ::Platform::Queue* queue = nullptr;
    uint32_t combinable = 0;
    uint32_t runLength = 0; // 0: the whole offer; else the run length + 1
    std::vector<::Platform::CombinedStreamDesc> streams;
    ::Platform::QueueSemaphore* wait = nullptr;
    ::Platform::QueueSemaphore* signal = nullptr;
    std::vector<uint32_t> offeredCounts;
    std::vector<uint32_t> preparedCounts;
};

// Neither buffer is chainable, so without combining there would be two batches. The context takes
// both and supplies its own stream descriptors in place of the buffers' streams.
TEST_F(QueuePlanningTest, LeadingCommandBuffersCombineIntoTheContextsStreams) {
    TwoStreamCmdBuffer* a = Make(16, 0, false);
    Make(16, 0, false);
    ::Platform::GpuMemory* memory = CommandMemory();
    ASSERT_NE(memory, nullptr);
    std::vector<std::string> log;
    NotingSemaphore wait(device, &log, "w");
    NotingSemaphore signal(device, &log, "s");
    FakeHardwareContext context;
    context.queue = queue;
    context.combinable = 2;
    // Descriptor bits 1, 2 and 4 make 0x16 and must come out as record flags 0xF, so the bits are
    // translated and not copied. The second descriptor has no memory, to show that it yields no
    // record.
    context.streams = {{(1u << 1) | (1u << 2) | (1u << 4), memory, 0x200, 256}, {0, nullptr, 0, 64}};
    context.wait = &wait;
    context.signal = &signal;
    queue->SetHardwareContext(&context, 0);
    const uint32_t before = KmtSubmissionCount(queue->ContextHandle());
    ASSERT_EQ(Submit(), ::Platform::Success);
    ASSERT_EQ(KmtSubmissionCount(queue->ContextHandle()), before + 1) << "one batch for the combined run";
    const KmtSubmission s = Last();
    ASSERT_EQ(At<uint32_t>(s.privateData, 4), 1u) << "a descriptor without memory has no IB";
    EXPECT_EQ(At<uint32_t>(s.privateData, 8 + 8), 256u);
    EXPECT_EQ(At<uint32_t>(s.privateData, 8 + 12), 0xFu) << "descriptor bits in the stream bits' places";
    EXPECT_EQ(At<uint64_t>(s.privateData, 8 + 24), memory->GpuVirtAddr() + 0x200);
    EXPECT_EQ(a->streams[0].chainCalls, 0) << "combined buffers are not chained by the planning";
    // The wait is logged with the old count and the signal with one more, so the batch lies
    // between them.
    const std::vector<std::string> order = {"wait w after " + std::to_string(before),
                                            "signal s after " + std::to_string(before + 1)};
    EXPECT_EQ(log, order) << "the run waits before its batch and signals after it";
    // The context is a local that dies before TearDown destroys the queue, so it must be detached
    // first.
    queue->SetHardwareContext(nullptr, 0);
}

// The context's combinable count is left at 0 and both buffers are chainable, so this is plain
// chaining. The difference from a queue without a context is that each end goes through
// CloseTail().
TEST_F(QueuePlanningTest, AnAttachedContextClosesTheChainedEnds) {
    TwoStreamCmdBuffer* a = Make(16, 0, true);
    TwoStreamCmdBuffer* b = Make(8, 0, true);
    FakeHardwareContext context;
    context.queue = queue;
    queue->SetHardwareContext(&context, 0);
    const uint32_t before = KmtSubmissionCount(queue->ContextHandle());
    ASSERT_EQ(Submit(), ::Platform::Success);
    EXPECT_EQ(KmtSubmissionCount(queue->ContextHandle()), before + 1);
    EXPECT_EQ(a->streams[0].closedBy, &context);
    EXPECT_EQ(a->streams[0].chainedTo, &b->streams[0]);
    EXPECT_EQ(b->streams[0].closedBy, &context) << "the run's last end is padded through it too";
    EXPECT_EQ(b->streams[0].chainedTo, nullptr);

    // An end that cannot be closed would leave the engine running into
    // whatever the chunk holds: nothing reaches the kernel.
    a->streams[0].closeResult = ::Platform::ErrorInvalidValue;
    // Sends the same two buffers again, now with a first end that refuses to close. The submission
    // count must stay where the first submit left it.
    EXPECT_EQ(Submit(), ::Platform::ErrorInvalidValue);
    EXPECT_EQ(KmtSubmissionCount(queue->ContextHandle()), before + 1);
    // Detached before the local context goes out of scope.
    queue->SetHardwareContext(nullptr, 0);
}

// Combining is tried when a run would otherwise break, or when the mode asks for it. Two
// unchainable buffers of which only one can be combined cost two offers and two batches, since
// each buffer then goes out alone.
TEST_F(QueuePlanningTest, CombiningIsOfferedOnlyWhereItCanPay) {
    // The offers column is how often the context was asked, and batches is how many submissions
    // reached the kernel. A runLength of 1 stands for an empty run, which has to be an error
    // because it would consume no buffers.
    struct Case {
        const char* name;
        std::vector<bool> chainable;
        uint32_t mode;
        uint32_t combinable;
        uint32_t runLength;
        size_t offers;
        uint32_t batches;
        Result result;
    } cases[] = {
        {"all chainable: one plain run", {true, true}, 0, 2, 0, 0, 1, ::Platform::Success},
        {"a break offers combining", {false, true}, 0, 2, 0, 1, 1, ::Platform::Success},
        {"one combinable is not worth it", {false, false}, 0, 1, 0, 2, 2, ::Platform::Success},
        {"mode 3 offers a single buffer", {true}, 3, 1, 0, 1, 1, ::Platform::Success},
        {"a run of nothing is refused", {false, false}, 0, 2, 1, 1, 0, ::Platform::ErrorInvalidValue},
    };
    ::Platform::GpuMemory* memory = CommandMemory();
    ASSERT_NE(memory, nullptr);
    for (const auto& c : cases) {
        // Submit() sends everything in the list, so buffers of the previous case have to go first.
        buffers.clear();
        for (bool chainable : c.chainable) {
            Make(16, 0, chainable);
        }
        FakeHardwareContext context;
        context.queue = queue;
        context.combinable = c.combinable;
        context.runLength = c.runLength;
        // One descriptor with real memory gives the combined run an IB to submit.
        context.streams = {{0, memory, 0, 64}};
        queue->SetHardwareContext(&context, c.mode);
        const uint32_t before = KmtSubmissionCount(queue->ContextHandle());
        // Not fatal, so that a failing case still reaches the detach at the end of the loop body.
        EXPECT_EQ(Submit(), c.result) << c.name;
        EXPECT_EQ(context.offeredCounts.size(), c.offers) << c.name;
        EXPECT_EQ(KmtSubmissionCount(queue->ContextHandle()), before + c.batches) << c.name;
        queue->SetHardwareContext(nullptr, 0);
    }
}

// A command buffer's memory references and its per-buffer option each become a record after the
// IB. These records take 72 bytes against 64 for an IB, which explains the pointer steps below.
TEST_F(QueuePlanningTest, ChunkEntriesAndOptionsBecomeCommandRecords) {
    TwoStreamCmdBuffer* a = Make(16, 0, true);
    ::Platform::GpuMemory* target = CommandMemory();
    ASSERT_NE(target, nullptr);
    // Three entries in two runs of equal values: 7 twice, then 9 once. The record should report 2.
    const uint64_t values[] = {7, 7, 9};
    a->AddMemoryReference(target, 3, values);
    a->RecordMemoryLocation(&a->streams[0], 0x40);
    // The recorded location becomes the second reference, after the values. It is read before
    // submitting, to compare with what the record carries.
    const uint64_t location = a->MemoryReferences()[1].first;

    ::Platform::ICmdBuffer* list[] = {a};
    const Wddm::CmdBufferOption options[] = {{0xB, target}};
    ::Platform::SubmitInfo submit{};
    submit.cmdBufferCount = 1;
    submit.cmdBuffers = list;
    // Runs parallel to cmdBuffers, one option for each command buffer.
    submit.cmdBufferInfos = options;
    const ::Platform::InternalSubmitInfo internal{};
    ASSERT_EQ(queue->OsSubmit(submit, internal), ::Platform::Success);

    const KmtSubmission s = Last();
    ASSERT_EQ(At<uint32_t>(s.privateData, 4), 4u) << "one IB and three command records";
    // Skips the 8-byte header and the single 64-byte IB record.
    const uint8_t* chunk = s.privateData + 8 + 64;
    EXPECT_EQ(At<uint32_t>(chunk, 8), 210u * 1024);
    EXPECT_EQ(At<uint32_t>(chunk, 16), device->GpuIndex());
    EXPECT_EQ(At<uint64_t>(chunk, 24), target->GpuVirtAddr());
    EXPECT_EQ(At<uint32_t>(chunk, 32), static_cast<Wddm::GpuMemory*>(target)->FirstAllocation());
    EXPECT_EQ(At<uint32_t>(chunk, 36), 2u) << "runs of distinct values";
    const uint8_t* address = chunk + 72;
    EXPECT_EQ(At<uint32_t>(address, 8), 215u * 1024);
    // An unsigned 32-bit difference that wraps by design. With low address bits of 0x1000 it would
    // be 0x40 - 0x1000 = 0xFFFFF040, and adding the address back gives 0x40 again.
    EXPECT_EQ(At<uint32_t>(address, 16), 0x40u - static_cast<uint32_t>(target->GpuVirtAddr()));
    EXPECT_EQ(At<uint64_t>(address, 24), location);
    const uint8_t* option = address + 72;
    EXPECT_EQ(At<uint32_t>(option, 8), 202u * 1024);
    // 0xB is binary 1011; dropping bit 0 leaves 101, which is 5.
    EXPECT_EQ(At<uint32_t>(option, 16), 0x5u) << "option flag bits 1-3";
    EXPECT_EQ(At<uint32_t>(option, 20), static_cast<Wddm::GpuMemory*>(target)->FirstAllocation());
}

// Shows that an event supplied by the caller is set by kernel completion and not by the submit
// itself.
TEST_F(QueueWddm2Test, AFenceEventIsSetWhenTheQueueFenceIsReached) {
    // Set before submitting, as otherwise the work could complete at once and the check for an
    // unset event would fail.
    KmtSetFencePolicy(queue->ContextHandle(), KmtFenceManual, 0);
    // Manual reset and initially unset, so once set it stays set for any number of waits.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::Platform::Fence fence;
    ::Platform::FenceOpenInfo open{};
    open.eventHandle = reinterpret_cast<uint64_t>(event);
    ASSERT_EQ(fence.Open(open), ::Platform::Success);
    // Ties the fence to the queue's submission context before the submit that names it.
    fence.Associate(queue->GetSubmissionContext());
    ::Platform::SubmitInfo submit{};
    submit.fence = &fence;
    const ::Platform::InternalSubmitInfo internal{};
    ASSERT_EQ(queue->OsSubmit(submit, internal), ::Platform::Success);
    // A zero timeout only polls: the submit has returned, but the event must not be set yet.
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    std::thread waiter([&] { EXPECT_EQ(WaitForSingleObject(event, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0)); });
    KmtCompleteContext(queue->ContextHandle());
    waiter.join();
    EXPECT_EQ(fence.GetStatus(), ::Platform::Success);
    // The test created the event, so it closes it, after the waiter has joined and no longer uses
    // the handle.
    CloseHandle(event);
}

// Here the fence makes the event itself. One wait runs out while the work is pending, and an
// unbounded one must wake on completion.
TEST_F(QueueWddm2Test, AFenceWaitWakesWhenTheKernelCompletesTheSubmission) {
    KmtSetFencePolicy(queue->ContextHandle(), KmtFenceManual, 0);
    ::Platform::Fence fence;
    ASSERT_EQ(fence.Create(::Platform::FenceCreateInfo{0, nullptr}, true), ::Platform::Success);
    ASSERT_NE(fence.EventHandle(), 0u) << "the fence makes its own event";
    fence.Associate(queue->GetSubmissionContext());
    ::Platform::SubmitInfo submit{};
    submit.fence = &fence;
    const ::Platform::InternalSubmitInfo internal{};
    ASSERT_EQ(queue->OsSubmit(submit, internal), ::Platform::Success);
    ::Platform::IFence* fences[] = {&fence};
    // A finite limit while completion is held back, which proves that the wait does not report
    // success early.
    EXPECT_EQ(fence.Wait(nullptr, 1, fences, true, 1'000'000), ::Platform::Timeout);
    std::thread waiter(
        [&] { EXPECT_EQ(fence.Wait(nullptr, 1, fences, true, ::Platform::Fence::WaitForever), ::Platform::Success); });
    KmtCompleteContext(queue->ContextHandle());
    waiter.join();
    // Polled after the wait has finished: the event is still set, so the successful wait did not
    // use up the signal.
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(fence.EventHandle()), 0), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the kernel set the fence's event";
}

// Adds any number of memory objects, needed because a remap involves at least a virtual range and
// usually real memory behind it.
class QueueRemapTest : public QueueWddm2Test {
protected:
    ::Platform::GpuMemory* Make(uint64_t size, uint32_t heap, uint32_t flags) {
        ::Platform::GpuMemoryCreateInfo ci{};
        ci.flags = flags;
        ci.size = size;
        ci.alignment = 0x10000;
        // Nonzero flags are used here for virtual ranges, which reserve addresses only and so name
        // no heap. Real memory passes flags 0 and one heap.
        ci.heapCount = flags == 0 ? 1 : 0;
        ci.heaps[0] = heap;
        Result r = ::Platform::Success;
        void* placement = std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64);
        ::Platform::GpuMemory* m = nullptr;
        EXPECT_EQ(device->CreateGpuMemory(ci, placement, &m), ::Platform::Success) << size;
        if (m == nullptr) {
            // On failure there is no object to own the block, so it is given back here. Callers
            // check for null.
            std::free(placement);
            return nullptr;
        }
        made.push_back(m);
        return m;
    }
    void TearDown() override {
        // Memory made here is released before the base fixture destroys the queue and the device.
        for (auto* m : made) {
            m->Destroy();
            std::free(static_cast<void*>(m));
        }
        QueueWddm2Test::TearDown();
    }
    // Converts an offset within a memory object into the address form the kernel records, without
    // the device's offset.
    uint64_t Kernel(const ::Platform::GpuMemory* m, uint64_t offset) const {
        return m->GpuVirtAddr() - device->AddressOffset() + offset;
    }
    std::vector<::Platform::GpuMemory*> made;
};

// Real memory of three pieces is backed by three kernel allocations, so a mapping that crosses a
// piece boundary has to be split into one update per allocation.
TEST_F(QueueRemapTest, RangesBecomeAddressUpdatesPieceByPiece) {
    constexpr uint64_t Piece = 0x8000000;
    ::Platform::GpuMemory* virt = Make(4 * Piece, 0, 1);
    ::Platform::GpuMemory* real = Make(3 * Piece, 1, 0);
    ASSERT_NE(real, nullptr);
    const auto* pieces = static_cast<const Wddm::GpuMemory*>(real);
    ASSERT_EQ(pieces->AllocationCount(), 3u);

    const uint32_t before = KmtVaUpdateCount();
    // Begins 0x1000 before the end of piece 0 and runs for Piece + 0x2000 bytes. That is 0x1000 in
    // piece 0, all of piece 1 and 0x1000 in piece 2. The second range has no real memory and so
    // unmaps.
    const Wddm::RemapRange ranges[] = {{virt, 0, real, Piece - 0x1000, Piece + 0x2000, 0},
                                       {virt, 2 * Piece, nullptr, 0, 0x10000, 2}};
    ASSERT_EQ(queue->RemapVirtualMemoryPages(2, ranges, nullptr), ::Platform::Success);
    ASSERT_EQ(KmtVaUpdateCount(), before + 4) << "three pieces crossed and one unmap";
    struct Expect {
        uint32_t type;
        uint64_t address;
        uint64_t size;
        uint32_t allocation;
        uint64_t offset;
        uint32_t protection;
    } expect[] = {
        {KMT_UPDATEVA_MAP_PROTECT, Kernel(virt, 0), 0x1000, pieces->Allocation(0), Piece - 0x1000, 1},
        {KMT_UPDATEVA_MAP_PROTECT, Kernel(virt, 0x1000), Piece, pieces->Allocation(1), 0, 1},
        {KMT_UPDATEVA_MAP_PROTECT, Kernel(virt, Piece + 0x1000), 0x1000, pieces->Allocation(2), 0, 1},
        {KMT_UPDATEVA_UNMAP, Kernel(virt, 2 * Piece), 0x10000, 0, 0, 1u << 2},
    };
    // Updates must appear in range order, and within a range in ascending address order.
    for (uint32_t i = 0; i < 4; ++i) {
        KmtVaUpdate u{};
        ASSERT_TRUE(KmtGetVaUpdate(before + i, &u));
        EXPECT_EQ(u.type, expect[i].type) << i;
        EXPECT_EQ(u.address, expect[i].address) << i;
        EXPECT_EQ(u.size, expect[i].size) << i;
        EXPECT_EQ(u.allocation, expect[i].allocation) << i;
        EXPECT_EQ(u.allocationOffset, expect[i].offset) << i;
        EXPECT_EQ(u.protection, expect[i].protection) << i;
        EXPECT_EQ(u.context, queue->ContextHandle()) << i;
    }
    uint32_t allocation = 0;
    uint64_t offset = 0;
    // Looks up virtual offset 0x1040. The first 0x1000 bytes belong to piece 0, so this falls 0x40
    // bytes into piece 1.
    ASSERT_TRUE(KmtTranslate(device->KernelDeviceHandle(), Kernel(virt, 0x1000 + 0x40), &allocation, &offset));
    EXPECT_EQ(allocation, pieces->Allocation(1));
    EXPECT_EQ(offset, 0x40u);

    // Copies mappings, not contents: the first 0x2000 bytes of the range are mirrored at 3 *
    // Piece, taking in the seam between pieces 0 and 1 at 0x1000.
    const Wddm::PageMappingCopy copy{virt, 0, virt, 3 * Piece, 0x2000};
    ASSERT_EQ(queue->CopyVirtualMemoryPageMappings(1, &copy), ::Platform::Success);
    // Offset 0x1800 in the copy lies past the seam at 0x1000, so it resolves to piece 1 at 0x800.
    ASSERT_TRUE(KmtTranslate(device->KernelDeviceHandle(), Kernel(virt, 3 * Piece + 0x1800), &allocation, &offset));
    EXPECT_EQ(allocation, pieces->Allocation(1)) << "the copy took the source's second run";
    EXPECT_EQ(offset, 0x800u);
}

// Validation has to finish before the first update is issued, or a refused call could leave the
// mapping half changed.
TEST_F(QueueRemapTest, BadRangesAreRefusedBeforeAnyUpdate) {
    ::Platform::GpuMemory* virt = Make(0x100000, 0, 1);
    ::Platform::GpuMemory* other = Make(0x100000, 0, 1);
    ::Platform::GpuMemory* real = Make(0x20000, 3, 0);
    ASSERT_NE(real, nullptr);
    // The real memory is 0x20000 bytes. Offset 0x10000 plus 0x10001 ends one byte too far, 0x30000
    // starts beyond the end, and 0x10000 plus 0x10000 just fits. Virtual memory used as backing
    // has its own error code.
    struct Case {
        Wddm::RemapRange range;
        Result result;
    } cases[] = {
        {{virt, 0, other, 0, 0x1000, 0}, Wddm::ErrorRealMemoryIsVirtual},
        {{virt, 0, real, 0x10000, 0x10001, 0}, ::Platform::ErrorInvalidValue},
        {{virt, 0, real, 0x30000, 0x1000, 0}, ::Platform::ErrorInvalidValue},
        {{virt, 0, real, 0x10000, 0x10000, 0}, ::Platform::Success}, // ends exactly at the end
    };
    for (const auto& c : cases) {
        const uint32_t before = KmtVaUpdateCount();
        EXPECT_EQ(queue->RemapVirtualMemoryPages(1, &c.range, nullptr), c.result) << c.range.realOffset;
        // One update for the accepted range and none for a refused one.
        EXPECT_EQ(KmtVaUpdateCount(), before + (c.result == ::Platform::Success ? 1u : 0u));
    }
}

// An update may not overtake GPU work that could still use the old mapping, so the first one after
// a submission waits. Later ones can skip the wait until more work is submitted.
TEST_F(QueueRemapTest, OnlyTheFirstUpdateAfterGpuWorkWaitsForIt) {
    ::Platform::GpuMemory* virt = Make(0x100000, 0, 1);
    ::Platform::GpuMemory* real = Make(0x10000, 3, 0);
    ASSERT_NE(real, nullptr);
    const Wddm::RemapRange range{virt, 0, real, 0, 0x10000, 0};
    // Puts work on the queue so that the first remap has something to wait for.
    ASSERT_EQ(SubmitEmpty(), ::Platform::Success);
    struct Expect {
        bool submitFirst;
        uint32_t flags;
    } expect[] = {{false, 0}, {false, KMT_UPDATEVA_FLAG_DO_NOT_WAIT}, {true, 0}};
    for (const auto& e : expect) {
        if (e.submitFirst) {
            ASSERT_EQ(SubmitEmpty(), ::Platform::Success);
        }
        ASSERT_EQ(queue->RemapVirtualMemoryPages(1, &range, nullptr), ::Platform::Success);
        KmtVaUpdate u{};
        ASSERT_TRUE(KmtGetVaUpdate(KmtVaUpdateCount() - 1, &u));
        EXPECT_EQ(u.flags, e.flags) << e.submitFirst;
    }
}

// A remap alone makes no submission that could carry a fence, so passing one adds exactly one
// empty submission behind the update.
TEST_F(QueueRemapTest, AFenceFollowsTheRemapInAnEmptySubmission) {
    ::Platform::GpuMemory* virt = Make(0x100000, 0, 1);
    ::Platform::GpuMemory* real = Make(0x10000, 3, 0);
    ASSERT_NE(real, nullptr);
    ::Platform::Fence fence;
    fence.Associate(queue->GetSubmissionContext());
    const uint32_t submissions = KmtSubmissionCount(queue->ContextHandle());
    const Wddm::RemapRange range{virt, 0, real, 0, 0x10000, 0};
    ASSERT_EQ(queue->RemapVirtualMemoryPages(1, &range, &fence), ::Platform::Success);
    EXPECT_EQ(KmtSubmissionCount(queue->ContextHandle()), submissions + 1);
    // The caller's fence takes the timestamp of that extra submission.
    EXPECT_EQ(fence.Timestamp(), queue->Fence()->LastTimestamp());
    KmtVaUpdate u{};
    ASSERT_TRUE(KmtGetVaUpdate(KmtVaUpdateCount() - 1, &u));
    // The paging fence value has moved on once the update is issued, so the value the update
    // carried is one less.
    EXPECT_EQ(u.fenceValue, queue->PagingFenceValue() - 1) << "the update carried the paging fence's value";
}

// Memory made on one device is opened as peer memory on another and made resident for a queue
// there. Both devices must be started, since each takes part with its own memory object.
TEST_F(RealDeviceTest, PeerMemoryIsMadeResidentOnItsOwnDeviceForTheQueue) {
    ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1) + "," + GpuJson(141, 1), true)}), ::Platform::Success);
    auto* near = static_cast<Wddm::DeviceWddm2*>(Dev(0));
    auto* far = static_cast<Wddm::DeviceWddm2*>(Dev(1));
    ASSERT_NE(far, nullptr);
    for (Wddm::Device* d : {static_cast<Wddm::Device*>(near), static_cast<Wddm::Device*>(far)}) {
        ASSERT_EQ(StartDevice(d), ::Platform::Success);
    }
    ::Platform::QueueCreateInfo qci{};
    // Built directly with new, so it is released at the end by Destroy() and operator delete.
    auto* queue = new Wddm::QueueWddm2(near, qci);
    ASSERT_EQ(queue->InitKernelObjects(), ::Platform::Success);

    ::Platform::GpuMemoryCreateInfo ci{};
    ci.size = 64 * 1024;
    ci.heapCount = 1;
    ci.heaps[0] = 3;
    Result r = ::Platform::Success;
    void* sourcePlacement = std::aligned_alloc(64, (far->GetGpuMemorySize(ci, &r) + 63) / 64 * 64);
    ::Platform::GpuMemory* source = nullptr;
    ASSERT_EQ(far->CreateGpuMemory(ci, sourcePlacement, &source), ::Platform::Success);
    void* peerPlacement = std::aligned_alloc(64, (near->GetPeerGpuMemorySize(source, &r) + 63) / 64 * 64);
    ::Platform::GpuMemory* peer = nullptr;
    // The result is kept and asserted only at the very end, so that the cleanup in between runs
    // even when opening fails.
    const Result opened = near->OpenPeerGpuMemory(source, peerPlacement, &peer);
    if (opened == ::Platform::Success) {
        const ::Platform::GpuMemoryRef ref{0, peer};
        EXPECT_EQ(near->AddGpuMemoryReferences(1, &ref, queue, 0), ::Platform::Success)
            << "the device reaches the queue's residency for its peer memory";
        // The device call above has already referenced this memory for the queue; asking again
        // directly must succeed too.
        EXPECT_EQ(queue->MakeResidentOnQueue(peer, 0), ::Platform::Success);
        peer->Destroy();
    }
    // The original object belongs to the other device and was not opened as a peer here, so the
    // queue refuses it.
    EXPECT_EQ(queue->MakeResidentOnQueue(source, 0), ::Platform::ErrorInvalidValue) << "not a peer memory";
    EXPECT_EQ(queue->AddReferences(0, nullptr), ::Platform::ErrorUnavailable);
    std::free(peerPlacement);
    // The peer object was destroyed earlier, before the source memory it refers to.
    source->Destroy();
    std::free(sourcePlacement);
    queue->Destroy();
    ::operator delete(queue);
    ASSERT_EQ(opened, ::Platform::Success);
}

// The CPU-visible value supplies the low 32 bits and the last submitted value the high ones. A low
// half above that of the last submission means the counter has wrapped since, so the high half is
// one less.
TEST(MonitoredFenceValue, TakesTheHighHalfFromTheLastSubmission) {
    // With last = 0x100000002 and low half 0xFFFFFFFF, keeping the high half would give
    // 0x1FFFFFFFF, later than anything submitted, so the answer is 0xFFFFFFFF. A low half of 1 is
    // not above 2 and gives 0x100000001.
    struct Case {
        uint64_t last;
        uint64_t cpu;
        uint64_t read;
    } cases[] = {
        {5, 3, 3},
        {0x100000002, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x100000002, 0x00000001, 0x100000001},
        {0x1FFFFFFFF, 0xFFFFFFFF, 0x1FFFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Wddm::MonitoredFence::Combine(c.last, c.cpu), c.read) << std::hex << c.last << " " << c.cpu;
    }
}

} // namespace
