// The desktop-to-NV12 path at 1080p60 on the real OpenCL implementation:
// - the "capture" kernel alone, one 1920 x 1080 BGRA frame into NV12 (the
//   floor: what the conversion costs before any pipeline work);
// - ten seconds of desktop frames through the capture copy and the capture
//   buffer into a sink, with the frames emitted, the grid slots missed
//   (target: none) and the pipeline's time per frame apart from the kernel
//   (target: under 2 ms); /1 with the in-video overlay slots of the capture
//   chain: the game cursor shown (a 32 x 32 colour cursor) and the camera's
//   slot empty.
#include "../floors/OwnMachineRoot.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../recorder/capture/tests/Nv12Harness.h"
#include "../../recorder/devices/tests/OpenCLTestDevice.h"
#include "core/ServiceLocator.h"
#include "devices/CameraCapture.h"
#include "devices/OverlayParameters.h"
#include "overlays/CameraInVideoOverlay.h"
#include "overlays/GameCursorOverlay.h"
#include "win32/cursorshape.h"
#include "win32/inject.h"

namespace {

constexpr float kColourMatrix[12] = {0.062f,  0.062f,  0.614f, 0.183f,  0.5f,    0.439f,
                                     -0.338f, -0.101f, 0.5f,   -0.040f, -0.399f, 0.439f};

DeviceOpenCL* Device() {
    static DeviceOpenCL* device = [] {
        gfx::RegisterOpenCLPlatform();
        auto* d = new DeviceOpenCL({});
        return d->Init() == 0 ? d : nullptr;
    }();
    return device;
}

void BM_CaptureKernel1080p(benchmark::State& state) {
    DeviceOpenCL* device = Device();
    if (!device) {
        state.SkipWithError("no OpenCL device of the maker's platform");
        return;
    }
    std::vector<uint8_t> pixels(1920 * 1080 * 4, 128);
    cl_mem in = opencltest::MakeImage(device, CL_BGRA, 1920, 1080, pixels.data());
    cl_mem y = opencltest::MakeImage(device, CL_R, 1920, 1088, nullptr);
    cl_mem uv = opencltest::MakeImage(device, CL_RGBA, 960, 544, nullptr);
    cl_mem mat = clCreateBuffer(device->GetContext(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, sizeof(kColourMatrix),
                                const_cast<float*>(kColourMatrix), nullptr);
    cl_kernel kernel = clCreateKernel(device->GetBgraProgram(), "capture", nullptr);
    clSetKernelArg(kernel, 0, sizeof(cl_mem), &in);
    clSetKernelArg(kernel, 1, sizeof(cl_mem), &y);
    clSetKernelArg(kernel, 2, sizeof(cl_mem), &uv);
    clSetKernelArg(kernel, 3, sizeof(cl_mem), &mat);
    const cl_int rect[8] = {0, 0, 1920, 1080, 0, 0, 1920, 1080};
    for (cl_uint i = 0; i < 8; ++i) clSetKernelArg(kernel, 4 + i, sizeof(cl_int), &rect[i]);
    const size_t global[2] = {1920, 1080};
    cl_command_queue queue = device->GetQueue2();
    for (auto _ : state) {
        clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr);
        clFinish(queue);
    }
    clReleaseKernel(kernel);
    for (cl_mem m : {in, y, uv, mat}) clReleaseMemObject(m);
}
BENCHMARK(BM_CaptureKernel1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Nv12Path1080p60(benchmark::State& state) {
    DeviceOpenCL* device = Device();
    if (!device) {
        state.SkipWithError("no OpenCL device of the maker's platform");
        return;
    }
    capturetest::SourceOptions options;
    options.width = 1920;
    options.height = 1080;
    options.frameRate = 60;
    // A run's end stops its elements: each run configures its own, as a
    // capture start does.
    const bool withOverlays = state.range(0) == 1;
    if (withOverlays) {
        options.gameCursor = true;
        static const std::vector<uint32_t> arrow(32 * 32, 0xFF20C0FFu);
        static const std::vector<uint8_t> opaque(32 * 4, 0);
        ValtorCursorFrame frame{};
        frame.colour = {32, 32, 32, arrow.data()};
        frame.mask = {32, 32, 1, opaque.data()};
        ValtorInjectCursor(&frame, 1, 0);
        ValtorInjectMouse(900, 500, 0, 0, VALTOR_MOUSE_ABSOLUTE);
    }
    std::shared_ptr<CameraCapture> noCamera = CameraCapture::Create();
    auto overlays = [&]() -> std::vector<std::shared_ptr<PipelineElement>> {
        if (!withOverlays) return {};
        OverlayParameters parameters;
        parameters.deviceOpenCL = device;
        parameters.desktop.width = 1920;
        parameters.desktop.height = 1080;
        auto cursor = std::make_shared<Pipelines::GameCursorOverlay>();
        auto camera = std::make_shared<Pipelines::CameraInVideoOverlay>(noCamera);
        cursor->Configure(parameters);
        camera->Configure(parameters);
        return {cursor, camera};
    };
    capturetest::SourceOptions warmUp = options;
    warmUp.duration = 5000000;
    capturetest::RunCapture(device, warmUp, 1920, 1080, 60000, false, overlays());
    const int64_t period = 10000000 / 60;
    for (auto _ : state) {
        const auto run = capturetest::RunCapture(device, options, 1920, 1080, 60000, false, overlays());
        int64_t missed = 0;
        for (size_t i = 1; i < run.frames.size(); ++i) {
            const int64_t gap = run.frames[i].pts - run.frames[i - 1].pts;
            if (gap > period) missed += gap / period - 1;
        }
        state.counters["frames"] = double(run.frames.size());
        state.counters["desktop_frames"] = double(run.made);
        state.counters["missed_slots"] = double(missed);
    }
}
BENCHMARK(BM_Nv12Path1080p60)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    bench_floors::OwnMachineRoot root("bench_recorder_nv12");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Core::ServiceLocator::Teardown();
    return 0;
}
