#include "capture/CaptureSurface.h"

#include <algorithm>
#include <utility>

CaptureSurface::CaptureSurface(std::shared_ptr<Nv12Texture> texture, nqs::NQSSurfaceObserver* observer,
                               cl_command_queue queue)
    : texture_(std::move(texture)), observer_(observer), queue_(queue) {}

CaptureSurface::~CaptureSurface() {
    if (observer_) observer_->OnSurfaceDataRelease(this);
}

int32_t CaptureSurface::Acquire() { return references_.fetch_add(1) + 1; }

int32_t CaptureSurface::Release() {
    const int32_t left = references_.fetch_sub(1) - 1;
    if (left <= 0) delete this;
    return std::max(left, 0);
}

// To host memory the encoder reads: the texture's packed NV12, the planes
// over the crop (the texture may be larger, 16-aligned).
MediaResultCode CaptureSurface::Convert(int32_t memoryType) {
    if (memoryType == GetMemoryType()) return MediaResult::Ok;
    if (memoryType != nqs::MemoryType::Host || !queue_) return MediaResult::NotSupported;
    if (!texture_->Read(queue_, host_) || host_.empty()) {
        host_.clear();
        return MediaResult::Failed;
    }
    const int32_t pitch = texture_->Width();
    const int32_t width = crop_[2] > 0 ? crop_[2] : texture_->Width();
    const int32_t height = crop_[3] > 0 ? crop_[3] : texture_->Height();
    uint8_t* luma = host_.data() + static_cast<size_t>(crop_[1]) * pitch + crop_[0];
    uint8_t* chroma = host_.data() + static_cast<size_t>(pitch) * texture_->Height() +
                      static_cast<size_t>(crop_[1] / 2) * pitch + crop_[0];
    planes_[0] = std::make_unique<KZRDPlane>(luma, 0, 0, width, height, pitch, texture_->Height());
    planes_[1] = std::make_unique<KZRDPlane>(chroma, 0, 0, width / 2, height / 2, pitch, texture_->Height() / 2);
    return MediaResult::Ok;
}

nqs::NQSPlane* CaptureSurface::GetPlaneAt(int32_t index) {
    return !host_.empty() && index >= 0 && index < 2 ? planes_[index].get() : nullptr;
}

MediaResultCode CaptureSurface::SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > texture_->Width() || y + height > texture_->Height())
        return MediaResult::InvalidArgument;
    crop_[0] = x;
    crop_[1] = y;
    crop_[2] = width;
    crop_[3] = height;
    return MediaResult::Ok;
}

void CaptureSurface::GetCrop(int32_t crop[4]) const { std::copy(crop_, crop_ + 4, crop); }
