#pragma once
// Base of every event subscriber. Subscriptions keep only a weak reference to
// the client's liveness token, so a client destroyed while still subscribed
// is skipped at dispatch instead of being called.
#include <cstdint>
#include <memory>

namespace Core {

struct EventArgs {
    uint32_t id;
    uintptr_t wParam;
    intptr_t lParam;
};

class EventManagerClient {
public:
    EventManagerClient() : token_(std::make_shared<int>(0)) {}
    EventManagerClient(const EventManagerClient&) = delete;
    EventManagerClient& operator=(const EventManagerClient&) = delete;

    virtual int32_t OnEvent(const EventArgs* args) = 0;

    std::weak_ptr<int> LivenessToken() const { return token_; }

protected:
    ~EventManagerClient() = default;

private:
    std::shared_ptr<int> token_;
};

} // namespace Core
