// The desktop-to-NV12 path at 1080p60 on the real OpenCL implementation:
// - the "capture" kernel alone, one 1920 x 1080 BGRA frame into NV12 (the
//   floor: what the conversion costs before any pipeline work);
// - ten seconds of desktop frames through the capture copy and the capture
//   buffer into a sink, with the frames emitted, the grid slots missed
//   (target: none) and the pipeline's time per frame apart from the kernel
//   (target: under 2 ms); /1 with the in-video overlay slots of the capture
//   chain: the game cursor shown (a 32 x 32 colour cursor) and the camera's
//   slot empty.
//   The OpenCL implementation runs its kernels on the processor in worker
//   threads of its own in this process. Their time moves by several
//   milliseconds a frame with the machine's load, more than the pipeline's
//   whole own part, so the measure leaves them out: the host side is every
//   other thread of the process (the source, the pipeline's threads, the
//   sink's read-back and their calls into the runtime). Right after the run
//   the same work without the pipeline (the direct path below) runs on this
//   thread for the same numbers of desktop and emitted frames:
//   - "host_ms": host-side processor time per emitted frame through the
//     pipeline; "direct_host_ms": the same on the direct path;
//   - "own_ms": the difference, the pipeline's own time per frame (threads,
//     queues, locks, surfaces, the capture buffer's textures), which is also
//     the benchmark's time (0 when below zero);
//   - "cpu_ms" and "direct_ms": the whole process's processor time per
//     emitted frame, kernels included, for reading the kernels' share.
// - the floor, BM_Nv12PathDirectFloor: the direct path alone, host-side
//   processor time per frame: the test picture made and uploaded, the
//   "capture" kernel, the output's black fill and plane copies enqueued, the
//   NV12 planes mapped and packed into one buffer ("cpu_ms": the same with
//   the kernels).
#include "../floors/OwnMachineRoot.h"
#include "HostProcessorTime.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../recorder/capture/tests/Nv12Harness.h"
#include "../../recorder/devices/tests/OpenCLTestDevice.h"
#include "core/ServiceLocator.h"
#include "devices/CameraCapture.h"
#include "devices/OverlayParameters.h"
#include "gfx/VirtualDesktop.h"
#include "overlays/CameraInVideoOverlay.h"
#include "overlays/GameCursorOverlay.h"
#include "win32/cursorshape.h"
#include "win32/inject.h"

