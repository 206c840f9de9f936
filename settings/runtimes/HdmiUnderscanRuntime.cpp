#include "HdmiUnderscanRuntime.h"

#include "ComponentId.h"
#include "EventIds.h"
#include "EventManager.h"
#include "Logger.h"
#include "ServiceLocator.h"

namespace Runtime {

namespace {

constexpr int kComponent = Core::hdmi_underscan_runtime_component;

} // namespace

HdmiUnderscanRuntime::HdmiUnderscanRuntime() { lock_.Initialize(); }

HdmiUnderscanRuntime::~HdmiUnderscanRuntime() { lock_.Close(); }

void HdmiUnderscanRuntime::Unload() { Core::Logger::LogDebug(kComponent, L"Unload"); }

void HdmiUnderscanRuntime::Destroy() {
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
        events->UnregisterForEvent(kComponent, Core::QK_EVENT_GPUS_DIRTY, this);
}

void HdmiUnderscanRuntime::Pause() { Core::Logger::LogDebug(kComponent, L"Pause"); }

void HdmiUnderscanRuntime::Unpause() { Core::Logger::LogDebug(kComponent, L"Unpause"); }

int HdmiUnderscanRuntime::GetId() { return kComponent; }

void HdmiUnderscanRuntime::QueryRestoreToFactory(int* flags, int* asyncId) {
    if (flags) *flags = 0;
    if (asyncId) *asyncId = 0;
}

int HdmiUnderscanRuntime::OnEvent(const EventArgs* args) {
    if (args && args->eventId == Core::QK_EVENT_GPUS_DIRTY) {
        Core::ScopedLock guard(&lock_);
        gpusChanged_ = true;
    }
    return 0;
}

bool HdmiUnderscanRuntime::GpusChanged() {
    Core::ScopedLock guard(&lock_);
    return gpusChanged_;
}

} // namespace Runtime
