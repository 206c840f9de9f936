#include "capture/KZRDCaptureBuffer.h"

#include <windows.h>

#include "capture/CaptureSurface.h"
#include "capture/FormatGeneration.h"
#include "capture/KZRDSurface.h"
#include "control/base/PipelineStatistics.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"
#include "core/base/PreciseTime.h"
#include "devices/DeviceOpenCL.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;
constexpr uint64_t kIdleBufferMs = 30000;

constexpr D3DRENDERSTATETYPE kPointSize = D3DRS_POINTSIZE;
constexpr DWORD kSharedSurfacesOn = 0x7FB02001;
constexpr DWORD kSharedSurfacesOff = 0x7FB02000;

// Keeps a buffer busy while the encoder holds the surface made on it: one
// reference to the buffer's native object, taken here.
class CaptureSurfaceObserver final : public nqs::NQSSurfaceObserver {
public:
    explicit CaptureSurfaceObserver(IUnknown* native) : native_(native) { native_->AddRef(); }
    void OnSurfaceDataRelease(nqs::NQSSurface*) override {
        native_->Release();
        delete this;
    }

private:
    IUnknown* native_;
};

int32_t AlignTo16(int32_t n) { return (n + 15) / 16 * 16; }

} // namespace

KZRDCaptureBuffer::~KZRDCaptureBuffer() {
    DestroyAll();
    ForgetDevices();
}

void KZRDCaptureBuffer::ForgetDevices() {
    if (d3d11_) d3d11_->Release();
    if (d3d9_) d3d9_->Release();
    d3d11_ = nullptr;
    d3d9_ = nullptr;
    openCL_ = nullptr;
}

void KZRDCaptureBuffer::Init(DeviceOpenCL* openCL, ID3D11Device* d3d11, IDirect3DDevice9* d3d9, int32_t outputWidth,
                             int32_t outputHeight, double frameRate) {
    Core::ScopedLock guard(&lock_);
    DestroyAll();
    ForgetDevices();
    openCL_ = openCL;
    d3d11_ = d3d11;
    d3d9_ = d3d9;
    if (d3d11_) d3d11_->AddRef();
    if (d3d9_) d3d9_->AddRef();
    outputWidth_ = outputWidth;
    outputHeight_ = outputHeight;
    frameRate_ = frameRate;
    stopped_ = false;
    lastOutputTimestamp_ = -1;
    lastSeenTimestamp_ = -1;
    allocated_ = 0;
}

void KZRDCaptureBuffer::DestroyBuffer(CaptureFrameBuffer* buffer) {
    Core::ScopedLock guard(&lock_);
    if (owned_.erase(buffer) == 0) return;
    std::erase(pool_, buffer);
    std::erase(ready_, buffer);
    delete buffer;
}

void KZRDCaptureBuffer::DestroyAll() {
    for (CaptureFrameBuffer* buffer : owned_) delete buffer;
    owned_.clear();
    pool_.clear();
    ready_.clear();
}

bool KZRDCaptureBuffer::AllocateBuffer(CaptureFrameBuffer* buffer, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    if (d3d11_) {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = UINT(width);
        desc.Height = UINT(height);
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_NV12;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS;
        desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED;
        return SUCCEEDED(d3d11_->CreateTexture2D(&desc, nullptr, &buffer->texture));
    }
    if (d3d9_) {
        d3d9_->SetRenderState(kPointSize, kSharedSurfacesOn);
        const HRESULT made = d3d9_->CreateOffscreenPlainSurface(UINT(width), UINT(height), D3DFMT_NV12, D3DPOOL_DEFAULT,
                                                                &buffer->surface, &buffer->sharedHandle);
        d3d9_->SetRenderState(kPointSize, kSharedSurfacesOff);
        return SUCCEEDED(made);
    }
    return false;
}

cl_int KZRDCaptureBuffer::ImportBuffer(CaptureFrameBuffer* buffer) {
    if (buffer->imported) return CL_SUCCESS;
    cl_int error = CL_INVALID_OPERATION;
    if (!openCL_) return error;
    if (buffer->texture) {
        buffer->image = openCL_->CreateFromD3D11Texture(buffer->texture, &error);
        if (buffer->image) {
            buffer->yImage = openCL_->GetPlaneFromImage(buffer->image, 0, &error);
            buffer->uvImage = openCL_->GetPlaneFromImage(buffer->image, 1, &error);
        }
    } else if (buffer->surface) {
        buffer->yImage = openCL_->CreateFromDX9Surface(buffer->surface, buffer->sharedHandle, 0, &error);
        buffer->uvImage = openCL_->CreateFromDX9Surface(buffer->surface, buffer->sharedHandle, 1, &error);
    }
    openCL_->ConvertImage(&buffer->yImage);
    openCL_->ConvertImage(&buffer->uvImage);
    buffer->imported = true;
    return error;
}

