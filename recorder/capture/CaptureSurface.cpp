#include "capture/CaptureSurface.h"

#include <algorithm>
#include <utility>

CaptureSurface::CaptureSurface(std::shared_ptr<Nv12Texture> texture, nqs::NQSSurfaceObserver* observer)
    : texture_(std::move(texture)), observer_(observer) {}

CaptureSurface::~CaptureSurface() {
    if (observer_) observer_->OnSurfaceDataRelease(this);
}

int32_t CaptureSurface::Acquire() { return references_.fetch_add(1) + 1; }

int32_t CaptureSurface::Release() {
    const int32_t left = references_.fetch_sub(1) - 1;
    if (left <= 0) delete this;
    return std::max(left, 0);
}

MediaResultCode CaptureSurface::Convert(int32_t memoryType) {
    return memoryType == nqs::MemoryType::OpenCL ? MediaResult::Ok : MediaResult::NotSupported;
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
