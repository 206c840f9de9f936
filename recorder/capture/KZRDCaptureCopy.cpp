#include "capture/KZRDCaptureCopy.h"

#include <utility>

#include "capture/CaptureFrameBuffer.h"
#include "capture/FormatGeneration.h"
#include "capture/KZRDCaptureBuffer.h"
#include "capture/KZRDSurface.h"
#include "control/base/PipelineStatistics.h"
#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"
#include "core/base/PreciseTime.h"
#include "devices/DeviceOpenCL.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;
constexpr cl_uint kKernelFrameAsync = 0x4121;
constexpr cl_channel_type kPacked101010 = 0x10D6;

// BT.709 limited range for a colour whose first component is blue.
constexpr float kColourMatrix[12] = {
    0.062f, 0.062f,  0.614f,  0.183f, //
    0.5f,   0.439f,  -0.338f, -0.101f, //
    0.5f,   -0.040f, -0.399f, 0.439f,
};

int64_t Now() { return Core::GetPreciseTime100ns(false); }

} // namespace

KZRDCaptureCopy::KZRDCaptureCopy() : converted_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

KZRDCaptureCopy::~KZRDCaptureCopy() {
    {
        Core::ScopedLock guard(&lock_);
        ReleaseResources();
    }
    CloseHandle(converted_);
}

DestinationRect KZRDCaptureCopy::Letterbox(double aspect, int32_t width, int32_t height) {
    const double output = double(width) / double(height);
    if (aspect - output > 0.001) {
        const int32_t h = int32_t(double(width) / aspect);
        return {0, (height - h) / 2, width, h};
    }
    if (output - aspect > 0.001) {
        const int32_t w = int32_t(double(height) * aspect);
        return {(width - w) / 2, 0, w, height};
    }
    return {0, 0, width, height};
}

