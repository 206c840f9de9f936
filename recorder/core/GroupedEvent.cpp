#include "core/GroupedEvent.h"

#include <windows.h>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/RecorderComponentId.h"

namespace Core {

GroupedEvent::GroupedEvent(uint32_t sourceId, uint32_t groupedId, uint32_t quietMs)
    : sourceId_(sourceId), groupedId_(groupedId), quietMs_(quietMs) {}

void GroupedEvent::ArmTimer(uint32_t delayMs) {
    EventManager* events = ServiceLocator::GetEventManager();
    uint32_t id = 0;
    // Without a timer (no window yet, pool exhausted) the next source event
    // tries again.
    if (events->CreateTimerEvent(delayMs, &id) != 0) return;
    timerId_ = id;
    events->RegisterForEvent(kEventManagerComponent, id, this);
}

int32_t GroupedEvent::OnEvent(const EventArgs* args) {
    EventManager* events = ServiceLocator::GetEventManager();
    uint64_t now = GetTickCount64();
    if (args->id == sourceId_) {
        lastSourceTime_ = now;
        if (timerId_ == 0) ArmTimer(quietMs_);
    } else if (timerId_ != 0 && args->id == timerId_) {
        events->UnregisterForEvent(kEventManagerComponent, timerId_, this);
        events->KillTimerEvent(timerId_);
        timerId_ = 0;
        if (now - lastSourceTime_ >= quietMs_) {
            PostMessageW(events->GetWindowHandle(), groupedId_, 0, 0);
        } else {
            ArmTimer(static_cast<uint32_t>(lastSourceTime_ + quietMs_ - now));
        }
    }
    return 0;
}

void GroupedEvent::Stop() {
    EventManager* events = ServiceLocator::GetEventManager();
    events->UnregisterForEvent(kEventManagerComponent, sourceId_, this);
    if (timerId_ != 0) {
        events->UnregisterForEvent(kEventManagerComponent, timerId_, this);
        events->KillTimerEvent(timerId_);
        timerId_ = 0;
    }
}

} // namespace Core
