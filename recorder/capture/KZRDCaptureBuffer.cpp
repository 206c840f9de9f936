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

// Keeps a buffer busy while the encoder holds the surface made on it.
class CaptureSurfaceObserver final : public nqs::NQSSurfaceObserver {
public:
    explicit CaptureSurfaceObserver(const CaptureFrameBuffer& buffer) : buffer_(buffer) {}
    void OnSurfaceDataRelease(nqs::NQSSurface*) override {
        buffer_.native.reset();
        delete this;
    }

private:
    CaptureFrameBuffer buffer_;
};

cl_mem CreatePlane(cl_context context, cl_channel_order order, int32_t width, int32_t height) {
    const cl_image_format format{order, CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = size_t(width);
    desc.image_height = size_t(height);
    desc.image_depth = 1;
    desc.image_array_size = 1;
    return clCreateImage(context, CL_MEM_READ_WRITE, &format, &desc, nullptr, nullptr);
}

int32_t AlignTo16(int32_t n) { return (n + 15) / 16 * 16; }

} // namespace

KZRDCaptureBuffer::~KZRDCaptureBuffer() { DestroyAll(); }

void KZRDCaptureBuffer::Init(DeviceOpenCL* openCL, int32_t outputWidth, int32_t outputHeight, double frameRate) {
    Core::ScopedLock guard(&lock_);
    DestroyAll();
    openCL_ = openCL;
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

// The native texture stands for the Direct3D texture of the encoder's input;
// with no Direct3D device on this machine, the OpenCL device makes it.
bool KZRDCaptureBuffer::AllocateBuffer(CaptureFrameBuffer* buffer, int32_t width, int32_t height) {
    if (!openCL_ || !openCL_->GetContext() || width <= 0 || height <= 0) return false;
    cl_mem y = CreatePlane(openCL_->GetContext(), CL_R, width, height);
    cl_mem uv = CreatePlane(openCL_->GetContext(), CL_RGBA, width / 2, height / 2);
    if (!y || !uv) {
        if (y) clReleaseMemObject(y);
        if (uv) clReleaseMemObject(uv);
        return false;
    }
    buffer->native = std::make_shared<Nv12Texture>(width, height, y, uv);
    buffer->yImage = y;
    buffer->uvImage = uv;
    buffer->imported = true;
    return true;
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
        if (!AllocateBuffer(buffer, AlignTo16(outputWidth_), AlignTo16(outputHeight_))) {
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
    auto* surface = new CaptureSurface(buffer->native, new CaptureSurfaceObserver(*buffer),
                                       openCL_ ? openCL_->GetQueue() : nullptr);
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
    openCL_ = nullptr;
    return MediaResult::Ok;
}

} // namespace Pipelines
