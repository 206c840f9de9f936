/*
 * Runs a worker thread that copies camera pictures and either uploads them for the desktop frame
 * or sends them to the peer window. OnEvent merely signals wake_, so whoever raises the event does
 * not wait for a copy. SubmitInput sets cameraShown_ and peerMode_ from each frame's flags, and
 * the event handler and the worker read these atomics. Configure starts the worker; StopInput and
 * the destructor unsubscribe first and then end it.
 */
#include "overlays/CameraOverlay.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "capture/KZRDSurface.h"
#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "devices/CameraCapture.h"
#include "overlays/UICompositor.h"

namespace Pipelines {

using Core::kPipelineComponent;

// The event is manual-reset and starts unsignalled, so the worker has to reset it itself after
// each wait.
CameraOverlay::CameraOverlay(std::shared_ptr<CameraCapture> camera, std::shared_ptr<UICompositor> compositor)
    : camera_(std::move(camera)), compositor_(std::move(compositor)),
      wake_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    // Called here and not left to the base constructor, where the virtual GetPeerName would not
    // yet reach this class's name.
    CreatePeerMapping();
}

CameraOverlay::~CameraOverlay() {
    Subscribe(false);
    EndThread();
    // Closed only after the worker has been joined, since the worker waits on this handle.
    if (wake_) CloseHandle(wake_);
}

void CameraOverlay::Subscribe(bool on) {
    if (subscribed_ == on) return;
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    // Without an event manager subscribed_ keeps its value, so a later call tries again.
    if (!events) return;
    for (uint32_t id : {Core::DVR_EVENT_CAMERA_IMAGE_CHANGED, Core::DVR_CONFIGCHANGED}) {
        if (on)
            events->RegisterForEvent(kPipelineComponent, id, this);
        else
            events->UnregisterForEvent(kPipelineComponent, id, this);
    }
    subscribed_ = on;
}

void CameraOverlay::EndThread() {
    // Set before the event is signalled: the worker tests it after waking, and in the other order
    // it could miss it and wait again.
    quit_ = true;
    if (wake_) SetEvent(wake_);
    // A thread that joins itself would fail, hence the id test. A worker that was never started is
    // not joinable.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CameraOverlay::Configure(const OverlayParameters& parameters) {
    // A second start replaces the first thread.
    EndThread();
    Core::ScopedLock guard(&elementLock_);
    Init(parameters, kStage);
    SetDesktop(parameters.desktop);
    peerMode_ = false;
    ReadCameraChromaKey();
    Subscribe(true);
    quit_ = false;
    // EndThread left the event signalled. Both it and quit_ have to be cleared before the new
    // thread starts, or that thread would leave at once or wake without cause.
    if (wake_) ResetEvent(wake_);
    thread_ = std::thread([this] { CameraThread(); });
}

int32_t CameraOverlay::OnEvent(const Core::EventArgs* args) {
    if (!args || (args->id != Core::DVR_EVENT_CAMERA_IMAGE_CHANGED && args->id != Core::DVR_CONFIGCHANGED)) return 0;
    // Pictures the frames do not ask for are not even copied.
    if (cameraShown_ && camera_ && wake_) SetEvent(wake_);
    return 0;
}

void CameraOverlay::UpdatePlacement() {
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    // The registry's percentage may be anything.
    const float opacity = settings ? std::clamp(settings->GetCameraOpacity(), 0, 100) / 100.0f : 1.0f;
    ReadCameraChromaKey();
    const float scale = float(ScaleFactor(desktop_.width, desktop_.height));
    // Without a compositor the rectangle is empty and the picture gets a placement of 0 by 0.
    const Core::RegionRect rect = compositor_ ? compositor_->GetCameraRect(desktop_, scale) : Core::RegionRect{};
    SetPlacement(rect.right - rect.left, rect.bottom - rect.top, rect.left, rect.top, opacity);
}

