#pragma once
// The application's one source of facts about the machine: the maker's GPUs
// and their adapter indices, switchable and multi-GPU arrangements, the
// connected displays with their EDID, the system and driver-package
// versions, and the last game record the recording host sent. Each fact is
// asked of the display library once; the GPU and display tables are rebuilt
// by their next reader after a hardware or display change, which is
// announced once per clean-to-dirty change (QK_EVENT_GPUS_DIRTY,
// QK_EVENT_DISPLAYS_DIRTY).
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "DisplayInfo.h"
#include "EventManagerClient.h"
#include "GPUInfo.h"
#include "GameInfo.h"
#include "IRuntimeLifecycleParticipant.h"
#include "Prismelo.h"
#include "RecursiveLock.h"

namespace Core {

class SystemServices final : public Foundations::IRuntimeLifecycleParticipant, public EventManagerClient {
public:
    SystemServices();
    ~SystemServices();

    int Initialize() override;
    bool Preload() override;
    void Unload() override {}
    void Destroy() override;
    void NotifyUIChange(int, int, int, int) override {}
    void Pause() override;
    void Unpause() override;
    int GetId() override;
    void QueryRestoreToFactory(int* flags, int* asyncId) override;
    void RestoreToFactory() override {}
    int OnEvent(const EventArgs* args) override;

    // 4 Windows 10 or later, 3 Windows 8.1, 2 Windows 8, 1 Windows 7 SP1, 0 other.
    int32_t GetOSType();
    bool Is64bitOS();
    bool IsDetachableGraphics();
    // 201600, 201720, 201750, 201830, 201850, or -1 when unknown.
    int32_t GetOmnipakVersion();
    int32_t GetJXType();
    GPUInfo GetJXHighPerfGPU();
    GPUInfo GetJXPowerSavingGPU();
    bool IsHybridAI();
    bool GetMGPUYKDCapable();
    int32_t GetMGPUYKDCapableBDF();
    bool GetMGPUYKDEnable();
    std::vector<GPUInfo> GetGPUs();
    GPUInfo GetGPU(int bdf);
    std::vector<int32_t> GetGPUsBDFs();
    std::vector<int32_t> GetRarURIsBDFs();
    std::vector<int32_t> GetPresentGPUsBDFs();
    std::vector<int32_t> GetPresentRarURIsBDFs();
    int32_t GetNumOfPresentGPUs();
    int32_t GetGPUAdapterIndex(int bdf);
    int32_t GetBDFFromAdapterIndex(int adapterIndex);
    bool IsGPUHeadless(int bdf);
    bool IsGPUPrimary(int bdf);
    bool IsGPUMaster(int bdf);
    bool IsGPUMaster(const GPUInfo& gpu);
    bool IsDGPU(const GPUInfo& gpu);
    bool IsPowerSavingGPU(const GPUInfo& gpu);
    QString GetGPUTypeDescription(int bdf);
    std::vector<DisplayInfo> GetAllDisplays();
    std::vector<DisplayInfo> GetAllQvxDisplays();
    std::vector<DisplayInfo> GetGPUDisplays(int bdf);
    DisplayInfo GetDisplay(const DisplayIdentifier& displayId);
    bool IsInContentUISupported();
    bool IsDvrPossibleOnThisHardware();
    // 1 while the adaptive sleep service runs or is starting, else 0; asked
    // at every call, since the service comes and goes on its own.
    int32_t GetVL7ServiceStatus();
    GameInfo GetGameInfo();
    // Asks the LED cube for a clip 0-8: command 0 plays it (value: the mode
    // byte), 1 removes it, 2 sends the status command; only to a connected
    // cube that holds the clip. Works while paused.
    void SendLedCubeCommand(int clip, int command, int value);
    // The cube link, for tests.
    Utilities::Prismelo& LedCube() { return ledCube_; }

    // EDID bytes of one display into buffer (at most size bytes); the count
    // gathered, or -1 when the first block could not be read.
    static int ReadEdid(int adapterIndex, int logicalDisplayIndex, unsigned char* buffer, int size);

private:
    void EnsureGPUCache();
    void EnsureDisplayCache();
    void EnsureSwitchableGraphicsInfo();
    void EnsureMGPUYKDInfo();
    void EnsureOmnipakCache();
    void ClearGPUCache();
    void ClearDisplayCache();
    void MarkGPUsDirty();
    void MarkDisplaysDirty();
    void RefreshMultiGpuState(GPUInfo& gpu);
    bool IsPowerSavingSubstitute(const GPUInfo& gpu);
    void RestoreOlmDefaults(int adapterIndex);
    void RecieveGameInfo(const EventArgs* args);
    void DetectLedCube();
    void Subscribe(uint32_t eventId);
    void Unsubscribe(uint32_t eventId);
    // Logs the paused refusal of a getter; true while paused.
    bool RefusedWhilePaused(const wchar_t* getter);
    std::vector<int32_t> BDFsWhere(bool (SystemServices::*keep)(const GPUInfo&));
    bool IsOurs(const GPUInfo& gpu);
    bool IsPresent(const GPUInfo& gpu) { return gpu.present == 1; }
    bool IsOursAndPresent(const GPUInfo& gpu) { return IsOurs(gpu) && IsPresent(gpu); }

    RecursiveLock lock_;
    Utilities::Prismelo ledCube_;
    // A device came or went: the next cube request looks for the cube again.
    bool ledCubeRecheck_ = false;
    bool paused_ = false;
    bool subscribedPause_ = false;
    bool subscribedDeviceChanges_ = false;
    bool subscribedHotplug_ = false;
    int32_t osType_ = 0;
    bool osTypeUnread_ = true;
    bool is64Bit_ = false;
    bool is64BitUnread_ = true;
    bool detachable_ = false;
    bool detachableUnread_ = true;
    std::unordered_map<int32_t, GPUInfo> gpus_;
    // Table order: the order the adapter list gave the GPUs.
    std::vector<int32_t> gpuOrder_;
    bool gpusDirty_ = true;
    bool rebuildingGpus_ = false;
    int32_t jxType_ = 0;
    bool jxUnread_ = true;
    int32_t powerSavingBdf_ = 0;
    int32_t highPerfBdf_ = 0;
    std::vector<std::pair<int32_t, DisplayInfo>> displays_;
    bool displaysDirty_ = true;
    int32_t omnipakVersion_ = -1;
    bool omnipakUnread_ = true;
    bool ykdCapable_ = false;
    bool ykdUnread_ = true;
    bool ykdEnabled_ = false;
    int32_t ykdCapableBdf_ = -1;
    bool hybrid_ = false;
    bool hybridUnread_ = true;
    bool inContentUi_ = false;
    bool inContentUiUnread_ = true;
    GameInfo gameInfo_;
};

} // namespace Core
