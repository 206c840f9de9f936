#include "overlays/PerfMonUiOverlay.h"

#include "capture/KZRDSurface.h"
#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "overlays/EventWindowPost.h"
#include "overlays/InGameUiOverlay.h"
#include "overlays/PerfMonUiPicture.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;
constexpr int kDvrManagerComponent = 6;

const uint32_t kEvents[] = {Core::DVR_EVENT_VY_PERF_UI_CHANGED, Core::DVR_EVENT_VY_UI_SIZE_POSITION_CHANGE,
                            Core::DVR_CMD_RELAUNCH_VY_PERF_UI, Core::DVR_CONFIGCHANGED};

} // namespace

PerfMonUiOverlay::PerfMonUiOverlay() {
    // The settings application's pixels are red, green, blue, alpha.
    swapRedBlue_ = true;
}

PerfMonUiOverlay::~PerfMonUiOverlay() {
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    if (pipTimerId_ && events) {
        events->UnregisterForEvent(kDvrManagerComponent, pipTimerId_, this);
        events->KillTimerEvent(pipTimerId_);
    }
    if (subscribed_ && events)
        for (uint32_t id : kEvents) events->UnregisterForEvent(kPipelineComponent, id, this);
    pictures_.Stop();
}

void PerfMonUiOverlay::StartThread() {
    if (pictures_.Started()) return;
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager()) {
        for (uint32_t id : kEvents) events->RegisterForEvent(kPipelineComponent, id, this);
        subscribed_ = true;
    }
    pictures_.Start([this] { TakePicture(); }, "PerfMonUiOverlay");
}

void PerfMonUiOverlay::Configure(const OverlayParameters& parameters, std::shared_ptr<InGameUiOverlay> neighbour,
                                 bool inVideo) {
    Core::ScopedLock guard(&elementLock_);
    blurEnabled_ = true;
    displayName_ = parameters.desktop.name;
    if (Core::IsPipSupported(displayName_)) {
        Core::Logger::LogDebug(kPipelineComponent, "***************KZRD Monitor PIP can be used or not ");
        Core::ServiceLocator::GetSystemServices()->SetDisplayPipState(displayName_, 0);
        Core::EventManager* events = Core::ServiceLocator::GetEventManager();
        if (!pipTimerId_ && events && events->CreateTimerEvent(kPipProbeMs, &pipTimerId_) == 0 && pipTimerId_)
            events->RegisterForEvent(kDvrManagerComponent, pipTimerId_, this);
    }
    inVideo_ = inVideo;
    neighbour_ = std::move(neighbour);
    Init(parameters, inVideo ? kRecordedStage : kScreenOnlyStage);
}

int32_t PerfMonUiOverlay::OnEvent(const Core::EventArgs* args) {
    if (!args) return 0;
    if (args->id == Core::DVR_CONFIGCHANGED || args->id == Core::DVR_EVENT_VY_PERF_UI_CHANGED) {
        if (showing_) pictures_.Wake();
    } else if (args->id == Core::DVR_EVENT_VY_UI_SIZE_POSITION_CHANGE) {
        pictures_.Wake();
    } else if (pipTimerId_ && args->id == pipTimerId_ && showing_) {
        ProbePip();
    }
    return 0;
}

void PerfMonUiOverlay::ProbePip() {
    Core::SystemServices* system = Core::ServiceLocator::GetSystemServices();
    std::u16string name;
    {
        Core::ScopedLock guard(&elementLock_);
        name = displayName_;
    }
    if (!system->IsPipSupportedOnDisplay(name, true)) return;
    Core::Logger::LogDebug(kPipelineComponent, "***********PIP Can be used");
    PostToEventWindow(Core::DVR_CMD_RELAUNCH_VY_PERF_UI, 0, 0);
    system->SetDisplayPipState(name, 0);
}

void PerfMonUiOverlay::TakePicture() {
    int32_t desktopWidth = 0, desktopHeight = 0;
    PerfMonUiNeighbour neighbour;
    {
        Core::ScopedLock guard(&elementLock_);
        desktopWidth = desktop_.width;
        desktopHeight = desktop_.height;
        neighbour = NeighbourOf(neighbour_.get());
    }
    ShowPerfMonUiPicture(this, desktopWidth, desktopHeight, neighbour, &placementLock_, &placement_);
}

MediaResultCode PerfMonUiOverlay::SubmitInput(const nqs::NQSDataPtr& item) {
    Core::ScopedLock guard(&elementLock_);
    auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
    const bool visible =
        surface && (inVideo_ ? surface->GetFlags().perfUiRecorded : surface->GetFlags().perfUiNotRecorded);
    SetHidden(!visible);
    showing_ = visible;
    return AlphaBlendElement::SubmitInput(item);
}

MediaResultCode PerfMonUiOverlay::StopInput(int32_t slot) {
    Core::ScopedLock guard(&elementLock_);
    {
        std::lock_guard<std::mutex> lock(placementLock_);
        placement_ = PerfMonUiPlacement{};
    }
    return AlphaBlendElement::StopInput(slot);
}

} // namespace Pipelines
