// The newest generation's filtered context-register write (value unchanged,
// so dropped, and value changed, so written), Begin and End of an empty
// universal command buffer, the parse of a code object of three stages, the
// bind-time write of a compute pipeline, the bind-time writes of a graphics
// pipeline after one of the same and of a different context hash (the
// register images alone, and the universal command buffer's whole bind), a
// four-entry write of indirect user data into constant-engine RAM and a
// four-entry graphics user-data write to a bound pipeline's registers.
#include "CodeObjectWriter.h"
#include "TestDoubles.h"
#include "UniversalRecording.h"

#include "core/CmdAllocator.h"
#include "core/CodeObjectReader.h"
#include "core/VirtualLinearAllocator.h"
#include "newest/CeTables.h"
#include "newest/CmdStream.h"
#include "newest/GdsCommands.h"
#include "newest/ComputePipeline.h"
#include "newest/GraphicsPipeline.h"
#include "newest/Settings.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

// A multiple of kWritesPerReserve (16384 = 256 * 64), so a round ends exactly where a reservation
// has just been committed and a fresh one taken.
constexpr uint32_t kWritesPerRound = 16384;
// A builder reserves once and writes many registers: 64 writes of 3 dwords
// fit one 256-dword reservation.
constexpr uint32_t kWritesPerReserve = 64;

// Writes one context register over and over. With `changed` the value goes up by one after each
// write, so it always differs from the one before; without it the value stays 0 and repeats, which
// is the case the filter drops. The loop's own bookkeeping is the same for both, so the two
// results can be compared directly.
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
        // The inner scope destroys the stream before the allocator that supplies its chunks is
        // destroyed below.
        Ardo4::CmdStream stream(f.device, &setup, allocator, EngineTypeUniversal, 0, false, false);
        stream.Init();
        stream.Begin(0x2, &linear);
        uint32_t value = 0;
        uint32_t writes = 0;
        uint32_t* p = stream.ReserveCommands();
        for (auto _ : state) {
            // The call returns the position for the next write, which must be carried forward:
            // CommitCommands takes the end of what was written from this pointer.
            p = stream.WriteSetOneContextReg(0xA100, value, p);
            value += changed ? 1 : 0;
            // Committing after 64 writes keeps the reservation from overflowing, since 64 * 3 =
            // 192 dwords is the most they can take. Filtered writes count too, so both variants
            // commit equally often.
            if (++writes % kWritesPerReserve == 0) {
                stream.CommitCommands(p);
                p = stream.ReserveCommands();
            }
            if (writes == kWritesPerRound) {
                // Hand the chunks back now and then so memory stays bounded.
                state.PauseTiming();
                // The open reservation has to be closed before End. Here it is still empty,
                // because the block above has just replaced it.
                stream.CommitCommands(p);
                stream.End();
                stream.Reset(nullptr, true);
                // Rewound between Reset and the next Begin, while the stream is not recording, so
                // nothing in use is taken back.
                linear.Rewind(linear.Base());
                stream.Begin(0x2, &linear);
                p = stream.ReserveCommands();
                writes = 0;
                state.ResumeTiming();
            }
        }
        // The loop can stop in the middle of a reservation: after 100 iterations, 36 writes are
        // still uncommitted. They are committed here so that End finds no reservation open.
        stream.CommitCommands(p);
        stream.End();
    }
    f.DestroyCmdAllocator(allocator);
}

void BM_FilteredContextRegUnchanged(benchmark::State& state) { FilteredWrite(state, false); }
void BM_FilteredContextRegChanged(benchmark::State& state) { FilteredWrite(state, true); }
BENCHMARK(BM_FilteredContextRegUnchanged);
BENCHMARK(BM_FilteredContextRegChanged);

