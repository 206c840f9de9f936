#include "DeviceFixture.h"
#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"
#include "d3dkmthk.h"
#include "wddm/DeviceWddm2.h"
#include "wddm/GpuMemory.h"
#include "wddm/MonitoredFence.h"
#include "wddm/QueueWddm2.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace wddmtest;
using ::Platform::Result;

template <typename T>
T At(const uint8_t* p, size_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof(T));
    return v;
}

class QueueWddm2Test : public RealDeviceTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true)}), ::Platform::Success);
        device = static_cast<Wddm::DeviceWddm2*>(Dev(0));
        ASSERT_EQ(device->PostInit(), ::Platform::Success);
        ::Platform::DeviceFinalizeInfo finalize{};
        ASSERT_EQ(device->Finalize(finalize), ::Platform::Success);
        ::Platform::QueueCreateInfo ci{};
        ci.queueType = ::Platform::QueueTypeUniversal;
        ci.engineType = ::Platform::EngineTypeUniversal;
        queue = new Wddm::QueueWddm2(device, ci);
        ASSERT_EQ(queue->InitKernelObjects(), ::Platform::Success);
        ASSERT_NE(queue->ContextHandle(), 0u);
    }
    void TearDown() override {
        if (memory != nullptr) {
            memory->Destroy();
            std::free(static_cast<void*>(memory));
        }
        if (queue != nullptr) {
            queue->Destroy();
            ::operator delete(queue);
        }
        RealDeviceTest::TearDown();
    }
    ::Platform::GpuMemory* CommandMemory() {
        ::Platform::GpuMemoryCreateInfo ci{};
        ci.size = 64 * 1024;
        ci.heapCount = 1;
        ci.heaps[0] = 3;
        Result r = ::Platform::Success;
        void* placement = std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64);
        EXPECT_EQ(device->CreateGpuMemory(ci, placement, &memory), ::Platform::Success);
        return memory;
    }
    Result SubmitEmpty() {
        const ::Platform::SubmitInfo submit{};
        const ::Platform::InternalSubmitInfo internal{};
        return queue->OsSubmit(submit, internal);
    }
    KmtSubmission Last() const {
        KmtSubmission s{};
        const uint32_t n = KmtSubmissionCount(queue->ContextHandle());
        EXPECT_GT(n, 0u);
        EXPECT_TRUE(KmtGetSubmission(queue->ContextHandle(), n - 1, &s));
        return s;
    }

    Wddm::DeviceWddm2* device = nullptr;
    Wddm::QueueWddm2* queue = nullptr;
    ::Platform::GpuMemory* memory = nullptr;
};

