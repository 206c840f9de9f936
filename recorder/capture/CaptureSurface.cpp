#include "capture/CaptureSurface.h"

#include <algorithm>
#include <cstring>

CaptureSurface::CaptureSurface(ID3D11Texture2D* texture, ID3D11Device* device, nqs::NQSSurfaceObserver* observer)
    : texture_(texture), device_(device), observer_(observer) {
    texture_->AddRef();
    if (device_) device_->AddRef();
    D3D11_TEXTURE2D_DESC desc{};
    texture_->GetDesc(&desc);
    width_ = int32_t(desc.Width);
    height_ = int32_t(desc.Height);
}

CaptureSurface::CaptureSurface(IDirect3DSurface9* surface, nqs::NQSSurfaceObserver* observer)
    : surface_(surface), observer_(observer) {
    surface_->AddRef();
    D3DSURFACE_DESC desc{};
    surface_->GetDesc(&desc);
    width_ = int32_t(desc.Width);
    height_ = int32_t(desc.Height);
}

CaptureSurface::~CaptureSurface() {
    if (observer_) observer_->OnSurfaceDataRelease(this);
    if (texture_) texture_->Release();
    if (device_) device_->Release();
    if (surface_) surface_->Release();
}

int32_t CaptureSurface::Acquire() { return references_.fetch_add(1) + 1; }

int32_t CaptureSurface::Release() {
    const int32_t left = references_.fetch_sub(1) - 1;
    if (left <= 0) delete this;
    return std::max(left, 0);
}

int32_t CaptureSurface::GetMemoryType() {
    if (!host_.empty()) return nqs::MemoryType::Host;
    return texture_ ? nqs::MemoryType::DirectX11 : nqs::MemoryType::DirectX9;
}

bool CaptureSurface::ReadNv12(std::vector<uint8_t>& nv12) const {
    if (width_ <= 0 || height_ <= 0) return false;
    const size_t w = size_t(width_);
    const size_t rows = size_t(height_) + size_t(height_) / 2;
    auto copyRows = [&](const void* bits, size_t pitch) {
        nv12.resize(w * rows);
        for (size_t row = 0; row < rows; ++row)
            std::memcpy(nv12.data() + row * w, static_cast<const uint8_t*>(bits) + row * pitch, w);
    };
    if (surface_) {
        D3DLOCKED_RECT locked{};
        if (FAILED(surface_->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
        const bool fits = locked.Pitch >= width_;
        if (fits) copyRows(locked.pBits, size_t(locked.Pitch));
        surface_->UnlockRect();
        return fits;
    }
    if (!texture_ || !device_) return false;
    // A texture the encoder can share is not one the CPU maps: read it
    // through a staging copy.
    D3D11_TEXTURE2D_DESC desc{};
    texture_->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.MiscFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    if (FAILED(device_->CreateTexture2D(&desc, nullptr, &staging))) return false;
    ID3D11DeviceContext* context = nullptr;
    device_->GetImmediateContext(&context);
    bool read = false;
    if (context) {
        context->CopySubresourceRegion(staging, 0, 0, 0, 0, texture_, 0, nullptr);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)) && mapped.RowPitch >= UINT(width_)) {
            copyRows(mapped.pData, mapped.RowPitch);
            read = true;
        }
        if (mapped.pData) context->Unmap(staging, 0);
        context->Release();
    }
    staging->Release();
    return read;
}

// To host memory the encoder reads: the planes over the crop (the native
// object may be larger, 16-aligned).
MediaResultCode CaptureSurface::Convert(int32_t memoryType) {
    if (memoryType == GetMemoryType()) return MediaResult::Ok;
    if (memoryType != nqs::MemoryType::Host) return MediaResult::NotSupported;
    if (!ReadNv12(host_) || host_.empty()) {
        host_.clear();
        return MediaResult::Failed;
    }
    const int32_t pitch = width_;
    const int32_t width = crop_[2] > 0 ? crop_[2] : width_;
    const int32_t height = crop_[3] > 0 ? crop_[3] : height_;
    uint8_t* luma = host_.data() + static_cast<size_t>(crop_[1]) * pitch + crop_[0];
    uint8_t* chroma =
        host_.data() + static_cast<size_t>(pitch) * height_ + static_cast<size_t>(crop_[1] / 2) * pitch + crop_[0];
    planes_[0] = std::make_unique<KZRDPlane>(luma, 0, 0, width, height, pitch, height_);
    planes_[1] = std::make_unique<KZRDPlane>(chroma, 0, 0, width / 2, height / 2, pitch, height_ / 2);
    return MediaResult::Ok;
}

nqs::NQSPlane* CaptureSurface::GetPlaneAt(int32_t index) {
    return !host_.empty() && index >= 0 && index < 2 ? planes_[index].get() : nullptr;
}

MediaResultCode CaptureSurface::SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > width_ || y + height > height_)
        return MediaResult::InvalidArgument;
    crop_[0] = x;
    crop_[1] = y;
    crop_[2] = width;
    crop_[3] = height;
    return MediaResult::Ok;
}

void CaptureSurface::GetCrop(int32_t crop[4]) const { std::copy(crop_, crop_ + 4, crop); }
