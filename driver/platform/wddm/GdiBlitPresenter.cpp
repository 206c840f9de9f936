#include "wddm/GdiBlitPresenter.h"

#include "core/CmdBuffer.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "core/Platform.h"
#include "wddm/Device.h"
#include "wddm/GdiRows.h"
#include "wddm/Queue.h"
#include "wddm/WindowPresentHost.h"

namespace Wddm {

using ::Platform::Result;

GdiBlitPresenter::GdiBlitPresenter(Device* device, Queue* queue)
    : device_(device), queue_(queue), copy_(device, queue), readback_(device, queue), untiled_(device, queue) {}

GdiBlitPresenter::~GdiBlitPresenter() = default;

Result GdiBlitPresenter::Init() {
    const uint32_t type = queue_->GetQueueType();
    if (type != ::Platform::QueueTypeUniversal && type != ::Platform::QueueTypeCompute) {
        return ::Platform::ErrorUnavailable;
    }
    return copy_.Init();
}

Result GdiBlitPresenter::Present(const ::Platform::WindowPresentInfo& info) {
    Result result = ::Platform::ErrorInvalidPointer;
    if (info.source != nullptr) {
        window_ = info.window;
        if (!info.source->IsSubresourceLinear(0)) {
            result = DrawTiled(*info.source);
        } else {
            result = PrepareImage(*info.source);
            if (result == ::Platform::Success) {
                result = CopyAndDraw(*info.source);
            }
        }
    }
    // Reported whether the present worked or not.
    if (device_->GetPlatform() != nullptr) {
        device_->GetPlatform()->DeveloperCb(device_->Index(), PresentEvent, nullptr);
    }
    return result;
}

// The readback image is kept while the presented images keep their size
// and format, mapped and resident for the queue.
Result GdiBlitPresenter::PrepareImage(const ::Platform::Image& image) {
    if (image.SubresourceCount() == 0) {
        return ::Platform::ErrorInvalidValue;
    }
    return readback_.Fits(image) ? ::Platform::Success : readback_.Make(image, true);
}

// A red-first image has a blue-first readback image, as a bitmap wants it.
// The memory copy moves bytes as they are, so the red and blue bytes of
// such a copy are swapped on the CPU once it has landed (SwapRedAndBlueRows).
Result GdiBlitPresenter::RecordCopy(const ::Platform::Image& image) {
    PresentSource source{};
    PresentSource target{};
    if (!DescribePresentSource(image, &source) || !DescribePresentSource(*readback_.LinearImage(), &target)) {
        return ::Platform::ErrorInvalidValue;
    }
    swapRedAndBlue_ = source.order != target.order;
    const ::Platform::SubresourceRecord& rows = readback_.LinearImage()->Subresources()[0];
    return RecordPresentMemoryCopy(device_, copy_.CmdBuffer(), image, source.order, *readback_.Memory(),
                                   {rows.width, rows.height, target.offset, target.pitch}, 0, 0);
}

Result GdiBlitPresenter::CopyAndDraw(const ::Platform::Image& image) {
    Result result = copy_.Begin();
    if (result != ::Platform::Success) {
        return result;
    }
    result = RecordCopy(image);
    if (result != ::Platform::Success) {
        copy_.Abandon();
        return result;
    }
    result = copy_.SubmitAndWait();
    if (result != ::Platform::Success) {
        return result;
    }
    const ::Platform::SubresourceRecord& rows = readback_.LinearImage()->Subresources()[0];
    if (swapRedAndBlue_) {
        SwapRedAndBlueRows(*readback_.LinearImage(), readback_.Cpu() + rows.offset);
    }
    return Draw(image, *readback_.LinearImage(), readback_.Cpu() + rows.offset);
}

Result GdiBlitPresenter::DrawTiled(const ::Platform::Image& image) {
    const ::Platform::Image* linear = nullptr;
    const Result result = untiled_.Untile(image, &linear);
    return result == ::Platform::Success ? Draw(image, *linear, untiled_.Rows()) : result;
}

Result GdiBlitPresenter::Draw(const ::Platform::Image& image, const ::Platform::Image& rowsImage,
                              const uint8_t* first) {
    return DrawRowsIntoWindow(window_, image.Subresources()[0].width, rowsImage, first);
}

} // namespace Wddm