// 4 KiB of CPU data into the GDS: five packets split over the stream's
// reservations. The stream starts over every so many updates, untimed.
void BM_CmdUpdateGds4KiB(benchmark::State& state) {
    DeviceFixture f;
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1024 * 1024);
    Ardo4::CmdStreamSetup setup{nullptr, 0, 1};
    std::vector<uint32_t> data(1024, 0x5A5A5A5Au);
    {
        Ardo4::CmdStream stream(f.device, &setup, allocator, EngineTypeUniversal, 0, false, false);
        stream.Init();
        stream.Begin(0, nullptr);
        uint32_t updates = 0;
        for (auto _ : state) {
            // No reservation is taken around the call, since it receives the stream itself and
            // reserves as its packets need. The 1024 dwords of `data` are exactly the 4096 bytes
            // asked for.
            Ardo4::CmdUpdateGds(stream, 0, 64 * 1024, 4096, data.data());
            // 256 updates carry 1 MiB of payload, which is the most the stream holds before it
            // starts over.
            if (++updates == 256) {
                state.PauseTiming();
                stream.End();
                stream.Reset(nullptr, true);
                stream.Begin(0, nullptr);
                updates = 0;
                state.ResumeTiming();
            }
        }
        stream.End();
    }
    f.DestroyCmdAllocator(allocator);
}
BENCHMARK(BM_CmdUpdateGds4KiB);

void BM_UniversalEmptyBeginEnd(benchmark::State& state) {
    PlatformBench::UniversalRecording r;
    if (!r.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    // There is no Reset between an End and the next Begin, so any work Begin does to start over on
    // an ended command buffer is part of the measured time.
    for (auto _ : state) {
        r.cb->Begin(r.build);
        r.cb->End();
    }
}
BENCHMARK(BM_UniversalEmptyBeginEnd);

void BM_ParseThreeStageCodeObject(benchmark::State& state) {
    PlatformTest::CodeObjectWriter w;
    // The three stage symbols below cover this section without gaps: 0 to 1023, 1024 to 2047 and
    // 2048 to 3071.
    w.text.resize(3 * 1024);
    w.data.assign(256, 0);
    for (uint32_t i = 0; i < 40; ++i) {
        // A step of 5 leaves gaps between the registers, from 0x2C00 up to 0x2CC3, so the reader
        // gets separate entries and not one consecutive run.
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
        // A new reader for each iteration, so no parse finds the results of an earlier one. Its
        // construction and destruction are therefore timed along with Parse, while the image is
        // built once outside the loop.
        CodeObjectReader reader(&callbacks);
        benchmark::DoNotOptimize(reader.Parse(image.data(), image.size()));
    }
}
BENCHMARK(BM_ParseThreeStageCodeObject);

// A stream that gives its chunks back every so many rounds, so a
// benchmark's memory stays bounded; the pause is not timed.
template <typename Write> void RecordRounds(benchmark::State& state, Ardo4::CmdStream& stream, Write&& write) {
    VirtualLinearAllocator linear(1 << 20);
    linear.Init();
    stream.Begin(0x2, &linear);
    uint32_t rounds = 0;
    for (auto _ : state) {
        uint32_t* p = stream.ReserveCommands();
        stream.CommitCommands(write(p));
        if (++rounds == 4096) {
            state.PauseTiming();
            stream.End();
            stream.Reset(nullptr, true);
            linear.Rewind(linear.Base());
            stream.Begin(0x2, &linear);
            rounds = 0;
            state.ResumeTiming();
        }
    }
    // Ends the recording while `linear` still exists: the allocator is local to this function,
    // whereas the stream belongs to the caller and lives longer.
    stream.End();
}

void BM_BindComputePipeline(benchmark::State& state) {
    // Set before the fixture and the pipeline exist, so that memory created for them already sees
    // it.
    TestGpuMemory::lowAddresses = true;
    DeviceFixture f;
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    PlatformTest::CodeObjectWriter w;
    w.text.resize(256);
    w.AddSymbol("_raruri_cs_main", ".text", 0, 256);
    // Only the first element names std::pair. It fixes the element type of the list, and the plain
    // braces after it convert to that type.
    for (const auto& [reg, value] : {std::pair{0x2E12u, 0x2C0041u},
                                     {0x2E13u, 0x90u},
                                     {0x2E07u, 64u},
                                     {0x2E08u, 1u},
                                     {0x2E09u, 1u},
                                     {0x2E40u, 0u},
                                     {0x2E41u, 1u}}) {
        w.AddRegister(reg, value);
    }
    const std::vector<uint8_t> image = w.Build();
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1024 * 1024);
    Ardo4::CmdStreamSetup setup{nullptr, 0, 1};
    {
        Ardo4::ComputePipelineSetup chip = {5, 16, 2, false, false, 0, 0, nullptr};
        Ardo4::ComputePipeline pipeline(f.device, chip, 0);
        if (pipeline.Init({image.data(), image.size(), 0}) != Success) {
            // No return here: the allocator and the flag below still need their cleanup, and the
            // timing loop is in the other branch.
            state.SkipWithError("pipeline");
        } else {
            Ardo4::CmdStream stream(f.device, &setup, allocator, EngineTypeCompute, 0, false, false);
            stream.Init();
            const Ardo4::ComputeDynamicInfo dynamic = {4, 2, 1024};
            // The same pipeline is written in full each round. Nothing here compares it with what
            // was bound before, so this is the cost of a bind that can't be skipped.
            RecordRounds(state, stream, [&](uint32_t* p) { return pipeline.WriteCommands(stream, dynamic, p); });
        }
    }
    f.DestroyCmdAllocator(allocator);
    // The flag is static, so left set it would carry over into the benchmarks that run after this
    // one.
    TestGpuMemory::lowAddresses = false;
}
BENCHMARK(BM_BindComputePipeline);