void KZRDCaptureCopy::Init(DeviceOpenCL* openCL, int32_t outputWidth, int32_t outputHeight, double frameRate,
                           KZRDCaptureBuffer* captureBuffer) {
    Core::ScopedLock guard(&lock_);
    ReleaseResources();
    stopped_ = false;
    openCL_ = openCL;
    outputWidth_ = outputWidth;
    outputHeight_ = outputHeight;
    frameRate_ = frameRate;
    captureBuffer_ = captureBuffer;
    for (int i = 0; i < 2 && captureBuffer_; ++i) {
        if (CaptureFrameBuffer* buffer = captureBuffer_->AcquireBuffer()) working_.push_back(buffer);
    }
    lastConversion_ = -1;
    lastOutputTimestamp_ = -1;
    frontShown_ = false;
    if (openCL_ && openCL_->GetContext()) {
        capturePlain_ = clCreateKernel(openCL_->GetProgram(), "capture", nullptr);
        captureSwap_ = clCreateKernel(openCL_->GetBgraProgram(), "capture", nullptr);
        blackFrame_ = clCreateKernel(openCL_->GetProgram(), "blackframe_nv12", nullptr);
        colourMatrix_ = clCreateBuffer(openCL_->GetContext(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                       sizeof(kColourMatrix), const_cast<float*>(kColourMatrix), nullptr);
    }
}

MediaResultCode KZRDCaptureCopy::SubmitInput(const nqs::NQSDataPtr& item) {
    auto* frame = dynamic_cast<KZRDSurface*>(item.Get());
    if (!frame) return MediaResult::Abort;
    cl_command_queue reading = nullptr;
    {
        Core::ScopedLock guard(&lock_);
        if (lastConversion_ != -1 && Now() - lastConversion_ < MinimumConversionGap()) {
            // Too soon to convert, but it may be the desktop's last frame for a
            // while: kept, the next output converts it unless a newer frame
            // came.
            // A picture that cannot be kept is skipped.
            if (pending_) std::exchange(pending_, nullptr)->Release();
            if (KeepPicture(frame)) {
                frame->Acquire();
                pending_ = frame;
            }
            return MediaResult::Ok;
        }
        reading = Convert(frame);
    }
    // The frame goes back to the draw chain once its picture is read: the
    // chain goes on to draw into it. The wait is outside the lock, so the
    // output hands on frames meanwhile (its copy out of the front buffer
    // waits for the conversion on the device). Held across the wait, the
    // lock kept the output from its frames for as long as the conversions
    // took, one after another: on a loaded machine for over a second.
    if (reading) {
        clFinish(reading);
        SampleConversionTime(frame);
    }
    return MediaResult::Ok;
}

int64_t KZRDCaptureCopy::MinimumConversionGap() const { return int64_t(10000000.0 / frameRate_) - 50000; }

bool KZRDCaptureCopy::KeepPicture(KZRDSurface* frame) {
    cl_command_queue queue = openCL_ ? openCL_->GetQueue2() : nullptr;
    if (!queue) return false;
    cl_mem image = nullptr;
    cl_image_format format{};
    size_t width = 0, height = 0;
    if (!frame->DescribePicture(image, format, width, height)) return false;
    if (keptImage_) {
        cl_image_format keptFormat{};
        size_t keptWidth = 0, keptHeight = 0;
        clGetImageInfo(keptImage_, CL_IMAGE_FORMAT, sizeof keptFormat, &keptFormat, nullptr);
        clGetImageInfo(keptImage_, CL_IMAGE_WIDTH, sizeof keptWidth, &keptWidth, nullptr);
        clGetImageInfo(keptImage_, CL_IMAGE_HEIGHT, sizeof keptHeight, &keptHeight, nullptr);
        if (keptWidth != width || keptHeight != height ||
            keptFormat.image_channel_order != format.image_channel_order ||
            keptFormat.image_channel_data_type != format.image_channel_data_type)
            clReleaseMemObject(std::exchange(keptImage_, nullptr));
    }
    if (!keptImage_) {
        cl_image_desc desc{};
        desc.image_type = CL_MEM_OBJECT_IMAGE2D;
        desc.image_width = width;
        desc.image_height = height;
        keptImage_ = clCreateImage(openCL_->GetContext(), CL_MEM_READ_WRITE, &format, &desc, nullptr, nullptr);
        if (!keptImage_) return false;
    }
    // On the draw pipeline's queue, ahead of every kernel the chain enqueues
    // after this stage.
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    return clEnqueueCopyImage(queue, image, keptImage_, origin, origin, region, 0, nullptr, nullptr) == CL_SUCCESS;
}

cl_command_queue KZRDCaptureCopy::Convert(KZRDSurface* frame, cl_mem source) {
    // The gap to the next conversion counts from here: a conversion that
    // takes a good part of the period (a processor-run kernel) must not push
    // the desktop's next frame below the gap and halve the rate.
    const int64_t started = Now();
    if (pending_) std::exchange(pending_, nullptr)->Release();
    if (frame->GetFormatGeneration() < FormatGeneration::Current()) {
        Core::Logger::LogDebug(kPipelineComponent, "Pixel format change (pre-capture)");
        return nullptr;
    }
    frame->Acquire();
    if (held_) held_->Release();
    held_ = frame;
    cl_command_queue reading = CopyFrame(source);
    if (held_->GetFormatGeneration() < FormatGeneration::Current()) {
        Core::Logger::LogDebug(kPipelineComponent, "Pixel format change (post-capture)");
        return reading;
    }
    if (working_.size() == 2) {
        working_.push_back(working_.front());
        working_.pop_front();
    }
    lastConversion_ = started;
    frontShown_ = false;
    SetEvent(converted_);
    if (!reading) SampleConversionTime(held_);
    return reading;
}

void KZRDCaptureCopy::SampleConversionTime(KZRDSurface* frame) {
    Core::ServiceLocator::GetPipelineStatistics()->AddSample(PipelineStatistics::kNv12CaptureTime,
                                                             Now() - frame->GetPts());
}

// A frame kept back is converted once the gap has passed, or at once when
// the output would otherwise show the picture it already showed. Its
// picture is the kept image, which only the draw queue writes, in order:
// nothing waits for the conversion here.
void KZRDCaptureCopy::ConvertPending() {
    if (!pending_ || (!frontShown_ && Now() - lastConversion_ < MinimumConversionGap())) return;
    KZRDSurface* frame = std::exchange(pending_, nullptr);
    if (Convert(frame, keptImage_)) SampleConversionTime(frame);
    frame->Release();
    // The output's copy on the first queue waits for this conversion: it
    // must be on its way, not left in the draw queue for the draw chain's
    // next flush, which a static desktop (the reason a frame is kept) puts
    // off for up to the source's frame wait.
    if (cl_command_queue queue = openCL_ ? openCL_->GetQueue2() : nullptr) clFlush(queue);
}

cl_command_queue KZRDCaptureCopy::CopyFrame(cl_mem source) {
    if (!openCL_ || !capturePlain_ || !captureSwap_ || !colourMatrix_) return nullptr;
    nqs::NQSPlane* placement = held_->GetPlaneAt(1);
    nqs::NQSPlane* picture = held_->GetPlaneAt(0);
    if (!placement || !picture || placement->GetHeightPitch() <= 0 || outputHeight_ <= 0) return nullptr;
    const double aspect = double(placement->GetWidthPitch()) / double(placement->GetHeightPitch());
    const DestinationRect destination = Letterbox(aspect, outputWidth_, outputHeight_);
    if (working_.empty()) return nullptr;
    CaptureFrameBuffer* target = working_.back();
    if (!target || !target->Native()) return nullptr;
    target->left = destination.left;
    target->top = destination.top;
    target->width = destination.width;
    target->height = destination.height;
    held_->SetCaptureBuffer(target);

    cl_mem image = source ? source : static_cast<cl_mem>(picture->GetNative());
    if (!image) return nullptr;
    cl_image_format format{};
    clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof(format), &format, nullptr);
    cl_kernel kernel = format.image_channel_data_type == kPacked101010 ? capturePlain_ : captureSwap_;
    const cl_int arguments[8] = {placement->GetOffsetX(), placement->GetOffsetY(), placement->GetWidth(),
                                 placement->GetHeight(),  destination.left,        destination.top,
                                 destination.width,       destination.height};
    clSetKernelArg(kernel, 0, sizeof(cl_mem), &image);
    clSetKernelArg(kernel, 1, sizeof(cl_mem), &target->yImage);
    clSetKernelArg(kernel, 2, sizeof(cl_mem), &target->uvImage);
    clSetKernelArg(kernel, 3, sizeof(cl_mem), &colourMatrix_);
    for (cl_uint i = 0; i < 8; ++i) clSetKernelArg(kernel, 4 + i, sizeof(cl_int), &arguments[i]);

    const OverlayStateFlags& flags = held_->GetFlags();
    cl_int asynchronous = held_->GetRenderMode() >= 6 && !flags.kzrdRenderingOff ? 1 : 0;
    if (Core::ServiceLocator::GetConfigurations()->GetCaptureAll()) asynchronous = 0;
    cl_command_queue queue = openCL_->GetQueue2();
    if (!queue) return nullptr;
    if (!held_->GetPrivacy()) {
        // Platforms without the vendor item refuse it; the kernel runs the same.
        clSetKernelExecInfo(kernel, kKernelFrameAsync, sizeof(asynchronous), &asynchronous);
        const size_t global[2] = {size_t(outputWidth_), size_t(outputHeight_)};
        cl_event event = nullptr;
        auto copied = lastCopy_.find(target);
        const cl_uint waits = copied != lastCopy_.end() ? 1 : 0;
        if (clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, nullptr, waits, waits ? &copied->second : nullptr,
                                   &event) == CL_SUCCESS) {
            held_->SetConversionEvent(event);
            clRetainEvent(event);
            if (lastConversionEvent_) clReleaseEvent(lastConversionEvent_);
            lastConversionEvent_ = event;
        }
    }
    return asynchronous ? nullptr : queue;
}

