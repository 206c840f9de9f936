#include "wddm/UntiledPresentSource.h"

#include "core/CmdBuffer.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"
#include "core/TiledRows.h"
#include "wddm/Device.h"
#include "wddm/WindowPresentHost.h"

namespace Wddm {

using ::Platform::Result;

Result UntiledPresentSource::Untile(const ::Platform::Image& source, const ::Platform::Image** linear) {
    rows_ = nullptr;
    if (source.SubresourceCount() == 0 || source.BoundMemory() == nullptr) {
        return ::Platform::ErrorInvalidValue;
    }
    const ::Platform::SurfaceLayoutManager* layout = device_->GetSurfaceLayoutManager();
    if (layout == nullptr) {
        return ::Platform::ErrorUnavailable;
    }
    Result result = copy_.Ready() ? ::Platform::Success : copy_.Init();
    if (result == ::Platform::Success) {
        result = Prepare(source);
    }
    if (result == ::Platform::Success) {
        result = CopyAndWait(source);
    }
    PresentSource target{};
    if (result == ::Platform::Success && !DescribePresentSource(*linear_.LinearImage(), &target)) {
        result = ::Platform::ErrorInvalidValue;
    }
    if (result != ::Platform::Success) {
        return result;
    }
    const ::Platform::SubresourceRecord& base = source.Subresources()[0];
    const ::Platform::SubresourceRecord& rows = linear_.LinearImage()->Subresources()[0];
    const bool swap = base.bitsPerElement == 32 && PresentOrderOf(source) != target.order;
    uint8_t* first = linear_.Cpu() + rows.offset;
    result = ::Platform::ReadTiledRows(*layout, source, 0, {tiled_.Cpu(), base.size, first, rows.rowPitch, swap});
    if (result != ::Platform::Success) {
        return result;
    }
    rows_ = first;
    *linear = linear_.LinearImage();
    return ::Platform::Success;
}

// The tiled memory holds as much as the source image needs; the linear
// image is the source's readback image.
Result UntiledPresentSource::Prepare(const ::Platform::Image& source) {
    if (tiled_.Fits(source) && linear_.Fits(source)) {
        return ::Platform::Success;
    }
    Result result = tiled_.Make(source, false);
    if (result == ::Platform::Success) {
        result = linear_.Make(source, true);
    }
    if (result != ::Platform::Success) {
        tiled_.Release();
    }
    return result;
}

// The first subresource's bytes, as they are, to the start of the tiled
// memory.
Result UntiledPresentSource::CopyAndWait(const ::Platform::Image& source) {
    const ::Platform::SubresourceRecord& base = source.Subresources()[0];
    if (base.size == 0 || base.size > tiled_.Memory()->Size()) {
        return ::Platform::ErrorInvalidValue;
    }
    const Result result = copy_.Begin();
    if (result != ::Platform::Success) {
        return result;
    }
    const ::Platform::MemoryCopyRegion region{source.BoundOffset() + base.offset, 0, base.size};
    copy_.CmdBuffer()->CmdCopyMemory(*source.BoundMemory(), *tiled_.Memory(), 1, &region);
    return copy_.SubmitAndWait();
}

} // namespace Wddm