// A vertex and pixel shader whose 0xA204 value sets its context apart.
std::vector<uint8_t> VertexPixelCodeObject(uint32_t a204) {
    PlatformTest::CodeObjectWriter w;
    w.text.resize(0x400);
    w.data.resize(0x40);
    w.AddSymbol("_raruri_vs_main", ".text", 0x100, 0x80);
    w.AddSymbol("_raruri_ps_main", ".text", 0x200, 0x60);
    for (uint32_t reg :
         {0xA206u, 0xA2F9u, 0xA293u, 0xA2D5u, 0xA2ADu, 0xA1B6u, 0xA1B1u, 0xA08Fu, 0xA203u, 0xA1C3u, 0xA207u, 0xA2A1u,
          0xA1C4u, 0xA1C5u, 0xA1B8u, 0xA1B3u, 0xA1B4u, 0xA310u, 0xA2F8u, 0xA313u, 0x2C4Au, 0x2C4Bu, 0x2C0Au, 0x2C0Bu}) {
        w.AddRegister(reg, 0);
    }
    w.AddRegister(0xA204, a204);
    return w.Build();
}

// Two pipelines of the vertex and pixel code object above, of one context
// hash or of two.
struct PipelinePair {
    // Members are initialised in the order of their declaration, so both code objects exist before
    // the pipelines and are destroyed after them. Even with `sameContext` the pair is two separate
    // pipeline objects, which lets a bind switch between them while the context hash stays equal.
    PipelinePair(Platform::Device* device, const Ardo4::Settings& settings, bool sameContext)
        : a(VertexPixelCodeObject(1)), b(VertexPixelCodeObject(sameContext ? 1 : 2)), first(device, settings, Chip()),
          second(device, settings, Chip()) {
        Platform::GraphicsPipelineCreateInfo info = {};
        info.codeObject = a.data();
        info.codeObjectSize = a.size();
        const Result one = first.Init(info, 0);
        info.codeObject = b.data();
        info.codeObjectSize = b.size();
        // The && skips the second Init when the first has failed. Callers must check `ready`
        // before they use either pipeline.
        ready = one == Success && second.Init(info, 0) == Success;
    }

    // Static, because the constructor calls it in its initialiser list, before the pipelines
    // exist.
    static Ardo4::GraphicsPipelineSetup Chip() {
        Ardo4::GraphicsPipelineSetup chip = {};
        chip.hwLevel = 5;
        chip.cuPerShaderArray = 10;
        chip.shaderEngines = 4;
        chip.defaultLimit = 0xFFFFFFFF;
        return chip;
    }

    const std::vector<uint8_t> a;
    const std::vector<uint8_t> b;
    Ardo4::GraphicsPipeline first;
    Ardo4::GraphicsPipeline second;
    bool ready = false;
};