MediaResultCode KZRDCaptureCopy::QueryOutput(nqs::NQSDataPtr* item) {
    const int64_t period = int64_t(10000000.0 / frameRate_);
    {
        Core::ScopedLock guard(&lock_);
        if (lastOutputTimestamp_ == -1) lastOutputTimestamp_ = Now();
    }
    const int64_t rest = period - (Now() - lastOutputTimestamp_);
    if (rest > 10000) waiter_.Wait(rest);
    // A desktop drawn at the capture rate keeps its own clock, often in step
    // with this one: when the latest conversion was already shown and none
    // is kept back, the desktop's next frame is usually a few milliseconds
    // away. Waiting up to a quarter period for it keeps each frame to one
    // output instead of one repeated and the next one lost.
    bool waitForConversion = false;
    {
        Core::ScopedLock guard(&lock_);
        if (!stopped_ && frontShown_ && !pending_) {
            ResetEvent(converted_);
            waitForConversion = true;
        }
    }
    if (waitForConversion) WaitForSingleObject(converted_, DWORD(period / 40000));

    Core::ScopedLock guard(&lock_);
    if (stopped_) return MediaResult::EndOfStream;
    ConvertPending();
    if (lastConversion_ == -1) {
        // The grid starts with the first picture: slots before it would only
        // make the first frame late.
        lastOutputTimestamp_ = -1;
        return MediaResult::Abort;
    }
    if (!held_ || working_.empty()) return MediaResult::Abort;
    CaptureFrameBuffer* output = captureBuffer_ ? captureBuffer_->AcquireBuffer() : nullptr;
    if (!output) return MediaResult::Abort;

    const int64_t now = Now();
    const int64_t d = now - lastOutputTimestamp_;
    int64_t timestamp = now;
    if (d >= period) {
        timestamp = lastOutputTimestamp_ + d - d % period;
        if (d > 2 * period)
            Core::Logger::LogWarning(kPipelineComponent, "frame output is late, pts elapsed %llu adjusted %llu",
                                     static_cast<unsigned long long>(d),
                                     static_cast<unsigned long long>(d - d % period));
    }
    lastOutputTimestamp_ = timestamp;

    auto* surface = new KZRDSurface(*held_);
    CaptureFrameBuffer* front = working_.front();
    output->left = front->left;
    output->top = front->top;
    output->width = front->width;
    output->height = front->height;
    output->timestamp = timestamp;
    cl_event conversion = held_->TakeConversionEvent();

    cl_command_queue queue = openCL_ ? openCL_->GetQueue() : nullptr;
    if (queue && blackFrame_) {
        clSetKernelArg(blackFrame_, 0, sizeof(cl_mem), &output->yImage);
        clSetKernelArg(blackFrame_, 1, sizeof(cl_mem), &output->uvImage);
        size_t global[2] = {0, 0};
        clGetImageInfo(front->yImage, CL_IMAGE_WIDTH, sizeof global[0], &global[0], nullptr);
        clGetImageInfo(front->yImage, CL_IMAGE_HEIGHT, sizeof global[1], &global[1], nullptr);
        clEnqueueNDRangeKernel(queue, blackFrame_, 2, nullptr, global, nullptr, 0, nullptr, nullptr);
        if (!held_->GetPrivacy()) {
            const size_t origin[3] = {0, 0, 0};
            const size_t luma[3] = {global[0], global[1], 1};
            const size_t chroma[3] = {global[0] / 2, global[1] / 2, 1};
            clEnqueueCopyImage(queue, front->yImage, output->yImage, origin, origin, luma, conversion ? 1 : 0,
                               conversion ? &conversion : nullptr, nullptr);
            cl_event copied = nullptr;
            if (clEnqueueCopyImage(queue, front->uvImage, output->uvImage, origin, origin, chroma, 0, nullptr,
                                   &copied) == CL_SUCCESS) {
                // The queue is in order: the chroma copy ends after the luma one.
                cl_event& last = lastCopy_[front];
                if (last) clReleaseEvent(last);
                last = copied;
            }
        }
        // A later conversion on the second queue waits for these copies: they
        // must be on their way, not left in this queue for its next finish.
        clFlush(queue);
    }
    if (conversion) clReleaseEvent(conversion);
    frontShown_ = true;
    surface->SetCaptureBuffer(output);
    surface->SetPts(timestamp);
    *item = nqs::NQSDataPtr(surface);
    return MediaResult::Ok;
}