namespace {

constexpr float kColourMatrix[12] = {0.062f,  0.062f,  0.614f, 0.183f,  0.5f,    0.439f,
                                     -0.338f, -0.101f, 0.5f,   -0.040f, -0.399f, 0.439f};

struct MadeDevice {
    DeviceOpenCL* device = nullptr;
    bench_recorder::HostProcessorTime host;
};

// The runtime starts its worker threads when the device is set up, before
// any benchmark ran a pipeline: the threads that set-up leaves are its.
const MadeDevice& Made() {
    static const MadeDevice made = [] {
        gfx::RegisterOpenCLPlatform();
        MadeDevice m;
        auto* d = new DeviceOpenCL({});
        m.host = bench_recorder::HostProcessorTime::AroundStart([&] {
            if (d->Init() == 0) m.device = d;
        });
        return m;
    }();
    return made;
}

DeviceOpenCL* Device() { return Made().device; }

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The OpenCL work of one frame of the capture path enqueued straight on the
// queues, as the pipeline's elements and the harness enqueue it, without
// their threads and surfaces.
class DirectPath {
public:
    explicit DirectPath(DeviceOpenCL* device)
        : device_(device), desktop_(gfx::VirtualDesktop::OpenTestPicture(1920, 1080)) {
        y_ = opencltest::MakeImage(device, CL_R, 1920, 1088, nullptr);
        uv_ = opencltest::MakeImage(device, CL_RGBA, 960, 544, nullptr);
        outY_ = opencltest::MakeImage(device, CL_R, 1920, 1088, nullptr);
        outUv_ = opencltest::MakeImage(device, CL_RGBA, 960, 544, nullptr);
        matrix_ = clCreateBuffer(device->GetContext(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, sizeof(kColourMatrix),
                                 const_cast<float*>(kColourMatrix), nullptr);
        capture_ = clCreateKernel(device->GetBgraProgram(), "capture", nullptr);
        black_ = clCreateKernel(device->GetProgram(), "blackframe_nv12", nullptr);
        if (!Ready()) return;
        clSetKernelArg(capture_, 1, sizeof(cl_mem), &y_);
        clSetKernelArg(capture_, 2, sizeof(cl_mem), &uv_);
        clSetKernelArg(capture_, 3, sizeof(cl_mem), &matrix_);
        const cl_int rect[8] = {0, 0, 1920, 1080, 0, 0, 1920, 1080};
        for (cl_uint i = 0; i < 8; ++i) clSetKernelArg(capture_, 4 + i, sizeof(cl_int), &rect[i]);
        clSetKernelArg(black_, 0, sizeof(cl_mem), &outY_);
        clSetKernelArg(black_, 1, sizeof(cl_mem), &outUv_);
        nv12_.resize(size_t(1920) * (1088 + 544));
    }
    ~DirectPath() {
        for (cl_kernel k : {capture_, black_})
            if (k) clReleaseKernel(k);
        for (cl_mem m : {y_, uv_, outY_, outUv_, matrix_})
            if (m) clReleaseMemObject(m);
    }
    bool Ready() const { return desktop_ && y_ && uv_ && outY_ && outUv_ && matrix_ && capture_ && black_; }

    // What the source and the capture copy do with one desktop frame.
    void Desktop() {
        desktop_->Capture(pixels_);
        const cl_image_format format{CL_BGRA, CL_UNORM_INT8};
        cl_image_desc desc{};
        desc.image_type = CL_MEM_OBJECT_IMAGE2D;
        desc.image_width = 1920;
        desc.image_height = 1080;
        cl_mem image = clCreateImage(device_->GetContext(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, &desc,
                                     pixels_.data(), nullptr);
        if (!image) return;
        cl_command_queue queue = device_->GetQueue2();
        clSetKernelArg(capture_, 0, sizeof(cl_mem), &image);
        const size_t global[2] = {1920, 1080};
        clEnqueueNDRangeKernel(queue, capture_, 2, nullptr, global, nullptr, 0, nullptr, nullptr);
        clFinish(queue);
        clReleaseMemObject(image);
    }

    // What the capture copy and the sink do with one emitted frame.
    void Output() {
        cl_command_queue queue = device_->GetQueue();
        const size_t global[2] = {1920, 1088};
        clEnqueueNDRangeKernel(queue, black_, 2, nullptr, global, nullptr, 0, nullptr, nullptr);
        const size_t origin[3] = {0, 0, 0};
        const size_t lumaRegion[3] = {1920, 1088, 1};
        const size_t chromaRegion[3] = {960, 544, 1};
        clEnqueueCopyImage(queue, y_, outY_, origin, origin, lumaRegion, 0, nullptr, nullptr);
        clEnqueueCopyImage(queue, uv_, outUv_, origin, origin, chromaRegion, 0, nullptr, nullptr);
        // The read-back on this thread, as the sink does it: the luma rows
        // and the chroma pairs (two of each texel's four bytes) packed into
        // one NV12 buffer.
        size_t pitch = 0;
        auto* luma = static_cast<const uint8_t*>(clEnqueueMapImage(
            queue, outY_, CL_TRUE, CL_MAP_READ, origin, lumaRegion, &pitch, nullptr, 0, nullptr, nullptr, nullptr));
        if (!luma) return;
        for (size_t row = 0; row < 1088; ++row) std::memcpy(nv12_.data() + row * 1920, luma + row * pitch, 1920);
        clEnqueueUnmapMemObject(queue, outY_, const_cast<uint8_t*>(luma), 0, nullptr, nullptr);
        auto* chroma = static_cast<const uint8_t*>(clEnqueueMapImage(
            queue, outUv_, CL_TRUE, CL_MAP_READ, origin, chromaRegion, &pitch, nullptr, 0, nullptr, nullptr, nullptr));
        if (!chroma) return;
        for (size_t row = 0; row < 544; ++row) {
            uint8_t* to = nv12_.data() + size_t(1920) * 1088 + row * 1920;
            const uint8_t* from = chroma + row * pitch;
            for (size_t i = 0; i < 960; ++i) {
                to[i * 2] = from[i * 4];
                to[i * 2 + 1] = from[i * 4 + 1];
            }
        }
        clEnqueueUnmapMemObject(queue, outUv_, const_cast<uint8_t*>(chroma), 0, nullptr, nullptr);
        clFinish(queue);
    }

    struct Times {
        double processMs = 0; // the whole process's processor time
        double hostMs = 0; // the same apart from the runtime's threads
    };

    // Processor time of the given numbers of desktop and emitted frames.
    Times Run(int64_t desktopFrames, int64_t emittedFrames, const bench_recorder::HostProcessorTime& host) {
        const double start = ProcessCpuMs();
        const double hostStart = host.Ms();
        for (int64_t i = 0; i < std::max(desktopFrames, emittedFrames); ++i) {
            if (i < desktopFrames) Desktop();
            if (i < emittedFrames) Output();
        }
        return {ProcessCpuMs() - start, host.Ms() - hostStart};
    }

private:
    DeviceOpenCL* device_;
    std::unique_ptr<gfx::VirtualDesktop> desktop_;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> nv12_;
    cl_mem y_ = nullptr, uv_ = nullptr, outY_ = nullptr, outUv_ = nullptr, matrix_ = nullptr;
    cl_kernel capture_ = nullptr, black_ = nullptr;
};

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
    // The sink reads every frame back as an encoder's read would, into one
    // buffer: keeping ten seconds of frames (2 GB) is no part of the path.
    options.keepNv12 = false;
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
    DirectPath direct(device);
    if (!direct.Ready()) {
        state.SkipWithError("the capture kernels did not build");
        return;
    }
    const bench_recorder::HostProcessorTime& host = Made().host;
    direct.Run(10, 10, host);
    const int64_t period = 10000000 / 60;
    for (auto _ : state) {
        const double start = ProcessCpuMs();
        const double hostStart = host.Ms();
        const auto run = capturetest::RunCapture(device, options, 1920, 1080, 60000, false, overlays());
        const double pipelineMs = ProcessCpuMs() - start;
        const double pipelineHostMs = host.Ms() - hostStart;
        const auto emitted = int64_t(run.frames.size());
        const auto directTimes = direct.Run(run.made, emitted, host);
        const double frames = emitted ? double(emitted) : 1.0;
        const double ownMs = (pipelineHostMs - directTimes.hostMs) / frames;
        state.SetIterationTime(emitted ? std::max(0.0, ownMs) / 1000.0 : 0.0);
        state.counters["cpu_ms"] = pipelineMs / frames;
        state.counters["direct_ms"] = directTimes.processMs / frames;
        state.counters["host_ms"] = pipelineHostMs / frames;
        state.counters["direct_host_ms"] = directTimes.hostMs / frames;
        state.counters["own_ms"] = ownMs;
        state.counters["runtime_threads"] = double(host.RuntimeThreads());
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
BENCHMARK(BM_Nv12Path1080p60)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_Nv12PathDirectFloor(benchmark::State& state) {
    DeviceOpenCL* device = Device();
    if (!device) {
        state.SkipWithError("no OpenCL device of the maker's platform");
        return;
    }
    DirectPath direct(device);
    if (!direct.Ready()) {
        state.SkipWithError("the capture kernels did not build");
        return;
    }
    const bench_recorder::HostProcessorTime& host = Made().host;
    direct.Run(10, 10, host);
    double processMs = 0;
    for (auto _ : state) {
        const auto times = direct.Run(1, 1, host);
        processMs += times.processMs;
        state.SetIterationTime(times.hostMs / 1000.0);
    }
    state.counters["cpu_ms"] = benchmark::Counter(processMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Nv12PathDirectFloor)->Unit(benchmark::kMillisecond)->Iterations(600)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    bench_floors::OwnMachineRoot root("bench_recorder_nv12");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Core::ServiceLocator::Teardown();
    return 0;
}
