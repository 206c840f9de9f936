#pragma once
// A runtime whose feature is not built into this application yet: it takes
// its place in the lifecycle under its id and reports itself unsupported, so
// it is never preloaded and the pages that need it are not offered.
#include <string>

#include "EventManagerClient.h"
#include "IRuntimeLifecycleParticipant.h"

namespace Core {

class StandInRuntime : public Foundations::IRuntimeLifecycleParticipant, public EventManagerClient {
public:
    StandInRuntime(int componentId, const wchar_t* feature);
    ~StandInRuntime();

    int Initialize() override;
    bool Preload() override;
    void Unload() override {}
    void Destroy() override {}
    void NotifyUIChange(int, int, int, int) override {}
    void Pause() override { paused_ = true; }
    void Unpause() override { paused_ = false; }
    int GetId() override { return componentId_; }
    void QueryRestoreToFactory(int* flags, int* asyncId) override;
    void RestoreToFactory() override {}
    int OnEvent(const EventArgs*) override { return 0; }

    bool IsPaused() const { return paused_; }

private:
    int componentId_;
    std::wstring feature_;
    bool paused_ = false;
};

} // namespace Core