bool CameraOverlay::CopyNewestPicture(int32_t* width, int32_t* height, int32_t* pitch) {
    bool copied = false;
    *width = camera_->GetWidth();
    *height = camera_->GetHeight();
    // The camera writes no surface while the picture is read.
    if (IDirect3DSurface9* front = camera_->AcquireFrontFrame()) {
        D3DLOCKED_RECT locked{};
        if (*width > 0 && *height > 0 && SUCCEEDED(front->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            *pitch = locked.Pitch;
            const size_t needed = size_t(locked.Pitch) * size_t(*height);
            // Rows must hold four bytes a pixel, so a width of 640 needs a pitch of 2560 or more.
            if (locked.Pitch >= *width * 4) {
                try {
                    // The buffer keeps its capacity between pictures, so a steady camera size
                    // needs no new allocation.
                    copy_.resize(needed);
                    std::memcpy(copy_.data(), locked.pBits, needed);
                    copied = true;
                } catch (const std::bad_alloc&) {
                    // The memory is given back and the picture skipped; as the exception ends
                    // here, the surface is still unlocked and the frame released below.
                    copy_.clear();
                    copy_.shrink_to_fit();
                    Core::Logger::LogError(kPipelineComponent, "RenderCameraToOverlay - memory allocation failure");
                }
            }
            front->UnlockRect();
        }
    }
    camera_->ReleaseOldestFrame();
    return copied;
}

void CameraOverlay::CameraThread() {
    for (;;) {
        WaitForSingleObject(wake_, INFINITE);
        // Reset before the work begins, so an event raised during the copy leads to another round.
        // Several events during one round merge into one.
        ResetEvent(wake_);
        if (quit_ || !camera_) break;
        bool keyed = false;
        {
            // Held just for the placement and the key flag. Copying and uploading follow without
            // it, so they do not hold up SubmitInput.
            Core::ScopedLock guard(&elementLock_);
            UpdatePlacement();
            keyed = chromaKeyEnabled_;
        }
        int32_t width = 0, height = 0, pitch = 0;
        if (!CopyNewestPicture(&width, &height, &pitch)) continue;
        if (!peerMode_) {
            UploadImage(copy_.data(), uint32_t(width), uint32_t(height), uint32_t(pitch));
        } else if (keyed) {
            // The peer shows what the key left of the picture.
            UploadImage(copy_.data(), uint32_t(width), uint32_t(height), uint32_t(pitch));
            // Keeps images_ unchanged between the test and the send; SendImageToPeer takes the
            // same lock again.
            Core::ScopedLock guard(&imageLock_);
            if (!images_.empty()) SendImageToPeer(images_.back().image);
        } else {
            SendFrameToPeer(width, height, pitch, copy_.data());
        }
        ++pictures_;
    }
    copy_.clear();
    copy_.shrink_to_fit();
}

// The inner block ends the lock before the base element handles the item.
MediaResultCode CameraOverlay::SubmitInput(const nqs::NQSDataPtr& item) {
    {
        Core::ScopedLock guard(&elementLock_);
        auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
        const bool wasPeer = peerMode_;
        if (surface && surface->GetFlags().cameraActive && surface->GetFlags().cameraOnScreen) {
            cameraShown_ = true;
            peerMode_ = surface->GetFlags().kzrdRenderingOff;
            SetHidden(peerMode_);
        } else {
            cameraShown_ = false;
            peerMode_ = false;
            SetHidden(true);
        }
        // Only a change is posted: peer modes true, true, false over three frames, starting from
        // false, send 5, nothing, then 0.
        if (peerMode_ != wasPeer) ShowPeer(peerMode_ ? 5 : 0);
    }
    return AlphaBlendElement::SubmitInput(item);
}

MediaResultCode CameraOverlay::StopInput(int32_t slot) {
    Subscribe(false);
    // Must come before the lock: the worker takes elementLock_ in its loop, and joining it while
    // holding that lock could wait forever. With the worker gone, no frame message can follow the
    // hide below.
    EndThread();
    Core::ScopedLock guard(&elementLock_);
    ShowPeer(0);
    peerMode_ = false;
    cameraShown_ = false;
    return AlphaBlendElement::StopInput(slot);
}

} // namespace Pipelines
