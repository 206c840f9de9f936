#pragma once
// A runtime as the lifecycle manager drives it. Operations run on the main
// thread, never concurrently; the lifecycle never deletes a participant.

namespace Foundations {

class IRuntimeLifecycleParticipant {
public:
    // 0: ready; anything else: not supported or failed.
    virtual int Initialize() = 0;
    virtual bool Preload() = 0;
    virtual void Unload() = 0;
    virtual void Destroy() = 0;
    virtual void NotifyUIChange(int hiddenShellId, int hiddenApplicationId, int shownShellId,
                                int shownApplicationId) = 0;
    virtual void Pause() = 0;
    virtual void Unpause() = 0;
    virtual int GetId() = 0;
    // Flags: 1 restores, 2 only after the UI thread stopped, 4 completes later
    // (event 0x809F with the asynchronous id), 8 needs a machine restart.
    virtual void QueryRestoreToFactory(int* flags, int* asyncId) = 0;
    virtual void RestoreToFactory() = 0;

protected:
    ~IRuntimeLifecycleParticipant() = default;
};

} // namespace Foundations
