// Binding fixed-function states as a game records them, through the
// loader's trampolines into the driver loaded by name: an MSAA state (its
// register image and a quad sample pattern), a colour-blend state (its image
// and the blend constants) and a viewport state (viewports and scissors, no
// object below). The command buffer is begun afresh every 4,096 binds,
// outside the timing.
#include "BenchDevice.h"

#include "gr/GrStates.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kBindsPerRecording = 4096;

struct Setup {
    GR_DEVICE device = nullptr;
    GR_CMD_BUFFER cb = nullptr;
    GR_OBJECT msaa = nullptr;
    GR_OBJECT blend = nullptr;
    GR_OBJECT viewport = nullptr;
};

Setup& Shared() {
    static Setup s = [] {
        Setup out;
        const GR_DEVICE_QUEUE_CREATE_INFO universal{GR_QUEUE_UNIVERSAL, 1};
        out.device = benchapi::OpenDevice(&universal);
        const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
        const GR_MSAA_STATE_CREATE_INFO msaa{4, 0xF};
        GR_COLOR_BLEND_STATE_CREATE_INFO blend{};
        for (GR_COLOR_TARGET_BLEND_STATE& t : blend.target) {
            t = {GR_TRUE,       GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_FUNC_ADD, GR_BLEND_ONE,
                 GR_BLEND_ZERO, GR_BLEND_FUNC_ADD};
        }
        GR_VIEWPORT_STATE_CREATE_INFO viewport{};
        viewport.viewportCount = 1;
        viewport.viewports[0] = {0.0f, 0.0f, 1920.0f, 1080.0f, 0.0f, 1.0f};
        if (grCreateCommandBuffer(out.device, &info, &out.cb) != GR_RESULT_SUCCESS ||
            grCreateMsaaState(out.device, &msaa, &out.msaa) != GR_RESULT_SUCCESS ||
            grCreateColorBlendState(out.device, &blend, &out.blend) != GR_RESULT_SUCCESS ||
            grCreateViewportState(out.device, &viewport, &out.viewport) != GR_RESULT_SUCCESS) {
            std::abort();
        }
        return out;
    }();
    return s;
}

void Bind(benchmark::State& state, GR_ENUM point, GR_OBJECT object) {
    Setup& s = Shared();
    grResetCommandBuffer(s.cb);
    if (grBeginCommandBuffer(s.cb, 0) != GR_RESULT_SUCCESS) {
        state.SkipWithError("begin failed");
        return;
    }
    int binds = 0;
    for (auto _ : state) {
        grCmdBindStateObject(s.cb, point, object);
        if (++binds == kBindsPerRecording) {
            state.PauseTiming();
            grEndCommandBuffer(s.cb);
            grResetCommandBuffer(s.cb);
            grBeginCommandBuffer(s.cb, 0);
            binds = 0;
            state.ResumeTiming();
        }
    }
    grEndCommandBuffer(s.cb);
}

void BM_BindMsaaState(benchmark::State& state) { Bind(state, GR_STATE_BIND_MSAA, Shared().msaa); }
BENCHMARK(BM_BindMsaaState);

void BM_BindColorBlendState(benchmark::State& state) { Bind(state, GR_STATE_BIND_COLOR_BLEND, Shared().blend); }
BENCHMARK(BM_BindColorBlendState);

void BM_BindViewportState(benchmark::State& state) { Bind(state, GR_STATE_BIND_VIEWPORT, Shared().viewport); }
BENCHMARK(BM_BindViewportState);

} // namespace

BENCHMARK_MAIN();
