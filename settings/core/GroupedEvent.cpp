#include "GroupedEvent.h"

#include <windows.h>

#include "ComponentId.h"
#include "EventManager.h"
#include "RecursiveLock.h"

namespace Core {

GroupedEvent::GroupedEvent(EventManager* manager, uint32_t sourceEventId, uint32_t groupedEventId, int32_t delayMs,
                           bool repeating)
    : manager_(manager), sourceEventId_(sourceEventId), groupedEventId_(groupedEventId), delayMs_(delayMs),
      repeating_(repeating) {}

void GroupedEvent::Start() { manager_->RegisterForEvent(eventmanager_component, sourceEventId_, this); }

void GroupedEvent::Stop() {
    ScopedLock guard(manager_->Lock());
    manager_->UnregisterForEvent(eventmanager_component, sourceEventId_, this);
    DisarmTimer();
}

void GroupedEvent::ArmTimer(uint32_t periodMs) {
    int id = 0;
    if (manager_->CreateTimerEvent(periodMs, &id) != 0) return;
    pendingTimerId_ = static_cast<uint32_t>(id);
    manager_->RegisterForEvent(eventmanager_component, pendingTimerId_, this);
}

void GroupedEvent::DisarmTimer() {
    if (pendingTimerId_ == 0) return;
    // Unsubscribed first: the manager refuses to kill a timer that has clients.
    manager_->UnregisterForEvent(eventmanager_component, pendingTimerId_, this);
    manager_->KillTimerEvent(static_cast<int>(pendingTimerId_));
    pendingTimerId_ = 0;
}

int GroupedEvent::OnEvent(const EventArgs* args) {
    ScopedLock guard(manager_->Lock());
    const uint64_t delay = static_cast<uint64_t>(static_cast<int64_t>(delayMs_));
    if (args->eventId == sourceEventId_) {
        lastSourceTime_ = GetTickCount64();
        if (pendingTimerId_ != 0) return 0;
        posted_ = false;
        ArmTimer(static_cast<uint32_t>(delayMs_));
        return 0;
    }
    if (pendingTimerId_ == 0 || args->eventId != pendingTimerId_) return 0;
    const uint64_t elapsed = GetTickCount64() - lastSourceTime_;
    if (!repeating_) {
        DisarmTimer();
        if (elapsed >= delay)
            manager_->PostEvent(groupedEventId_, 0, 0);
        else
            ArmTimer(static_cast<uint32_t>(delay - elapsed));
        return 0;
    }
    if (elapsed > delay && posted_) {
        DisarmTimer();
        return 0;
    }
    manager_->PostEvent(groupedEventId_, 0, 0);
    posted_ = true;
    return 0;
}

} // namespace Core
