/*
 * Drives the capture path from a paced desktop source to a sink and hands back what arrived, so
 * that tests can look at time stamps, crops and NV12 bytes. RunCapture builds the elements, links
 * them, polls until the source ends or the time is up, and collects the sink's frames after the
 * pipeline is gone. The source wraps each captured picture in a new OpenCL image and surface; the
 * sink reads surfaces back as they come in. The format generation is shared by the process and
 * reset around each run, so two runs must not overlap.
 */
#include "Nv12Harness.h"

#include <windows.h>

#include "capture/CaptureSurface.h"
#include "capture/FormatGeneration.h"
#include "capture/KZRDSurface.h"
#include "core/base/PreciseTime.h"

namespace capturetest {

DesktopSource::DesktopSource(DeviceOpenCL* device, const SourceOptions& options)
    : device_(device), options_(options),
      desktop_(options.xDisplay.empty() ? gfx::VirtualDesktop::OpenTestPicture(options.width, options.height)
                                        : gfx::VirtualDesktop::OpenXDisplay(options.xDisplay)) {
    if (desktop_) {
        // The desktop's real size replaces the requested one, since an X display brings its own;
        // the images made later are sized from these values.
        options_.width = desktop_->Width();
        options_.height = desktop_->Height();
    }
}

MediaResultCode DesktopSource::QueryOutput(nqs::NQSDataPtr* item) {
    // The period is in 100-ns units and cut to a whole number: 60 frames a second give 166666.
    const int64_t period = int64_t(10000000.0 / options_.frameRate);
    int64_t now = Core::GetPreciseTime100ns(false);
    // The clock starts with the first request, not with construction, so the time spent building
    // the pipeline does not count against the duration.
    if (start_ < 0) start_ = next_ = now;
    if (now - start_ >= options_.duration) return MediaResult::EndOfStream;
    if (now < next_) waiter_.Wait(next_ - now);
    // The next due time moves on by one period from the last due time, not from now. After a
    // delay, the following frames come without waiting until the schedule is caught up.
    next_ += period;
    if (!desktop_) return MediaResult::EndOfStream;
    if (!desktop_) return MediaResult::EndOfStream;
    if (options_.staticAfter >= 0 && made_ >= options_.staticAfter) return MediaResult::Abort;
    // With formatChangeAt at 5, frames 0 to 4 carry the old generation. The counter is raised
    // before the surface of frame 5 is built, so that frame is the first with the new one.
    if (options_.formatChangeAt >= 0 && made_ == options_.formatChangeAt) {
        Pipelines::FormatGeneration::Increment();
        firstAfterChange_ = made_.load();
    }
    desktop_->Capture(pixels_);
    KZRDSurface* surface =
        MakeDesktopSurface(device_, pixels_, options_.width, options_.height, options_.privacy, options_.gameCursor);
    if (!surface) return MediaResult::Failed;
    *item = nqs::NQSDataPtr::Attach(surface);
    ++made_;
    return MediaResult::Ok;
}

KZRDSurface* MakeDesktopSurface(DeviceOpenCL* device, std::vector<uint8_t>& bgra, int width, int height, bool privacy,
                                bool gameCursor) {
    const cl_image_format format{CL_BGRA, CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = size_t(width);
    desc.image_height = size_t(height);
    desc.image_depth = 1;
    desc.image_array_size = 1;
    // The pixels are copied during this call, so the source can reuse its buffer for the next
    // frame. No row pitch is given, which means tightly packed rows: the vector must hold width *
    // height * 4 bytes, 230400 for 320x180.
    cl_mem image = clCreateImage(device->GetContext(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, &desc,
                                 bgra.data(), nullptr);
    if (!image) return nullptr;
    OverlayStateFlags flags;
    flags.gameCursorEnabled = gameCursor;
    // The surface takes over the reference that creating the image gave; it is not released here.
    auto* surface = new KZRDSurface(image, width, height, 0, width, height, 0, 1, flags, privacy);
    surface->SetPts(Core::GetPreciseTime100ns(false));
    // A new surface counts 1 with no holder. This makes it 2, so the caller's one Release destroys
    // it.
    surface->Acquire();
    return surface;
}

namespace {

void FillFrame(CaptureSurface& surface, ReceivedFrame& frame) {
    frame.pts = surface.GetPts();
    frame.duration = surface.GetDuration();
    surface.GetCrop(frame.crop);
    frame.width = surface.Width();
    frame.height = surface.Height();
    surface.ReadNv12(frame.nv12);
}

} // namespace

MediaResultCode FrameSink::SubmitInput(const nqs::NQSDataPtr& item) {
    auto* surface = dynamic_cast<CaptureSurface*>(item.Get());
    // Items that are not capture surfaces are passed over without an error.
    if (!surface) return MediaResult::Ok;
    ReceivedFrame frame;
    // Not kept, every frame is read into the same buffer: no fresh memory a
    // frame.
    if (!keepNv12_) frame.nv12.swap(scratch_);
    FillFrame(*surface, frame);
    // Takes the buffer back for the next frame and leaves this frame's byte vector empty, while
    // its times, crop and size are still stored. The buffer is used outside the lock, so calls
    // must come one at a time.
    if (!keepNv12_) frame.nv12.swap(scratch_);
    std::lock_guard<std::mutex> guard(mutex_);
    frames_.push_back(std::move(frame));
    return MediaResult::Ok;
}

ReceivedFrame ReadFrame(DeviceOpenCL*, CaptureSurface& surface) {
    ReceivedFrame frame;
    FillFrame(surface, frame);
    return frame;
}

std::vector<ReceivedFrame> FrameSink::Frames() {
    std::lock_guard<std::mutex> guard(mutex_);
    return frames_;
}

// Hands the stored frames over without copying their pixel bytes, which Frames does.
std::vector<ReceivedFrame> FrameSink::TakeFrames() {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::move(frames_);
}

ID3D11Device* TestD3D11Device() {
    // Made on first use and kept for the process. A failed creation is kept too: later calls
    // answer the same null.
    static ID3D11Device* const device = [] {
        ID3D11Device* made = nullptr;
        D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &made, nullptr,
                          nullptr);
        return made;
    }();
    return device;
}

IDirect3DDevice9* TestD3D9Device() {
    static IDirect3DDevice9* const device = [] {
        IDirect3D9Ex* direct3D = nullptr;
        if (Direct3DCreate9Ex(D3D_SDK_VERSION, &direct3D) != S_OK) return static_cast<IDirect3DDevice9*>(nullptr);
        D3DPRESENT_PARAMETERS presentation{};
        presentation.BackBufferWidth = presentation.BackBufferHeight = 1;
        presentation.Windowed = TRUE;
        presentation.hDeviceWindow = GetDesktopWindow();
        IDirect3DDevice9Ex* made = nullptr;
        direct3D->CreateDeviceEx(0, D3DDEVTYPE_HAL, GetDesktopWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                 &presentation, nullptr, &made);
        // The device holds its own reference to the Direct3D object, so this one can go.
        direct3D->Release();
        return static_cast<IDirect3DDevice9*>(made);
    }();
    return device;
}

HarnessResult RunCapture(DeviceOpenCL* device, const SourceOptions& options, int outputWidth, int outputHeight,
                         int timeoutMs, bool direct3D9, const std::vector<std::shared_ptr<PipelineElement>>& overlays) {
    Pipelines::FormatGeneration::Reset();
    auto source = std::make_shared<DesktopSource>(device, options);
    auto buffer = std::make_shared<Pipelines::KZRDCaptureBuffer>();
    auto copy = std::make_shared<Pipelines::KZRDCaptureCopy>();
    auto sink = std::make_shared<FrameSink>(device, options.keepNv12);
    // One of the two devices is null, and that choice decides whether the capture buffers are
    // Direct3D 11 textures or Direct3D 9Ex surfaces.
    buffer->Init(device, direct3D9 ? nullptr : TestD3D11Device(), direct3D9 ? TestD3D9Device() : nullptr, outputWidth,
                 outputHeight, options.frameRate);
    // The copy element gets a plain pointer to the buffer element, so the buffer must outlive it;
    // the shared pointers in this function see to that.
    copy->Init(device, outputWidth, outputHeight, options.frameRate, buffer.get());
    HarnessResult result;
    {
        Pipeline pipeline;
        pipeline.Connect(source, 0, ConnectionMode::Queued);
        pipeline.Connect(copy, 1, ConnectionMode::Direct);
        // The element right after the capture copy gets the queued link, and those behind it are
        // linked directly. With no overlays the buffer itself takes that queued place.
        for (size_t i = 0; i < overlays.size(); ++i)
            pipeline.Connect(overlays[i], i == 0 ? 10 : 1, i == 0 ? ConnectionMode::Queued : ConnectionMode::Direct);
        if (overlays.empty())
            pipeline.Connect(buffer, 10, ConnectionMode::Queued);
        else
            pipeline.Connect(buffer, 1, ConnectionMode::Direct);
        pipeline.Connect(sink, 1, ConnectionMode::Direct);
        pipeline.Start();
        // Looks every 20 ms: a timeout of 5000 allows at most 250 sleeps.
        for (int waited = 0; waited < timeoutMs && pipeline.GetState() != PipelineState::Ended; waited += 20) Sleep(20);
        // Read before Stop, so that a run cut off by the timeout is told apart from one that ended
        // by itself.
        result.ended = pipeline.GetState() == PipelineState::Ended;
        pipeline.Stop();
    }
    copy->StopInput(0);
    buffer->StopInput(0);
    result.made = source->Made();
    result.firstAfterChange = source->FirstAfterChange();
    result.frames = sink->TakeFrames();
    Pipelines::FormatGeneration::Reset();
    return result;
}

} // namespace capturetest
