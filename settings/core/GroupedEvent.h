#pragma once
// Folds a burst of one source event into one grouped event: the grouper
// subscribes to the source, waits until the source has been quiet for the
// delay and then posts the grouped event to the event window. In repeating
// mode it posts once per delay while the burst goes on and once after it.
#include <cstdint>

#include "EventManagerClient.h"

namespace Core {

class EventManager;

class GroupedEvent final : public EventManagerClient {
public:
    GroupedEvent(EventManager* manager, uint32_t sourceEventId, uint32_t groupedEventId, int32_t delayMs,
                 bool repeating);
    ~GroupedEvent() = default;
    GroupedEvent(const GroupedEvent&) = delete;
    GroupedEvent& operator=(const GroupedEvent&) = delete;

    void Start();
    // A burst still open posts nothing.
    void Stop();
    int OnEvent(const EventArgs* args) override;

private:
    void ArmTimer(uint32_t periodMs);
    void DisarmTimer();

    EventManager* manager_;
    uint32_t sourceEventId_;
    uint32_t groupedEventId_;
    int32_t delayMs_;
    uint32_t pendingTimerId_ = 0;
    uint64_t lastSourceTime_ = 0;
    bool repeating_;
    bool posted_ = false;
};

} // namespace Core