// What a graphics bind writes: the stage images always, the context images
// when the context hash differs from the pipeline bound before.
void BindGraphics(benchmark::State& state, bool sameContext) {
    TestGpuMemory::lowAddresses = true;
    DeviceFixture f;
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    Ardo4::Settings settings;
    Ardo4::SetSettingDefaults(&settings);
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1024 * 1024);
    Ardo4::CmdStreamSetup setup{nullptr, 0, 1};
    {
        PipelinePair pair(f.device, settings, sameContext);
        const Ardo4::GraphicsPipeline& first = pair.first;
        const Ardo4::GraphicsPipeline& second = pair.second;
        if (!pair.ready) {
            state.SkipWithError("pipeline");
        } else {
            Ardo4::CmdStream stream(f.device, &setup, allocator, EngineTypeUniversal, 0, false, false);
            stream.Init();
            const Ardo4::StageLimits limits[5] = {};
            // Starts at `first`, so the first round writes `second` and from then on the two
            // alternate. Each round is a real change of pipeline.
            const Ardo4::GraphicsPipeline* bound = &first;
            RecordRounds(state, stream, [&](uint32_t* p) {
                const Ardo4::GraphicsPipeline* next = bound == &first ? &second : &first;
                p = next->WriteShCommands(stream, limits, p);
                // The pipelines write whatever they are asked to, so the choice to leave out the
                // context registers is made here. With code objects of 1 and 1 the hashes match
                // and this branch is never taken; with 1 and 2 it is taken each round, as
                // neighbours in the sequence always differ.
                if (next->ContextHash() != bound->ContextHash()) {
                    p = next->WriteContextCommands(stream, p);
                }
                bound = next;
                return p;
            });
        }
    }
    f.DestroyCmdAllocator(allocator);
    TestGpuMemory::lowAddresses = false;
}

void BM_BindGraphicsPipelineSameContext(benchmark::State& state) { BindGraphics(state, true); }
void BM_BindGraphicsPipelineOtherContext(benchmark::State& state) { BindGraphics(state, false); }
BENCHMARK(BM_BindGraphicsPipelineSameContext);
BENCHMARK(BM_BindGraphicsPipelineOtherContext);

// Runs `record` once per iteration in a recording universal command
// buffer, starting the recording again now and then so memory stays
// bounded.
template <typename Record>
void RecordInUniversal(benchmark::State& state, Ardo4::UniversalCmdBuffer& cb, const CmdBufferBuildInfo& build,
                       Record&& record) {
    cb.Begin(build);
    uint32_t calls = 0;
    for (auto _ : state) {
        record();
        if (++calls == 4096) {
            state.PauseTiming();
            cb.End();
            cb.Reset(nullptr, true);
            cb.Begin(build);
            calls = 0;
            state.ResumeTiming();
        }
    }
    cb.End();
}

// A universal command buffer and two graphics pipelines for the binds of the
// command buffer itself.
template <typename Body> void WithTwoPipelines(benchmark::State& state, bool sameContext, Body&& body) {
    TestGpuMemory::lowAddresses = true;
    DeviceFixture f;
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    Ardo4::Settings settings;
    Ardo4::SetSettingDefaults(&settings);
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1024 * 1024);
    VirtualLinearAllocator linear(1 << 20);
    linear.Init();
    {
        PipelinePair pair(f.device, settings, sameContext);
        const Ardo4::GraphicsPipeline& first = pair.first;
        const Ardo4::GraphicsPipeline& second = pair.second;
        if (!pair.ready) {
            state.SkipWithError("pipeline");
        } else {
            const CmdBufferCreateInfo create = {allocator, QueueTypeUniversal, EngineTypeUniversal, 0};
            // Declared after the pair and inside the inner scope, so it is destroyed before the
            // pipelines it refers to, and before the allocators outside the scope.
            Ardo4::UniversalCmdBuffer cb(f.device, create, settings);
            cb.Init(CmdBufferInternalCreateInfo{});
            const CmdBufferBuildInfo build = {0, nullptr, nullptr, &linear};
            body(cb, build, first, second);
        }
    }
    f.DestroyCmdAllocator(allocator);
    TestGpuMemory::lowAddresses = false;
}

void UniversalBind(benchmark::State& state, bool sameContext) {
    WithTwoPipelines(state, sameContext,
                     [&](Ardo4::UniversalCmdBuffer& cb, const CmdBufferBuildInfo& build,
                         const Ardo4::GraphicsPipeline& first, const Ardo4::GraphicsPipeline& second) {
                         const Ardo4::GraphicsPipeline* next = &first;
                         // `next` is captured by reference and lives outside the recording, so the
                         // alternation goes on across a restart and no two binds in a row name the
                         // same pipeline.
                         RecordInUniversal(state, cb, build, [&] {
                             cb.CmdBindPipeline(1, next);
                             next = next == &first ? &second : &first;
                         });
                     });
}

