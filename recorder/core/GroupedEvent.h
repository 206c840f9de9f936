#pragma once
// Folds a burst of one notice (display changes, audio device changes) into a
// single grouped event, posted once the notice has been quiet for a while.
#include <cstdint>

#include "core/EventManagerClient.h"

namespace Core {

class GroupedEvent final : public EventManagerClient {
public:
    GroupedEvent(uint32_t sourceId, uint32_t groupedId, uint32_t quietMs);
    ~GroupedEvent() = default;

    int32_t OnEvent(const EventArgs* args) override;
    // Ends the grouping: no longer subscribed to the source, no pending timer.
    void Stop();

private:
    void ArmTimer(uint32_t delayMs);

    uint32_t sourceId_;
    uint32_t groupedId_;
    uint32_t quietMs_;
    uint32_t timerId_ = 0;
    uint64_t lastSourceTime_ = 0;
};

} // namespace Core
