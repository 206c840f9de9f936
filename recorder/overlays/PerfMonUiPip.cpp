/*
 * Presents the panel's pictures on the display's own plane. An event wakes the picture thread,
 * which takes the slot's picture, recomputes the placement and, while the panel is shown and the
 * display is not marked unable, hands the pixels to the device. Show, Hide and the presenting step
 * share one lock, so the device is not torn down in the middle of a present.
 */
#include "overlays/PerfMonUiPip.h"

#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "devices/DeviceDX11Ext.h"
#include "overlays/EventWindowPost.h"
#include "overlays/InGameUiOverlay.h"
#include "overlays/PerfMonUiPicture.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;

} // namespace

PerfMonUiPip::PerfMonUiPip() : device_(std::make_unique<DeviceDX11Ext>()) {}

// The order matters: first no more events arrive, then the thread ends, and the device goes last
// because the thread's step presents through it.
PerfMonUiPip::~PerfMonUiPip() {
    if (subscribed_)
        if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
            events->UnregisterForEvent(kPipelineComponent, Core::DVR_EVENT_VY_PERF_UI_CHANGED, this);
    pictures_.Stop();
    device_->Uninit();
}

void PerfMonUiPip::StartThread() {
    if (pictures_.Started()) return;
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager()) {
        events->RegisterForEvent(kPipelineComponent, Core::DVR_EVENT_VY_PERF_UI_CHANGED, this);
        subscribed_ = true;
    }
    pictures_.Start([this] { TakePicture(); }, "PerfMonUiPip");
}

void PerfMonUiPip::Show(const std::u16string& displayName, int32_t desktopWidth, int32_t desktopHeight) {
    std::lock_guard<std::mutex> guard(lock_);
    desktopWidth_ = desktopWidth;
    desktopHeight_ = desktopHeight;
    displayName_ = displayName;
    device_->Init(displayName);
    shown_ = true;
}

void PerfMonUiPip::Hide() {
    std::lock_guard<std::mutex> guard(lock_);
    shown_ = false;
    // A present in progress ends before the plane goes.
    device_->SyncPipLock();
    device_->Uninit();
}

// Takes effect with the next picture, as the placement is recomputed only in TakePicture.
void PerfMonUiPip::SetNeighbour(std::shared_ptr<InGameUiOverlay> neighbour) {
    std::lock_guard<std::mutex> guard(lock_);
    neighbour_ = std::move(neighbour);
}

// Returns a copy made under the lock, so position and size belong to the same picture.
PerfMonUiPlacement PerfMonUiPip::GetPlacement() {
    std::lock_guard<std::mutex> guard(lock_);
    return placement_;
}

int32_t PerfMonUiPip::OnEvent(const Core::EventArgs* args) {
    if (args && args->id == Core::DVR_EVENT_VY_PERF_UI_CHANGED) pictures_.Wake();
    return 0;
}

void PerfMonUiPip::TakePicture() {
    SharedSlotPicture picture;
    if (!TakePerfMonUiPicture(&picture)) return;
    const Core::SharedSlotHeader& header = picture.header;
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    Core::SystemServices* system = Core::ServiceLocator::GetSystemServices();
    std::lock_guard<std::mutex> guard(lock_);
    const PerfMonUiNeighbour neighbour = NeighbourOf(neighbour_.get());
    // Recomputed even while the panel is not shown, so GetPlacement follows the latest picture.
    placement_ = PlacePerfMonUi(placement_, header, desktopWidth_, desktopHeight_,
                                settings->GetPerformanceMonitorWindowPosition(), neighbour);
    if (!shown_ || system->GetDisplayPipState(displayName_) != 0) return;
    // The setting counts to 255 and the device takes a fraction: 51 becomes 0.2.
    const float opacity = float(settings->GetPerformanceMonitorOpacity()) / 255.0f;
    const bool failed = device_->RenderPipShow(picture.pixels, placement_.x, placement_.y, header.width, header.height,
                                               header.pitch, opacity) != 0;
    // Marking the display makes later pictures stop at the state check above, so one failure posts
    // one relaunch while the mark stands. With the strict setting on, nothing is marked and the
    // next picture tries the plane again.
    if (failed && !settings->GetDvrPipSupportDisabledStrict()) {
        system->SetDisplayPipState(displayName_, 1);
        PostToEventWindow(Core::DVR_CMD_RELAUNCH_VY_PERF_UI, 0, 0);
    }
}

} // namespace Pipelines
