#pragma once
// The HDMI underscan runtime: it holds the feature's place among the
// runtimes and answers every lifecycle call, reading and setting nothing.
// A GPU change that reaches it is only noted.
#include "EventManagerClient.h"
#include "IRuntimeLifecycleParticipant.h"
#include "RecursiveLock.h"

namespace Runtime {

class HdmiUnderscanRuntime final : public Foundations::IRuntimeLifecycleParticipant, public Core::EventManagerClient {
public:
    HdmiUnderscanRuntime();
    ~HdmiUnderscanRuntime();

    int Initialize() override { return 0; }
    bool Preload() override { return true; }
    void Unload() override;
    void Destroy() override;
    void NotifyUIChange(int, int, int, int) override {}
    void Pause() override;
    void Unpause() override;
    int GetId() override;
    void QueryRestoreToFactory(int* flags, int* asyncId) override;
    void RestoreToFactory() override {}
    int OnEvent(const EventArgs* args) override;

    bool GpusChanged();

private:
    Core::RecursiveLock lock_;
    bool gpusChanged_ = false;
};

} // namespace Runtime
