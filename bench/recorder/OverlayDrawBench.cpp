// The desktop draw chain at 1080p on the real OpenCL implementation, with
// the recording indicator, the toolbar (seven buttons), a toast and the
// toolbar's pointer all shown and the two performance panels of the chain
// hidden, each frame pushed through the six compositing elements and then
// waited for:
// - "chain_ms": the host time the elements take per frame (enqueueing,
//   locks, placement; target: under 0.5 ms), the kernels running beside it;
//   it is also the benchmark's time;
// - "kernels_ms": the wait for the draw queue after the last element, which
//   is the kernels' own run time;
// - "slowest_ms": the slowest whole frame.
// /1 runs with the toolbar and the toast uploading new pictures all the
// time on another thread; its slowest frame is to be no more than 1 ms over
// the /0 run's.
// The floor, BM_DrawChainEnqueueFloor, enqueues the same twelve kernels the
// chain runs per frame (two blurs of two passes under the indicator and the
// toast, four blends, the flush) straight on the queue, the arguments set
// once: what the OpenCL implementation alone takes to accept a frame's work.
#include "../floors/OwnMachineRoot.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "../../recorder/devices/tests/OpenCLTestDevice.h"
#include "capture/KZRDSurface.h"
#include "core/Configurations.h"
#include "core/DVRSharedMemory.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "gfx/OpenCLPlatform.h"
#include "overlays/DVRToolBar.h"
#include "overlays/IndicatorOverlay.h"
#include "overlays/PerfMonUiOverlay.h"
#include "overlays/ToastOverlay.h"
#include "overlays/ToolbarCursorOverlay.h"
#include "overlays/ToolbarOverlay.h"

