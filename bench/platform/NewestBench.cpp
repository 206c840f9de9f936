// The newest generation's filtered context-register write (value unchanged,
// so dropped, and value changed, so written), Begin and End of an empty
// universal command buffer, and the parse of a code object of three stages.
#include "CodeObjectWriter.h"
#include "TestDoubles.h"

#include "core/CmdAllocator.h"
#include "core/CodeObjectReader.h"
#include "core/VirtualLinearAllocator.h"
#include "newest/CmdStream.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Platform;
using namespace TestDoubles;

constexpr uint32_t kWritesPerRound = 16384;
// A builder reserves once and writes many registers: 64 writes of 3 dwords
// fit one 256-dword reservation.
constexpr uint32_t kWritesPerReserve = 64;

void FilteredWrite(benchmark::State& state, bool changed) {
    DeviceFixture f;
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1024 * 1024);
    VirtualLinearAllocator linear(1 << 20);
    linear.Init();
    Ardo4::CmdStreamSetup setup{nullptr, 0, 1};
    {
        Ardo4::CmdStream stream(f.device, &setup, allocator, EngineTypeUniversal, 0, false, false);
        stream.Init();
        stream.Begin(0x2, &linear);
        uint32_t value = 0;
        uint32_t writes = 0;
        uint32_t* p = stream.ReserveCommands();
        for (auto _ : state) {
            p = stream.WriteSetOneContextReg(0xA100, value, p);
            value += changed ? 1 : 0;
            if (++writes % kWritesPerReserve == 0) {
                stream.CommitCommands(p);
                p = stream.ReserveCommands();
            }
            if (writes == kWritesPerRound) {
                // Hand the chunks back now and then so memory stays bounded.
                state.PauseTiming();
                stream.CommitCommands(p);
                stream.End();
                stream.Reset(nullptr, true);
                linear.Rewind(linear.Base());
                stream.Begin(0x2, &linear);
                p = stream.ReserveCommands();
                writes = 0;
                state.ResumeTiming();
            }
        }
        stream.CommitCommands(p);
        stream.End();
    }
    f.DestroyCmdAllocator(allocator);
}

void BM_FilteredContextRegUnchanged(benchmark::State& state) { FilteredWrite(state, false); }
void BM_FilteredContextRegChanged(benchmark::State& state) { FilteredWrite(state, true); }
BENCHMARK(BM_FilteredContextRegUnchanged);
BENCHMARK(BM_FilteredContextRegChanged);

void BM_UniversalEmptyBeginEnd(benchmark::State& state) {
    DeviceFixture f;
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1024 * 1024);
    VirtualLinearAllocator linear(1 << 20);
    linear.Init();
    Ardo4::Settings settings;
    Ardo4::SetSettingDefaults(&settings);
    {
        const CmdBufferCreateInfo info = {allocator, QueueTypeUniversal, EngineTypeUniversal, 0};
        Ardo4::UniversalCmdBuffer cb(f.device, info, settings);
        cb.Init(CmdBufferInternalCreateInfo{});
        const CmdBufferBuildInfo build = {0, nullptr, nullptr, &linear};
        for (auto _ : state) {
            cb.Begin(build);
            cb.End();
        }
    }
    f.DestroyCmdAllocator(allocator);
}
BENCHMARK(BM_UniversalEmptyBeginEnd);

void BM_ParseThreeStageCodeObject(benchmark::State& state) {
    PlatformTest::CodeObjectWriter w;
    w.text.resize(3 * 1024);
    w.data.assign(256, 0);
    for (uint32_t i = 0; i < 40; ++i) {
        w.AddRegister(0x2C00 + i * 5, i);
    }
    for (uint32_t id = 0; id < 30; ++id) {
        w.AddMetadata(id, id * 3);
    }
    w.AddSymbol("_raruri_vs_main", ".text", 0, 1024);
    w.AddSymbol("_raruri_ps_main", ".text", 1024, 1024);
    w.AddSymbol("_raruri_cs_main", ".text", 2048, 1024);
    w.AddSymbol("_raruri_ps_shdr_intrl_tbl", ".data", 0, 64);
    const std::vector<uint8_t> image = w.Build();
    const AllocCallbacks callbacks = DefaultAllocCallbacks();
    for (auto _ : state) {
        CodeObjectReader reader(&callbacks);
        benchmark::DoNotOptimize(reader.Parse(image.data(), image.size()));
    }
}
BENCHMARK(BM_ParseThreeStageCodeObject);

} // namespace

BENCHMARK_MAIN();
