// What the sources scan out. A source shows the desktop until a device that
// owns it exclusively sets a mode with a primary allocation or flips one
// onto it; from then on it shows that allocation, read as rows of the
// current mode, until the source changes hands or the device goes.
#include "Bytes.h"
#include "Desktops.h"
#include "Kernel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kmt {

namespace {

// Bytes the scan-out of a mode reads from the start of the picture.
uint64_t PictureBytes(uint32_t width, uint32_t height, uint64_t pitch) {
    return height == 0 ? 0 : (uint64_t(height) - 1) * pitch + uint64_t(width) * 4;
}

} // namespace

void Kernel::ScanOutOwnedSources(D3DKMT_HANDLE device, D3DKMT_HANDLE allocation) {
    for (const auto& [key, owner] : sourceOwners_) {
        if (owner.device == device && owner.type == KMT_VIDPNSOURCEOWNER_EXCLUSIVE) {
            scanOuts_[key] = {device, allocation, 0, 0, KMT_PRESENT_FORMAT_B8G8R8A8};
        }
    }
}

void Kernel::EndScanOut(size_t gpu, uint32_t source) { scanOuts_.erase({gpu, source}); }

NTSTATUS Kernel::Flip(const D3DKMT_PRESENT* a) {
    if (a->FlipInterval > KMT_PRESENT_MAX_FLIP_INTERVAL ||
        (a->SourceFormat != KMT_PRESENT_FORMAT_B8G8R8A8 && a->SourceFormat != KMT_PRESENT_FORMAT_R8G8B8A8)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    D3DKMT_HANDLE adapter = 0;
    {
        std::lock_guard g(lock_);
        auto context = contexts_.find(a->hContext);
        auto source = allocations_.find(a->hSource);
        if (context == contexts_.end() || source == allocations_.end() ||
            !DeviceReaches(context->second.device, a->hSource)) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        const D3DKMT_HANDLE device = context->second.device;
        adapter = devices_.at(device).adapter;
        const size_t gpu = adapters_.at(adapter).desc;
        D3DKMT_CURRENTDISPLAYMODE mode{};
        mode.VidPnSourceId = a->VidPnSourceId;
        if (!CurrentDisplayMode(gpu, &mode)) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        auto owner = sourceOwners_.find({gpu, a->VidPnSourceId});
        if (owner == sourceOwners_.end() || owner->second.device != device ||
            owner->second.type != KMT_VIDPNSOURCEOWNER_EXCLUSIVE) {
            return KMT_STATUS_PRESENT_OCCLUDED;
        }
        // The whole picture of the mode must lie in the allocation.
        const uint32_t width = mode.DisplayMode.Width;
        const uint64_t pitch = a->SourcePitch != 0 ? a->SourcePitch : uint64_t(width) * 4;
        if (pitch < uint64_t(width) * 4 || a->SourceOffset > source->second.size ||
            PictureBytes(width, mode.DisplayMode.Height, pitch) > source->second.size - a->SourceOffset) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        scanOuts_[{gpu, a->VidPnSourceId}] = {device, a->hSource, a->SourceOffset, a->SourcePitch, a->SourceFormat};
        flips_.push_back({device, a->hContext, a->VidPnSourceId, a->hSource, a->FlipInterval, a->Flags});
    }
    // The flip is on screen at once; the caller is held until the blanks
    // its interval asks for have passed.
    if (a->FlipInterval != 0 && (a->Flags & KMT_PRESENT_FLAG_DO_NOT_WAIT) == 0) {
        WaitBlanks(adapter, a->VidPnSourceId, a->FlipInterval);
    }
    return KMT_STATUS_SUCCESS;
}

uint32_t Kernel::FlipCount() {
    std::lock_guard g(lock_);
    return static_cast<uint32_t>(flips_.size());
}

bool Kernel::GetFlip(uint32_t index, KmtFlip* out) {
    std::lock_guard g(lock_);
    if (out == nullptr || index >= flips_.size()) {
        return false;
    }
    *out = flips_[index];
    return true;
}

uint32_t Kernel::ReadScanOut(uint32_t adapter, uint32_t source, uint32_t* width, uint32_t* height, void* out,
                             uint32_t size) {
    std::lock_guard g(lock_);
    auto it = adapters_.find(adapter);
    if (it == adapters_.end()) {
        return 0;
    }
    auto scan = scanOuts_.find({it->second.desc, source});
    auto allocation = scan == scanOuts_.end() ? allocations_.end() : allocations_.find(scan->second.allocation);
    D3DKMT_CURRENTDISPLAYMODE mode{};
    mode.VidPnSourceId = source;
    if (allocation == allocations_.end() || !CurrentDisplayMode(it->second.desc, &mode)) {
        return 0;
    }
    const uint32_t w = mode.DisplayMode.Width, h = mode.DisplayMode.Height;
    const uint64_t pitch = scan->second.pitch != 0 ? scan->second.pitch : uint64_t(w) * 4;
    // A mode that grew past the picture since it was put up shows nothing.
    if (scan->second.offset > allocation->second.size ||
        PictureBytes(w, h, pitch) > allocation->second.size - scan->second.offset) {
        return 0;
    }
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
    const uint32_t bytes = w * h * 4;
    if (out != nullptr) {
        const uint8_t* base = allocation->second.memory.get() + scan->second.offset;
        const bool redFirst = scan->second.format == KMT_PRESENT_FORMAT_R8G8B8A8;
        auto* pixels = static_cast<uint8_t*>(out);
        const uint32_t count = std::min(bytes, size) / 4;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t bgra = PixelAsBgra(base + uint64_t(i / w) * pitch + uint64_t(i % w) * 4, redFirst);
            std::memcpy(pixels + size_t(i) * 4, &bgra, 4);
        }
    }
    return bytes;
}

} // namespace kmt

extern "C" {

uint32_t KmtFlipCount() { return kmt::Kernel::Instance().FlipCount(); }

bool KmtGetFlip(uint32_t index, KmtFlip* out) { return kmt::Kernel::Instance().GetFlip(index, out); }

uint32_t KmtReadScanOut(uint32_t adapter, uint32_t source, uint32_t* width, uint32_t* height, void* out,
                        uint32_t size) {
    return kmt::Kernel::Instance().ReadScanOut(adapter, source, width, height, out, size);
}

} // extern "C"
