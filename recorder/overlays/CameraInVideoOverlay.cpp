/*
 * Keeps the camera's latest picture uploaded and placed for the encoded video, and decides for
 * each frame whether it is shown. Configure subscribes to camera and settings events, and OnEvent
 * then uploads and places the picture. SubmitInput only sets visibility and placement mode before
 * the base element handles the frame. Both paths take the element lock and meet in hasPicture_,
 * which becomes true once a picture was both uploaded and placed. StopInput clears that state and
 * ends the subscription.
 */
#include "overlays/CameraInVideoOverlay.h"

#include <algorithm>

#include "capture/KZRDSurface.h"
#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/RecorderComponentId.h"
#include "devices/CameraCapture.h"

namespace Pipelines {

using Core::kPipelineComponent;

CameraInVideoOverlay::CameraInVideoOverlay(std::shared_ptr<CameraCapture> camera) : camera_(std::move(camera)) {}

CameraInVideoOverlay::~CameraInVideoOverlay() { Unsubscribe(); }

// Can be called repeatedly: after StopInput has run, the destructor's call finds the flag cleared
// and does nothing.
void CameraInVideoOverlay::Unsubscribe() {
    if (!subscribed_) return;
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager()) {
        events->UnregisterForEvent(kPipelineComponent, Core::DVR_EVENT_CAMERA_IMAGE_CHANGED, this);
        events->UnregisterForEvent(kPipelineComponent, Core::DVR_CONFIGCHANGED, this);
    }
    subscribed_ = false;
}

void CameraInVideoOverlay::Configure(const OverlayParameters& parameters) {
    Core::ScopedLock guard(&elementLock_);
    AlphaBlendElementNV12::Configure(parameters);
    regionOutputWidth_ = parameters.regionOutputWidth;
    regionOutputHeight_ = parameters.regionOutputHeight;
    SetDesktop(parameters.desktop);
    ReadCameraChromaKey();
    active_ = true;
    // A picture from an earlier run stays hidden until a new one has been uploaded and placed.
    hasPicture_ = false;
    // Configuring again without a stop must not register the same client twice.
    if (!subscribed_)
        if (Core::EventManager* events = Core::ServiceLocator::GetEventManager()) {
            events->RegisterForEvent(kPipelineComponent, Core::DVR_EVENT_CAMERA_IMAGE_CHANGED, this);
            events->RegisterForEvent(kPipelineComponent, Core::DVR_CONFIGCHANGED, this);
            subscribed_ = true;
        }
}

int32_t CameraInVideoOverlay::OnEvent(const Core::EventArgs*) {
    Core::ScopedLock guard(&elementLock_);
    // An event that was waiting for the lock while StopInput ran finds active_ false and is
    // dropped. A failed update leaves hasPicture_ as it was, so an earlier picture goes on being
    // shown.
    if (active_ && UpdatePicture()) hasPicture_ = true;
    return 0;
}

bool CameraInVideoOverlay::UpdatePicture() {
    bool uploaded = false;
    // The camera writes no surface while the picture is read.
    if (IDirect3DSurface9* front = camera_->AcquireFrontFrame()) {
        D3DLOCKED_RECT locked{};
        const int32_t width = camera_->GetWidth(), height = camera_->GetHeight();
        if (width > 0 && height > 0 && SUCCEEDED(front->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            // The pitch goes along because a locked row may be longer than its pixels.
            UploadImage(locked.pBits, uint32_t(width), uint32_t(height), uint32_t(locked.Pitch));
            front->UnlockRect();
            uploaded = true;
        }
    }
    camera_->ReleaseOldestFrame();
    // The placement is worked out only after an upload; an empty box makes the whole update fail.
    return uploaded && UpdatePlacement();
}

bool CameraInVideoOverlay::UpdatePlacement() {
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    // The registry's percentage may be anything.
    const float opacity = settings ? std::clamp(settings->GetCameraOpacity(), 0, 100) / 100.0f : 1.0f;
    ReadCameraChromaKey();
    Core::RegionRect rect;
    // An output height of 720 gives the scale 720 / 1080.0, about 0.67. A height of zero falls
    // through to the desktop's box.
    if (settings && settings->IsRegionCaptureMode() && regionOutputHeight_ > 0) {
        // The encoded picture is the region's: no smallest scale there.
        rect = camera_->ComputeOverlayRect(regionOutputWidth_, regionOutputHeight_, regionOutputHeight_ / 1080.0);
    } else {
        rect =
            camera_->ComputeOverlayRect(desktop_.width, desktop_.height, ScaleFactor(desktop_.width, desktop_.height));
    }
    // An empty box returns before SetPlacement, so the former placement stays in force.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    SetPlacement(rect.right - rect.left, rect.bottom - rect.top, rect.left, rect.top, opacity);
    return true;
}

MediaResultCode CameraInVideoOverlay::SubmitInput(const nqs::NQSDataPtr& item) {
    Core::ScopedLock guard(&elementLock_);
    // An item of another type gives null here; the camera is then hidden, but the item still goes
    // on to the base element.
    auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    // Read for each frame, because the box refers to the encoded picture in region mode and to the
    // desktop otherwise.
    absolutePlacement_ = settings && settings->IsRegionCaptureMode();
    // A camera shown on screen is drawn on the desktop frame before the
    // capture already.
    SetHidden(!surface || !hasPicture_ || !surface->GetFlags().cameraActive || surface->GetFlags().cameraOnScreen ||
              surface->GetPrivacy());
    return AlphaBlendElementNV12::SubmitInput(item);
}

MediaResultCode CameraInVideoOverlay::StopInput(int32_t slot) {
    Core::ScopedLock guard(&elementLock_);
    active_ = false;
    hasPicture_ = false;
    Unsubscribe();
    return AlphaBlendElementNV12::StopInput(slot);
}

} // namespace Pipelines