TEST_F(QueueWddm2Test, KeyedMutexHandsSharedMemoryFromReleaseToAcquire) {
    ::Platform::GpuMemoryCreateInfo ci{};
    ci.flags = 1u << 2;  // shareable
    ci.size = 64 * 1024;
    ci.heapCount = 1;
    Result r = ::Platform::Success;
    void* placement = std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64);
    ASSERT_EQ(device->CreateGpuMemory(ci, placement, &memory), ::Platform::Success);
    auto* shared = static_cast<Wddm::GpuMemory*>(memory);

    ASSERT_EQ(shared->KeyedMutexAcquire(queue, 0, 1000), ::Platform::Success);
    ASSERT_EQ(shared->KeyedMutexRelease(queue, 1), ::Platform::Success);
    KmtKeyedMutex state{};
    ASSERT_TRUE(KmtGetKeyedMutex(shared->KeyedMutexHandle(), &state));
    EXPECT_EQ(state.held, 0u);
    EXPECT_EQ(state.key, 1u);
    EXPECT_EQ(state.fence, 1u);

    // A waiter for key 2 wakes when the holder of key 1 hands it on.
    ASSERT_EQ(shared->KeyedMutexAcquire(queue, 1, 1000), ::Platform::Success);
    EXPECT_EQ(shared->KeyedFence(), 1u);
    Result waited = ::Platform::ErrorUnknown;
    std::thread waiter([&] { waited = shared->AcquireKeyedMutex(2, 5000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(shared->KeyedMutexRelease(queue, 2), ::Platform::Success);
    waiter.join();
    EXPECT_EQ(waited, ::Platform::Success);
    EXPECT_EQ(shared->KeyedFence(), 2u);

    // Release without the queue's context, or of memory never acquired, is refused.
    EXPECT_EQ(shared->KeyedMutexRelease(nullptr, 3), ::Platform::ErrorInvalidValue);
}

TEST_F(QueueWddm2Test, EmptySubmissionStillSignalsTheFence) {
    ASSERT_EQ(SubmitEmpty(), ::Platform::Success);
    const KmtSubmission s = Last();
    EXPECT_EQ(s.kind, 1u);
    EXPECT_EQ(s.commandAddress, 0u);
    EXPECT_EQ(s.privateDataSize, 8u) << "only the header";
    EXPECT_EQ(At<uint32_t>(s.privateData, 0), real->RecordTag());
    EXPECT_EQ(At<uint32_t>(s.privateData, 4), 0u);
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u);
    EXPECT_EQ(queue->OsWaitIdle(), ::Platform::Success);
    EXPECT_TRUE(queue->Fence()->IsTimestampRetired(1));
}

TEST_F(QueueWddm2Test, IbRecordsCarryTheirGpuAddresses) {
    ::Platform::GpuMemory* cmd = CommandMemory();
    ASSERT_NE(cmd, nullptr);
    const uint32_t handle = static_cast<Wddm::GpuMemory*>(cmd)->FirstAllocation();
    const Wddm::IbDesc ibs[] = {{cmd, 0x100, 256}, {cmd, 0x800, 64}};
    const uint32_t streamFlags[] = {0x1, 0x100};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(queue->AddIbRecord(ibs[i], Wddm::Queue::MakeIbRecord(ibs[i].sizeBytes, streamFlags[i], 0, i == 0)),
                  ::Platform::Success);
    }
    const ::Platform::SubmitInfo submit{};
    const ::Platform::InternalSubmitInfo internal{};
    ASSERT_EQ(queue->FlushBatch(submit, internal, true), ::Platform::Success);

    const KmtSubmission s = Last();
    EXPECT_EQ(s.commandAddress, cmd->GpuVirtAddr() + 0x100 - device->AddressOffset());
    EXPECT_EQ(s.commandLength, 256u);
    EXPECT_EQ(s.commandAllocation, handle) << "the first IB translated through the address map";
    EXPECT_EQ(s.commandOffset, 0x100u);
    ASSERT_EQ(s.privateDataSize, 8u + 2 * 64);
    EXPECT_EQ(At<uint32_t>(s.privateData, 4), 2u);
    struct Expect {
        uint32_t size;
        uint32_t flags;
        uint64_t address;
    } expect[] = {{256, 0x1 | 0x4 | 0x100, cmd->GpuVirtAddr() + 0x100}, {64, 0, cmd->GpuVirtAddr() + 0x800}};
    for (int i = 0; i < 2; ++i) {
        const uint8_t* r = s.privateData + 8 + 64 * i;
        EXPECT_EQ(At<uint32_t>(r, 0), 0u);
        EXPECT_EQ(At<uint32_t>(r, 4), 64u);
        EXPECT_EQ(At<uint32_t>(r, 8), expect[i].size) << i;
        EXPECT_EQ(At<uint32_t>(r, 12), expect[i].flags) << i;
        EXPECT_EQ(At<uint64_t>(r, 24), expect[i].address) << i;
    }
    EXPECT_EQ(queue->PrivateLength(), 8u) << "the batch starts empty again";
}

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
            EXPECT_FALSE(queue->Fence()->IsTimestampRetired(v));
            std::thread completer([&] {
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

TEST_F(QueueWddm2Test, FaultsReachTheCallerAndDoNotAdvanceTheFence) {
    ASSERT_EQ(SubmitEmpty(), ::Platform::Success);
    KmtInjectGpuException(queue->ContextHandle());
    EXPECT_EQ(SubmitEmpty(), Wddm::DeviceExecutionStateToResult(KMT_DEVICEEXECUTION_ERROR_DMAFAULT))
        << "a GPU exception becomes the translated device state";
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u);
    KmtInjectHang(device->KernelDeviceHandle());
    EXPECT_EQ(SubmitEmpty(), ::Platform::ErrorDeviceLost);
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u);
    EXPECT_EQ(queue->PrivateLength(), 8u) << "a failed batch still resets";
}

// A command stream that records where the planning chains its end.
class ChainedStream : public ::Platform::CmdStream {
public:
    ChainedStream(::Platform::Device* device, ::Platform::CmdAllocator* allocator)
        : CmdStream(device, allocator, ::Platform::EngineTypeUniversal, 0, 0, 0, false, false) {}
    void PatchTailChain(::Platform::CmdStream* next) override {
        chainedTo = next;
        ++chainCalls;
    }
    ::Platform::CmdStream* chainedTo = nullptr;
    int chainCalls = 0;
};

// A command buffer of two streams, each with the given number of dwords.
class TwoStreamCmdBuffer : public ::Platform::CmdBuffer {
public:
    TwoStreamCmdBuffer(::Platform::Device* device, ::Platform::CmdAllocator* allocator, uint32_t dwords0,
                       uint32_t dwords1, bool chainable)
        : CmdBuffer(device, {allocator, 0, 0, 0}, &streams[0]),
          streams{{device, allocator}, {device, allocator}} {
        const uint32_t dwords[2] = {dwords0, dwords1};
        for (int k = 0; k < 2; ++k) {
            streams[k].Init();
            if (dwords[k] != 0) {
                streams[k].AllocateCommands(dwords[k]);
            }
        }
        SetChainable(chainable);
    }
    void AddStreamChunkReferences() override {}
    uint32_t GetCmdStreamCount() const override { return 2; }
    ::Platform::CmdStream* GetCmdStream(uint32_t i) const override {
        return const_cast<ChainedStream*>(&streams[i]);
    }
    ::Platform::Result AddPreamble() override { return ::Platform::Success; }
    void WriteEventCmd(::Platform::GpuMemory*, uint64_t, uint32_t, uint32_t) override {}

