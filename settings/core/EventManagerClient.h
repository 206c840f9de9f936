#pragma once
// What a subscriber of the event manager receives, and the base of every
// subscriber. The liveness token lets the manager skip a client that was
// destroyed without unsubscribing.
#include <cstdint>
#include <memory>

struct EventArgs {
    uint32_t eventId;
    uint64_t wParam;
    int64_t lParam;
};

namespace Core {

class EventManagerClient {
public:
    EventManagerClient() : liveness_(std::make_shared<int>(0)) {}
    virtual int OnEvent(const EventArgs* args) = 0;

    std::weak_ptr<int> LivenessToken() const { return liveness_; }

protected:
    // Not virtual: subscribers are deleted through their own type.
    ~EventManagerClient() = default;

private:
    std::shared_ptr<int> liveness_;
};

} // namespace Core
