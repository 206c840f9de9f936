#include "overlays/PerfMonUiInVideoOverlay.h"

#include "capture/KZRDSurface.h"
#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "overlays/PerfMonUiPip.h"
#include "overlays/PerfMonUiPicture.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;

} // namespace

PerfMonUiInVideoOverlay::PerfMonUiInVideoOverlay() {
    // The settings application's pixels are red, green, blue, alpha.
    swapRedBlue_ = true;
}

PerfMonUiInVideoOverlay::~PerfMonUiInVideoOverlay() {
    if (subscribed_)
        if (Core::EventManager* events = Core::ServiceLocator::GetEventManager()) {
            events->UnregisterForEvent(kPipelineComponent, Core::DVR_EVENT_VY_PERF_UI_CHANGED, this);
            events->UnregisterForEvent(kPipelineComponent, Core::DVR_CONFIGCHANGED, this);
        }
    pictures_.Stop();
}

void PerfMonUiInVideoOverlay::Configure(const OverlayParameters& parameters, std::shared_ptr<PerfMonUiPip> neighbour) {
    {
        Core::ScopedLock guard(&elementLock_);
        neighbour_ = std::move(neighbour);
        AlphaBlendElementNV12::Configure(parameters);
    }
    if (pictures_.Started()) return;
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager()) {
        events->RegisterForEvent(kPipelineComponent, Core::DVR_EVENT_VY_PERF_UI_CHANGED, this);
        events->RegisterForEvent(kPipelineComponent, Core::DVR_CONFIGCHANGED, this);
        subscribed_ = true;
    }
    pictures_.Start([this] { TakePicture(); }, "PerfMonUiInVideoOverlay");
}

int32_t PerfMonUiInVideoOverlay::OnEvent(const Core::EventArgs* args) {
    if (args && (args->id == Core::DVR_CONFIGCHANGED || args->id == Core::DVR_EVENT_VY_PERF_UI_CHANGED) && showing_)
        pictures_.Wake();
    return 0;
}

void PerfMonUiInVideoOverlay::TakePicture() {
    int32_t desktopWidth = 0, desktopHeight = 0;
    PerfMonUiNeighbour neighbour;
    {
        Core::ScopedLock guard(&elementLock_);
        desktopWidth = desktop_.width;
        desktopHeight = desktop_.height;
        if (neighbour_) {
            neighbour.present = true;
            neighbour.shown = neighbour_->IsShown();
            neighbour.x = neighbour_->GetPlacement().x;
        }
    }
    ShowPerfMonUiPicture(this, desktopWidth, desktopHeight, neighbour, &placementLock_, &placement_);
}

MediaResultCode PerfMonUiInVideoOverlay::SubmitInput(const nqs::NQSDataPtr& item) {
    Core::ScopedLock guard(&elementLock_);
    auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
    const bool visible = surface && surface->GetFlags().perfUiOnPip && surface->GetFlags().recordPerfUi;
    SetHidden(!visible);
    showing_ = visible;
    return AlphaBlendElementNV12::SubmitInput(item);
}

} // namespace Pipelines