    ChainedStream streams[2];
};

class QueuePlanningTest : public QueueWddm2Test {
protected:
    void SetUp() override {
        QueueWddm2Test::SetUp();
        ::Platform::CmdAllocatorCreateInfo ci{};
        for (auto& kind : ci.kinds) {
            kind = {3, 64 * 1024, 4096};
        }
        Result r = ::Platform::Success;
        allocatorMemory = std::aligned_alloc(64, (device->GetCmdAllocatorSize(ci, &r) + 63) / 64 * 64);
        ASSERT_EQ(device->CreateCmdAllocator(ci, allocatorMemory, &allocator), ::Platform::Success);
    }
    void TearDown() override {
        buffers.clear();
        if (allocator != nullptr) {
            allocator->Destroy();
            std::free(allocatorMemory);
        }
        QueueWddm2Test::TearDown();
    }
    TwoStreamCmdBuffer* Make(uint32_t d0, uint32_t d1, bool chainable) {
        buffers.push_back(std::make_unique<TwoStreamCmdBuffer>(device, allocator, d0, d1, chainable));
        return buffers.back().get();
    }
    Result Submit() {
        std::vector<::Platform::CmdBuffer*> list;
        for (auto& b : buffers) {
            list.push_back(b.get());
        }
        ::Platform::SubmitInfo submit{};
        submit.cmdBufferCount = static_cast<uint32_t>(list.size());
        submit.cmdBuffers = list.data();
        const ::Platform::InternalSubmitInfo internal{};
        return queue->OsSubmit(submit, internal);
    }

    void* allocatorMemory = nullptr;
    ::Platform::CmdAllocator* allocator = nullptr;
    std::vector<std::unique_ptr<TwoStreamCmdBuffer>> buffers;
};

TEST_F(QueuePlanningTest, ChainableCommandBuffersShareOneIbPerStream) {
    TwoStreamCmdBuffer* a = Make(16, 8, true);
    TwoStreamCmdBuffer* b = Make(32, 0, true);
    TwoStreamCmdBuffer* c = Make(4, 12, true);
    const uint32_t before = KmtSubmissionCount(queue->ContextHandle());
    ASSERT_EQ(Submit(), ::Platform::Success);
    ASSERT_EQ(KmtSubmissionCount(queue->ContextHandle()), before + 1) << "one batch for the whole run";
    const KmtSubmission s = Last();
    ASSERT_EQ(At<uint32_t>(s.privateData, 4), 2u) << "one IB record per stream index";
    EXPECT_EQ(At<uint32_t>(s.privateData, 8 + 8), 16u * 4);
    EXPECT_EQ(At<uint64_t>(s.privateData, 8 + 24), a->streams[0].FirstChunk()->GpuVirtAddr());
    EXPECT_EQ(At<uint32_t>(s.privateData, 8 + 64 + 8), 8u * 4);
    EXPECT_EQ(s.commandAddress + device->AddressOffset(), a->streams[0].FirstChunk()->GpuVirtAddr());
    EXPECT_EQ(a->streams[0].chainedTo, &b->streams[0]);
    EXPECT_EQ(b->streams[0].chainedTo, &c->streams[0]);
    EXPECT_EQ(a->streams[1].chainedTo, &c->streams[1]) << "an empty stream is passed over";
    EXPECT_EQ(b->streams[1].chainCalls, 0);
    EXPECT_EQ(c->streams[0].chainCalls, 1) << "the last chainable end is terminated";
    EXPECT_EQ(c->streams[0].chainedTo, nullptr);
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u);
}

TEST_F(QueuePlanningTest, ABufferThatCannotChainEndsItsRun) {
    Make(16, 16, true);
    TwoStreamCmdBuffer* b = Make(16, 16, false);
    TwoStreamCmdBuffer* c = Make(16, 16, false);
    const uint32_t before = KmtSubmissionCount(queue->ContextHandle());
    ASSERT_EQ(Submit(), ::Platform::Success);
    ASSERT_EQ(KmtSubmissionCount(queue->ContextHandle()), before + 2) << "runs {a, b} and {c}";
    EXPECT_EQ(b->streams[0].chainCalls, 0) << "a run's last end is left to its command buffer";
    EXPECT_EQ(c->streams[1].chainCalls, 0);
    EXPECT_EQ(queue->Fence()->LastTimestamp(), 1u) << "only the last batch advances the fence";
}

TEST(MonitoredFenceValue, TakesTheHighHalfFromTheLastSubmission) {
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
