#include "core/FullScreenWindow.h"

#include <cstring>

#include "core/EventManager.h"
#include "core/PeerFrameRecord.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/RecorderComponentId.h"

namespace Core {

namespace {

BOOL CALLBACK FindByProperty(HWND hwnd, LPARAM found) {
    if (!GetPropW(hwnd, FullScreenWindow::kSectionName)) return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
}

} // namespace

FullScreenWindow::FullScreenWindow() {
    section_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSectionSize, kSectionName);
}

FullScreenWindow::~FullScreenWindow() {
    if (IsShown()) Hide();
    if (section_) CloseHandle(section_);
}

std::vector<uint8_t> FullScreenWindow::BuildFrameRecord(POINT position, SIZE size, const uint8_t* rows,
                                                        int32_t stride) {
    PeerFrameHeader header{};
    header.x = position.x;
    header.y = position.y;
    header.width = size.cx;
    header.height = size.cy;
    header.alpha = 255;
    header.bitmapWidth = size.cx;
    header.bitmapHeight = size.cy;
    header.stride = stride;
    return BuildPeerFrameRecord(header, rows);
}

void FullScreenWindow::FindPeer() {
    HWND found = nullptr;
    EnumWindows(&FindByProperty, reinterpret_cast<LPARAM>(&found));
    peer_ = found;
}

bool FullScreenWindow::Show(ToolbarImageSource* toolbar) {
    ScopedLock guard(&lock_);
    ServiceLocator::GetEventManager()->RegisterForEvent(kFullScreenWindowComponent, DVR_EVENT_TOOLBAR_IMAGE_CHANGED,
                                                        this);
    if (!peer_) FindPeer();
    toolbar_ = toolbar;
    if (peer_) {
        PushFrame();
        PostMessageW(peer_, kMsgShowHide, 5, 0);
        SetForegroundWindow(peer_);
    }
    return false;
}

bool FullScreenWindow::Hide() {
    ScopedLock guard(&lock_);
    ServiceLocator::GetEventManager()->UnregisterForEvent(kFullScreenWindowComponent, DVR_EVENT_TOOLBAR_IMAGE_CHANGED,
                                                          this);
    if (peer_) PostMessageW(peer_, kMsgShowHide, 0, 0);
    toolbar_ = nullptr;
    return true;
}

bool FullScreenWindow::IsShown() {
    ScopedLock guard(&lock_);
    return toolbar_ != nullptr;
}

int32_t FullScreenWindow::OnEvent(const EventArgs* args) {
    if (args->id == DVR_EVENT_TOOLBAR_IMAGE_CHANGED) {
        ScopedLock guard(&lock_);
        PushFrame();
    }
    return 0;
}

void FullScreenWindow::PushFrame() {
    if (!toolbar_) return;
    POINT position{0, 0};
    SIZE size{0, 0};
    ToolbarImage* image = toolbar_->GetBitmap(&position, &size);
    if (!image) return;
    const uint8_t* rows = nullptr;
    int32_t stride = 0;
    int status = image->LockArgb(size.cx, size.cy, &rows, &stride);
    if (status != 0) {
        image->lastStatus = status;
        return;
    }
    if (size.cx < 0 || size.cy < 0 || stride < 0 || (size.cy > 0 && !rows)) {
        image->Unlock();
        return;
    }
    uint64_t total = static_cast<uint64_t>(stride) * static_cast<uint64_t>(size.cy) + 48;
    if (peer_) {
        // A record larger than the section has no view and is skipped; it is
        // not even assembled, as the sizes come from the toolbar's picture.
        if (section_ && total <= kSectionSize) {
            std::vector<uint8_t> record = BuildFrameRecord(position, size, rows, stride);
            if (void* view = MapViewOfFile(section_, FILE_MAP_WRITE, 0, 0, record.size())) {
                std::memcpy(view, record.data(), record.size());
                UnmapViewOfFile(view);
            }
        }
        PostMessageW(peer_, kMsgFrame, static_cast<WPARAM>(total), 0);
    }
    image->Unlock();
}

} // namespace Core