CaptureFrameBuffer* KZRDCaptureBuffer::AcquireBuffer() {
    Core::ScopedLock guard(&lock_);
    PipelineStatistics* statistics = Core::ServiceLocator::GetPipelineStatistics();
    const uint64_t now = GetTickCount64();
    CaptureFrameBuffer* result = nullptr;
    int freeSeen = 0;
    for (auto it = pool_.begin(); it != pool_.end();) {
        CaptureFrameBuffer* buffer = *it;
        if (!buffer->IsFree()) {
            ++it;
            continue;
        }
        ++freeSeen;
        if (!result) {
            result = buffer;
            it = pool_.erase(it);
            continue;
        }
        if (allocated_ > 1 && freeSeen >= 3 && now - buffer->lastUse > kIdleBufferMs) {
            it = pool_.erase(it);
            owned_.erase(buffer);
            delete buffer;
            --allocated_;
            statistics->SetValue(PipelineStatistics::kCaptureBuffers, allocated_);
            Core::Logger::LogDebug(kPipelineComponent, "Capture buffer freed (%d)", allocated_);
            continue;
        }
        ++it;
    }
    if (!result && allocated_ < kMaxBuffers) {
        auto* buffer = new CaptureFrameBuffer;
        // A buffer OpenCL cannot write is no buffer at all.
        if (!AllocateBuffer(buffer, AlignTo16(outputWidth_), AlignTo16(outputHeight_)) ||
            ImportBuffer(buffer) != CL_SUCCESS || !buffer->yImage || !buffer->uvImage) {
            delete buffer;
            Core::Logger::LogWarning(kPipelineComponent, "Failed to allocate capture buffer!");
            return nullptr;
        }
        owned_.insert(buffer);
        ++allocated_;
        statistics->SetValue(PipelineStatistics::kCaptureBuffers, allocated_);
        Core::Logger::LogDebug(kPipelineComponent, "Capture buffer allocated (%d)", allocated_);
        result = buffer;
    }
    if (result) {
        result->referenceBaseline = result->NativeReferences();
        result->lastUse = now;
    }
    return result;
}

MediaResultCode KZRDCaptureBuffer::SubmitInput(const nqs::NQSDataPtr& item) {
    Core::ScopedLock guard(&lock_);
    auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
    if (!surface || !surface->GetCaptureBuffer()) return MediaResult::Abort;
    CaptureFrameBuffer* buffer = surface->GetCaptureBuffer();
    if (!owned_.count(buffer)) return MediaResult::Abort;
    surface->SetCaptureBuffer(nullptr);
    if (openCL_) {
        if (cl_command_queue queue = openCL_->GetQueue()) clFinish(queue);
    }
    Core::ServiceLocator::GetPipelineStatistics()->AddSample(PipelineStatistics::kCaptureBufferTime,
                                                             Core::GetPreciseTime100ns(false) - buffer->timestamp);
    if (surface->GetFormatGeneration() < FormatGeneration::Current()) {
        Core::Logger::LogDebug(kPipelineComponent, "Captured frame dropped due to format changed");
        pool_.push_front(buffer);
    } else {
        ready_.push_back(buffer);
    }
    return MediaResult::Ok;
}

MediaResultCode KZRDCaptureBuffer::QueryOutput(nqs::NQSDataPtr* item) {
    Core::ScopedLock guard(&lock_);
    if (stopped_) return MediaResult::EndOfStream;
    while (ready_.size() >= 2) {
        pool_.push_front(ready_.front());
        ready_.pop_front();
    }
    if (ready_.empty()) return MediaResult::Abort;
    CaptureFrameBuffer* buffer = ready_.front();
    const int64_t t = buffer->timestamp;
    lastSeenTimestamp_ = t;
    const int64_t period = int64_t(10000000.0 / frameRate_);
    if (lastOutputTimestamp_ != -1 && t - lastOutputTimestamp_ < period / 2) {
        Core::Logger::LogDebug(
            kPipelineComponent,
            "Invalid capture frame pacing, last frame pts %lld, current frame pts %lld, (%lld, %lld)",
            static_cast<long long>(lastOutputTimestamp_), static_cast<long long>(t),
            static_cast<long long>(t - lastOutputTimestamp_), static_cast<long long>(period / 2));
        return MediaResult::Abort;
    }
    lastOutputTimestamp_ = t;
    auto* observer = new CaptureSurfaceObserver(buffer->Native());
    CaptureSurface* surface = buffer->texture ? new CaptureSurface(buffer->texture, d3d11_, observer)
                                              : new CaptureSurface(buffer->surface, observer);
    surface->SetPts(t);
    surface->SetDuration(period);
    surface->SetCrop(0, 0, outputWidth_, outputHeight_);
    ready_.pop_front();
    pool_.push_front(buffer);
    *item = nqs::NQSDataPtr(surface);
    return MediaResult::Ok;
}

MediaResultCode KZRDCaptureBuffer::StopInput(int32_t) {
    Core::ScopedLock guard(&lock_);
    stopped_ = true;
    DestroyAll();
    ForgetDevices();
    return MediaResult::Ok;
}

} // namespace Pipelines
