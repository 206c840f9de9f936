// Command recording: reserve+commit of one 16-dword packet beside a memcpy
// of the same 64 bytes, and a command buffer's begin, 1,000 small packets
// and end.
#include "TestDoubles.h"

#include "core/CmdAllocator.h"
#include "core/CmdStream.h"
#include "core/Pm4Packet.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

// Packets between two resets of the stream: the floor walks the same amount
// of memory, so both see the same caches.
constexpr uint32_t kPacketsPerRound = 65536;

// One 16-dword packet as a builder composes it; both benchmarks store the
// same image, so they differ only in where the room for it comes from.
struct Packet16 {
    uint32_t dwords[16];
    Packet16() {
        dwords[0] = Type3Header(0x10, 15);
        for (uint32_t i = 1; i < 16; ++i) {
            dwords[i] = i;
        }
    }
};

// Whole rounds, each ending in the reset that hands the chunks back. Apart
// from the caller so the fixture and the allocator, needed only after the
// loop, take no registers from it: the round's count then stays in a
// register as the floor's pointer does, where it was kept on the stack and
// cost a store per packet that the floor does not have.
__attribute__((noinline)) void RecordRounds(benchmark::State& state, CmdStream& stream) {
    Packet16 packet;
    while (state.KeepRunningBatch(kPacketsPerRound)) {
        for (uint32_t i = 0; i < kPacketsPerRound; ++i) {
            benchmark::DoNotOptimize(packet);
            uint32_t* p = stream.ReserveCommands();
            std::memcpy(p, packet.dwords, sizeof packet.dwords);
            stream.CommitCommands(p + 16);
        }
        stream.End();
        stream.Reset(nullptr, true);
        stream.Begin(0, nullptr);
    }
}

void BM_ReserveCommit16(benchmark::State& state) {
    DeviceFixture f;
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1024 * 1024);
    CmdStream stream(f.device, allocator, EngineTypeUniversal, 0, 0, 1, false, false);
    stream.Init();
    stream.Begin(0, nullptr);
    RecordRounds(state, stream);
    benchmark::DoNotOptimize(stream.TotalDwords());
    stream.Reset(nullptr, true);
    f.DestroyCmdAllocator(allocator);
}
BENCHMARK(BM_ReserveCommit16);

// The least work that gives the same bytes: 64 bytes copied to the next free
// place of a buffer as large as the stream's round.
void BM_Memcpy64(benchmark::State& state) {
    std::vector<uint32_t> buffer(size_t{kPacketsPerRound} * 16);
    Packet16 packet;
    uint32_t* p = buffer.data();
    uint32_t* const end = p + buffer.size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(packet);
        std::memcpy(p, packet.dwords, sizeof packet.dwords);
        benchmark::ClobberMemory();
        p += 16;
        if (p == end) {
            p = buffer.data();
        }
    }
}
BENCHMARK(BM_Memcpy64);

void BM_CmdBufferRecord1000(benchmark::State& state) {
    DeviceFixture f;
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1024 * 1024);
    TestCmdBuffer* cb = f.CreateCmdBuffer(allocator);
    for (auto _ : state) {
        cb->Begin(CmdBufferBuildInfo{});
        for (int i = 0; i < 1000; ++i) {
            cb->WritePacket(TestCmdBuffer::OpcodeNop, 3);
        }
        cb->End();
    }
    f.DestroyCmdBuffer(cb);
    f.DestroyCmdAllocator(allocator);
}
BENCHMARK(BM_CmdBufferRecord1000);

} // namespace

BENCHMARK_MAIN();