namespace {

constexpr int kW = 1920, kH = 1080;

DeviceOpenCL* Device() {
    static DeviceOpenCL* device = [] {
        gfx::RegisterOpenCLPlatform();
        auto* d = new DeviceOpenCL({});
        return d->Init() == 0 ? d : nullptr;
    }();
    return device;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_DrawChain1080p(benchmark::State& state) {
    DeviceOpenCL* device = Device();
    if (!device) {
        state.SkipWithError("no OpenCL device of the maker's platform");
        return;
    }
    const bool uploads = state.range(0) != 0;
    std::shared_ptr<Core::DVRSharedMemory> shared = Core::ServiceLocator::GetConfigurations()->GetSharedMemory();
    if (shared && shared->Block()) shared->Block()->recordingActive = 1;

    OverlayParameters parameters;
    parameters.deviceOpenCL = device;
    parameters.desktop.width = kW;
    parameters.desktop.height = kH;
    Pipelines::IndicatorOverlay indicator;
    Pipelines::ToolbarOverlay toolbarOverlay;
    Pipelines::ToastOverlay toast;
    Pipelines::ToolbarCursorOverlay pointer;
    // The performance panels stand in the chain hidden, as they do while
    // the settings application does not show its panel.
    Pipelines::PerfMonUiOverlay perfRecorded;
    Pipelines::PerfMonUiOverlay perfScreenOnly;
    perfRecorded.Configure(parameters, nullptr, true);
    perfScreenOnly.Configure(parameters, nullptr, false);
    indicator.Configure(parameters);
    toolbarOverlay.Configure(parameters);
    toast.Configure(parameters);
    pointer.Configure(parameters);
    std::vector<Core::ToolbarButtonDesc> buttons;
    for (int32_t id : {2, 3, 4, 5, 6, 7, 8}) buttons.push_back({id, 103 + id, 100 + id, -1, 1, 1});
    Core::DVRToolBar toolbar(parameters.desktop, Core::DVRToolBar::kInGame, 0, buttons, 0x8310);
    toolbarOverlay.SetToolbar(&toolbar);
    toast.Show(parameters.desktop, uint64_t(150) << 32 | 107, u"", false);
    const Core::EventArgs tick{Core::DVR_EVENT_RECORD_TIMER_UPDATE, 0, 0};
    indicator.OnEvent(&tick);
    for (int i = 0; i < 200 && indicator.DrawCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // The uploads: the toolbar's picture and a toast card, again and again.
    std::atomic<bool> stop{false};
    std::thread uploader;
    if (uploads) {
        Gdiplus::Rect image, placement;
        Gdiplus::Bitmap* bitmap = toolbar.GetBitmap(&image, &placement);
        Gdiplus::BitmapData bits{};
        bitmap->LockBits(&image, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &bits);
        std::vector<uint8_t> toolbarPixels(static_cast<uint8_t*>(bits.Scan0),
                                           static_cast<uint8_t*>(bits.Scan0) + size_t(bits.Stride) * bits.Height);
        const uint32_t tw = bits.Width, th = bits.Height, stride = uint32_t(bits.Stride);
        bitmap->UnlockBits(&bits);
        std::vector<uint8_t> card(334 * 64 * 4, 200);
        uploader = std::thread([&, toolbarPixels, tw, th, stride, card] {
            while (!stop) {
                toolbarOverlay.UploadImage(toolbarPixels.data(), tw, th, stride);
                toast.UploadImage(card.data(), 334, 64, 334 * 4);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }

    OverlayStateFlags flags;
    flags.toolbarShown = true;
    flags.toastShown = true;
    std::vector<uint8_t> grey(size_t(kW) * kH * 4, 90);
    cl_mem frame = opencltest::MakeImage(device, CL_BGRA, kW, kH, grey.data());
    Pipelines::AlphaBlendElement* chain[] = {&indicator,      &perfRecorded, &perfScreenOnly,
                                             &toolbarOverlay, &toast,        &pointer};
    // The fade-in of every overlay is over before the figures are taken.
    auto run = [&](double* chainMs, double* waitMs) {
        clRetainMemObject(frame);
        auto* surface = new KZRDSurface(frame, kW, kH, 0, kW, kH, 0, 10, flags, false);
        surface->Acquire();
        nqs::NQSDataPtr item = nqs::NQSDataPtr::Attach(surface);
        const auto start = std::chrono::steady_clock::now();
        for (Pipelines::AlphaBlendElement* element : chain) {
            element->SubmitInput(item);
            nqs::NQSDataPtr out;
            element->QueryOutput(&out);
        }
        const auto enqueued = std::chrono::steady_clock::now();
        clFinish(device->GetQueue2());
        const auto done = std::chrono::steady_clock::now();
        *chainMs = Ms(enqueued - start);
        *waitMs = Ms(done - enqueued);
    };
    double c = 0, w = 0;
    for (int i = 0; i < 20; ++i) run(&c, &w);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));

    double chainTotal = 0, waitTotal = 0, slowest = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        run(&c, &w);
        state.SetIterationTime(c / 1000.0);
        chainTotal += c;
        waitTotal += w;
        slowest = std::max(slowest, c + w);
        ++frames;
    }
    stop = true;
    if (uploader.joinable()) uploader.join();
    state.counters["chain_ms"] = chainTotal / double(frames);
    state.counters["kernels_ms"] = waitTotal / double(frames);
    state.counters["slowest_ms"] = slowest;
    for (Pipelines::AlphaBlendElement* element : chain) element->StopInput(0);
    clFinish(device->GetQueue());
    clFinish(device->GetQueue2());
    clReleaseMemObject(frame);
    if (shared && shared->Block()) shared->Block()->recordingActive = 0;
}
BENCHMARK(BM_DrawChain1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(500)->UseManualTime();

void BM_DrawChainEnqueueFloor(benchmark::State& state) {
    DeviceOpenCL* device = Device();
    if (!device) {
        state.SkipWithError("no OpenCL device of the maker's platform");
        return;
    }
    cl_command_queue queue = device->GetQueue2();
    std::vector<uint8_t> grey(size_t(kW) * kH * 4, 90);
    cl_mem frame = opencltest::MakeImage(device, CL_BGRA, kW, kH, grey.data());
    std::vector<uint8_t> picture(size_t(400) * 80 * 4, 160);
    cl_mem overlay = opencltest::MakeImage(device, CL_RGBA, 400, 80, picture.data());
    const cl_image_format workFormat{CL_RGBA, CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = 400;
    desc.image_height = 80;
    cl_mem work = clCreateImage(device->GetContext(), CL_MEM_READ_WRITE, &workFormat, &desc, nullptr, nullptr);
    cl_kernel blurH = clCreateKernel(device->GetProgram(), "blur_h", nullptr);
    cl_kernel blurV = clCreateKernel(device->GetProgram(), "blur_v", nullptr);
    cl_kernel blend = clCreateKernel(device->GetProgram(), "alphablend", nullptr);
    if (!work || !blurH || !blurV || !blend) {
        state.SkipWithError("the compositing kernels did not build");
        return;
    }
    auto arg = [](cl_kernel k, cl_uint i, auto value) { clSetKernelArg(k, i, sizeof value, &value); };
    arg(blurH, 0, frame);
    arg(blurH, 1, work);
    arg(blurV, 0, work);
    arg(blurV, 1, frame);
    for (cl_uint i = 2; i < 6; ++i) {
        arg(blurH, i, cl_int(40));
        arg(blurV, i, cl_int(40));
    }
    cl_uint at = 0;
    arg(blend, at++, frame);
    if (device->GetVersionMajor() < 2) arg(blend, at++, frame);
    for (cl_int value : {0, kW, kH, 40, 40}) arg(blend, at++, value);
    arg(blend, at++, overlay);
    arg(blend, at++, cl_int(0));
    arg(blend, at++, 1.0f);
    const size_t badge[2] = {200, 48}, bar[2] = {400, 80}, card[2] = {334, 64}, pointer[2] = {32, 32};
    auto frameWork = [&] {
        for (const size_t* range : {badge, card}) {
            for (int pass = 0; pass < 2; ++pass) {
                clEnqueueNDRangeKernel(queue, blurH, 2, nullptr, range, nullptr, 0, nullptr, nullptr);
                clEnqueueNDRangeKernel(queue, blurV, 2, nullptr, range, nullptr, 0, nullptr, nullptr);
            }
        }
        for (const size_t* range : {badge, bar, card, pointer})
            clEnqueueNDRangeKernel(queue, blend, 2, nullptr, range, nullptr, 0, nullptr, nullptr);
        clFlush(queue);
    };
    for (int i = 0; i < 20; ++i) {
        frameWork();
        clFinish(queue);
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frameWork();
        state.SetIterationTime(Ms(std::chrono::steady_clock::now() - start) / 1000.0);
        clFinish(queue);
    }
    for (cl_kernel k : {blurH, blurV, blend}) clReleaseKernel(k);
    for (cl_mem m : {frame, overlay, work}) clReleaseMemObject(m);
}
BENCHMARK(BM_DrawChainEnqueueFloor)->Unit(benchmark::kMillisecond)->Iterations(500)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    bench_floors::OwnMachineRoot root("bench_recorder_overlays");
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Gdiplus::GdiplusShutdown(token);
    Core::ServiceLocator::Teardown();
    return 0;
}
