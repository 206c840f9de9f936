// Staging a submission's command buffers: 100 command buffers of 16 KiB
// copied by the DMA queue in batches of up to 262,144 bytes, each batch
// retired and its set handed back as the submitting queue would.
#include "TestDoubles.h"

#include "core/ChunkStaging.h"
#include "core/CmdAllocator.h"
#include "core/QueueSemaphore.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

// Chains are the generation's packets; here they only have to be asked for.
class BenchStaging final : public StagingQueueHardwareContext {
public:
    using StagingQueueHardwareContext::StagingQueueHardwareContext;
    // No packet is written, so the figure holds the staging work without the cost of building
    // chains. Returning Success lets staging carry on as if the chain were in place.
    Result WriteChain(GpuMemory*, CmdBuffer*, uint64_t, uint64_t, uint64_t, uint64_t, bool, bool) override {
        return Success;
    }
};

void BM_Stage100CmdBuffers16KiB(benchmark::State& state) {
    ChipSetup chip;
    chip.dmaIpLevel = 1;
    DeviceFixture f(nullptr, chip);
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse | CmdAllocatorThreadSafe, 64 * 1024, 8 << 20);
    // Dividing by 8 and adding one rounds the byte size up to whole 64-bit words, and the element
    // type gives the storage 8-byte alignment. Declared before the staging context built on it, so
    // it is destroyed after it.
    std::vector<uint64_t> placement(StagingQueueHardwareContext::PlacementSize(f.device) / 8 + 1);
    auto staging = std::make_unique<BenchStaging>(StagingSelector{QueueTypeUniversal, 1}, f.device, 16, 4194300);
    Queue* universal = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "universal", nullptr);
    if (staging->Init(placement.data()) != Success || universal == nullptr) {
        state.SkipWithError("no staging context");
        return;
    }
    std::vector<ICmdBuffer*> buffers;
    for (uint32_t i = 0; i < 100; ++i) {
        TestCmdBuffer* cb = f.CreateCmdBuffer(allocator, QueueTypeUniversal);
        cb->Begin(CmdBufferBuildInfo{});
        cb->End();
        // The size is set by hand after End, with no commands recorded to reach it: 16 * 1024 / 4
        // is 4,096 dwords, or 16,384 bytes. A batch of 262,144 bytes holds 16 of these, so 100
        // buffers need at least seven batches.
        cb->Stream().FirstChunk()->usedDwords = 16 * 1024 / 4;
        buffers.push_back(cb);
    }
    auto* dmaQueue = static_cast<TestQueue*>(staging->DmaQueue());
    for (auto _ : state) {
        uint32_t next = 0;
        // A call may take fewer buffers than it is offered, so next moves on by the count taken. A
        // count of zero is treated as a failure, since the loop would otherwise never end.
        while (next < buffers.size()) {
            StagingResult result{};
            if (staging->StageCmdBuffers(uint32_t(buffers.size()) - next, buffers.data() + next, 0, nullptr, &result) !=
                    Success ||
                result.cmdBufferCount == 0) {
                state.SkipWithError("staging failed");
                return;
            }
            next += result.cmdBufferCount;
            dmaQueue->RetireAll();
            universal->SignalQueueSemaphore(result.awaited);
        }
        // Emptied once per iteration, so the copies listed by one pass do not pile up into the
        // next.
        static_cast<TestCmdBuffer*>(staging->SlotCmdBuffer(0))->copies.clear();
        for (uint32_t s = 1; s < StagingQueueHardwareContext::SlotCount; ++s) {
            static_cast<TestCmdBuffer*>(staging->SlotCmdBuffer(s))->copies.clear();
        }
    }
    // The staging context goes first, while its placement memory still stands. The command buffers
    // go before the allocator they were created from.
    staging.reset();
    for (ICmdBuffer* cb : buffers) {
        f.DestroyCmdBuffer(CmdBuffer::Of(cb));
    }
    f.DestroyQueue(universal);
    f.DestroyCmdAllocator(allocator);
}
BENCHMARK(BM_Stage100CmdBuffers16KiB)->Unit(benchmark::kMicrosecond);

} // namespace