void BM_UniversalBindGraphicsSameContext(benchmark::State& state) { UniversalBind(state, true); }
void BM_UniversalBindGraphicsOtherContext(benchmark::State& state) { UniversalBind(state, false); }
BENCHMARK(BM_UniversalBindGraphicsSameContext);
BENCHMARK(BM_UniversalBindGraphicsOtherContext);

// Four entries to a bound pipeline's stages; one value changes each time, so
// the write is never dropped whole.
void BM_GraphicsUserDataWrite4(benchmark::State& state) {
    WithTwoPipelines(state, true,
                     [&](Ardo4::UniversalCmdBuffer& cb, const CmdBufferBuildInfo& build,
                         const Ardo4::GraphicsPipeline& first, const Ardo4::GraphicsPipeline&) {
                         uint32_t values[4] = {1, 2, 3, 4};
                         RecordInUniversal(state, cb, build, [&] {
                             // True on the first call, and again whenever a restart has left the
                             // command buffer without a pipeline. The check is made in each
                             // iteration and is timed, but the bind itself happens at most about
                             // once in 4096 calls.
                             if (cb.BoundGraphicsPipeline() == nullptr) {
                                 cb.CmdBindPipeline(1, &first);
                             }
                             // The entries go from 2, 2, 3, 4 to 3, 2, 3, 4 and so on: one differs
                             // from the last write and three repeat.
                             ++values[0];
                             // The entry is read from the table at each call, so a function that a
                             // bind puts there is used from the next write on.
                             cb.funcTable.setUserData[1](&cb, 0, 4, values);
                         });
                     });
}
BENCHMARK(BM_GraphicsUserDataWrite4);

// A direct draw through its installed body: with nothing changed since the
// last one only the draw packet goes out; with a new instance count that
// register goes too.
void UniversalDraw(benchmark::State& state, bool changeInstances) {
    WithTwoPipelines(state, true,
                     [&](Ardo4::UniversalCmdBuffer& cb, const CmdBufferBuildInfo& build,
                         const Ardo4::GraphicsPipeline& first, const Ardo4::GraphicsPipeline&) {
                         uint32_t instances = 1;
                         RecordInUniversal(state, cb, build, [&] {
                             if (cb.BoundGraphicsPipeline() == nullptr) {
                                 cb.CmdBindPipeline(1, &first);
                             }
                             // Done before the draw, so the changing variant draws 2, 3, 4 and so
                             // on instances, while the other repeats 1 and gives the draw nothing
                             // new to write.
                             instances += changeInstances ? 1 : 0;
                             cb.funcTable.cmdDraw(&cb, 0, 3, 0, instances);
                         });
                     });
}

void BM_UniversalDrawUnchanged(benchmark::State& state) { UniversalDraw(state, false); }
void BM_UniversalDrawNewInstanceCount(benchmark::State& state) { UniversalDraw(state, true); }
BENCHMARK(BM_UniversalDrawUnchanged);
BENCHMARK(BM_UniversalDrawNewInstanceCount);

void BM_IndirectUserDataWrite4(benchmark::State& state) {
    DeviceFixture f;
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1024 * 1024);
    Ardo4::CmdStreamSetup setup{nullptr, 0, 1};
    {
        Ardo4::CeTableParams params = {};
        params.userDataEntries = 32;
        params.indirectEntries = 64;
        params.indirectSlots = 4;
        params.spillSlots = 4;
        params.streamOutSlots = 4;
        params.dumpMemoryBase = 0x10000;
        params.dumpMemorySize = 1 << 20;
        // The tables are given this caller-owned array, so it is declared before them and outlives
        // them.
        uint32_t shadow[64] = {};
        Ardo4::CeTables tables;
        tables.Init(params, shadow);
        tables.ResetState(false);
        Ardo4::CmdStream stream(f.device, &setup, allocator, EngineTypeUniversal, 1, false, false);
        stream.Init();
        uint32_t values[4] = {1, 2, 3, 4};
        RecordRounds(state, stream, [&](uint32_t* p) {
            ++values[0];
            // The write position is passed by address and moved forward by the call, unlike the
            // pipeline writers, which return it. The lambda then hands the moved position to
            // RecordRounds for the commit.
            tables.SetIndirectUserData(0, 8, 4, values, &p);
            return p;
        });
    }
    f.DestroyCmdAllocator(allocator);
}
BENCHMARK(BM_IndirectUserDataWrite4);

} // namespace

BENCHMARK_MAIN();