MediaResultCode KZRDCaptureCopy::StopInput(int32_t) {
    Core::ScopedLock guard(&lock_);
    stopped_ = true;
    ReleaseResources();
    return MediaResult::Ok;
}

void KZRDCaptureCopy::ForgetCopies() {
    for (auto& [buffer, event] : lastCopy_)
        if (event) clReleaseEvent(event);
    lastCopy_.clear();
}

void KZRDCaptureCopy::ReleaseResources() {
    // A conversion may still be writing a working buffer: its source does
    // not wait for it under the lock. The draw queue runs them in order.
    if (lastConversionEvent_) {
        clWaitForEvents(1, &lastConversionEvent_);
        clReleaseEvent(std::exchange(lastConversionEvent_, nullptr));
    }
    ForgetCopies();
    if (pending_) std::exchange(pending_, nullptr)->Release();
    if (held_) std::exchange(held_, nullptr)->Release();
    if (captureBuffer_)
        for (CaptureFrameBuffer* buffer : working_) captureBuffer_->DestroyBuffer(buffer);
    working_.clear();
    if (keptImage_) clReleaseMemObject(std::exchange(keptImage_, nullptr));
    if (colourMatrix_) clReleaseMemObject(std::exchange(colourMatrix_, nullptr));
    if (capturePlain_) clReleaseKernel(std::exchange(capturePlain_, nullptr));
    if (captureSwap_) clReleaseKernel(std::exchange(captureSwap_, nullptr));
    if (blackFrame_) clReleaseKernel(std::exchange(blackFrame_, nullptr));
    openCL_ = nullptr;
    captureBuffer_ = nullptr;
}

} // namespace Pipelines
