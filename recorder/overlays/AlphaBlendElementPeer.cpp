// The compositing element's side of the overlay program: the overlay's
// picture goes through the named mapping of its peer name, and the window of
// the program that carries a property of that name is told about it.
#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/PeerFrameRecord.h"
#include "core/base/Logger.h"
#include "devices/DeviceOpenCL.h"
#include "overlays/AlphaBlendElement.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;

struct PeerSearch {
    const char16_t* name;
    HWND found;
};

// EnumWindows goes on while this returns TRUE, so FALSE ends the search at the first window that
// carries the property. The result travels back through the PeerSearch that the LPARAM points to;
// the window handle stays null when nothing matches.
BOOL CALLBACK FindByProperty(HWND window, LPARAM search) {
    auto* s = reinterpret_cast<PeerSearch*>(search);
    if (!GetPropW(window, s->name)) return TRUE;
    s->found = window;
    return FALSE;
}

} // namespace

const char16_t* AlphaBlendElement::GetPeerName() { return u""; }

// Runs its course once: an existing mapping is kept, and a null or empty name means there is no
// peer to share with. On failure the handle stays null, which SendFrameToPeer tests before it maps
// a view.
void AlphaBlendElement::CreatePeerMapping() {
    const char16_t* name = GetPeerName();
    if (peerMapping_ || !name || !*name) return;
    peerMapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, Core::kPeerMappingSize, name);
    if (!peerMapping_)
        Core::Logger::LogError(kPipelineComponent, "AlphaBlendElement (%d) peer mapping failed %u", stage_,
                               unsigned(GetLastError()));
}

// The handle found is cached for later calls. A null result is stored too but counts as unknown,
// so each call searches again until the program's window exists.
HWND AlphaBlendElement::PeerWindow() {
    if (HWND known = peerWindow_.load()) return known;
    const char16_t* name = GetPeerName();
    if (!name || !*name) return nullptr;
    PeerSearch search{name, nullptr};
    EnumWindows(&FindByProperty, reinterpret_cast<LPARAM>(&search));
    peerWindow_ = search.found;
    return search.found;
}

void AlphaBlendElement::PostToPeer(UINT message, WPARAM wParam) {
    HWND window = PeerWindow();
    if (!window) return;
    if (!PostMessageW(window, message, wParam, 0)) {
        // The handle is forgotten so that the next call searches afresh, and this message is lost.
        // The exchange clears it only if it is still the one that failed; a newer handle stored by
        // another thread meanwhile survives.
        HWND expected = window;
        peerWindow_.compare_exchange_strong(expected, nullptr);
    }
}

void AlphaBlendElement::ShowPeer(WPARAM show) { PostToPeer(Core::kPeerMsgShow, show); }

void AlphaBlendElement::PresentPeerFrame() { PostToPeer(Core::kPeerMsgPresent, 0); }

void AlphaBlendElement::SendFrameToPeer(int32_t width, int32_t height, int32_t stride, const void* pixels) {
    // SendImageToPeer already holds this lock when it calls here, so the lock must remain
    // recursive.
    Core::ScopedLock guard(&imageLock_);
    // A row needs four bytes a pixel: a width of 1920 asks for a stride of at least 7680. The
    // 64-bit product cannot overflow for a huge width.
    if (!pixels || width <= 0 || height <= 0 || int64_t(stride) < int64_t(width) * 4) return;
    const uint64_t total = Core::PeerRecordSize(stride, height);
    // Asked before the record is built, so no picture is copied while nobody would receive it.
    if (!PeerWindow()) return;
    // The program could only read a record that fits its mapping; telling it
    // of one that does not would show it the previous picture's bytes.
    if (total > Core::kPeerMappingSize) {
        Core::Logger::LogError(kPipelineComponent, "AlphaBlendElement (%d) picture %dx%d too large for its peer",
                               stage_, int(width), int(height));
        return;
    }
    Core::PeerFrameHeader header{};
    // The placement is relative to the desktop's own corner: 100 on a desktop starting at 1920
    // becomes 2020.
    header.x = placementX_ + desktop_.x;
    header.y = placementY_ + desktop_.y;
    header.width = placementWidth_;
    header.height = placementHeight_;
    header.alpha = int32_t(opacity_ * 255);
    header.bitmapWidth = width;
    header.bitmapHeight = height;
    header.stride = stride;
    std::vector<uint8_t> record = Core::BuildPeerFrameRecord(header, static_cast<const uint8_t*>(pixels));
    if (swapRedBlue_) {
        // Swaps bytes 0 and 2 of each pixel, so 10 20 30 FF becomes 30 20 10 FF. It works on the
        // record, which leaves the caller's pixels unchanged.
        uint8_t* rows = record.data() + sizeof header;
        const size_t bytes = size_t(stride) * size_t(height);
        for (size_t at = 0; at + 4 <= bytes; at += 4) std::swap(rows[at], rows[at + 2]);
    }
    if (peerMapping_) {
        if (void* view = MapViewOfFile(peerMapping_, FILE_MAP_ALL_ACCESS, 0, 0, record.size())) {
            std::memcpy(view, record.data(), record.size());
            UnmapViewOfFile(view);
        }
    }
    // Posted after the copy, as the peer could otherwise read the mapping before the new picture
    // is in it.
    PostToPeer(Core::kPeerMsgFrame, WPARAM(total));
}

void AlphaBlendElement::SendImageToPeer(cl_mem image) {
    Core::ScopedLock guard(&imageLock_);
    if (!image || !openCL_) return;
    // Both start at zero, so a failed query ends at the size check below.
    size_t width = 0, height = 0;
    clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof width, &width, nullptr);
    clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof height, &height, nullptr);
    cl_command_queue queue = openCL_->GetQueue();
    if (!queue || width == 0 || height == 0) return;
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    size_t rowPitch = 0;
    cl_int error = CL_SUCCESS;
    // The blocking map makes the pixels readable on return. OpenCL chooses the row pitch, which
    // may exceed width * 4 and is therefore passed on as the stride.
    void* mapped = clEnqueueMapImage(queue, image, CL_TRUE, CL_MAP_READ, origin, region, &rowPitch, nullptr, 0, nullptr,
                                     nullptr, &error);
    if (!mapped) return;
    SendFrameToPeer(int32_t(width), int32_t(height), int32_t(rowPitch), mapped);
    clEnqueueUnmapMemObject(queue, image, mapped, 0, nullptr, nullptr);
    clFinish(queue);
}

} // namespace Pipelines
