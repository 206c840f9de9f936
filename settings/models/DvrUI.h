#pragma once
// The recording feature's page: the recording tile of the launcher and the
// in-game popup's recording page. It owns the page models, keeps them in
// step with the recorder key and the host's messages, switches recording on
// and off, and stores every change a page sends.
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "DvrEncoderLimits.h"
#include "DvrModel.h"
#include "DvrQuietPeriod.h"
#include "DvrPageServices.h"
#include "EventManagerClient.h"
#include "IApplication.h"
#include "IDvrUI.h"
#include "IUIApplicationLifecycleParticipant.h"
#include "RecursiveLock.h"

class QQmlContext;

namespace Core {
class EventManager;
class GroupedEvent;
} // namespace Core
namespace Runtime {
class DvrRuntime;
}
namespace UI_Common {
class UIThreadHelper;
}
namespace UI_Social {
class SocialModel;
}

namespace UI_Dvr {

class DvrCaptureDevices;
class DvrRegionCaptureModel;
class RegionWindowList;
class DvrSettingsPopulation;
class DvrSettingsWriters;

// What the page works with; the composition fills it.
struct DvrUIParts {
    Runtime::DvrRuntime* runtime = nullptr;
    Core::EventManager* events = nullptr;
    DvrPageServices services;
    DvrModelFacts modelFacts;
    std::function<bool()> inContentUISupported;
    std::function<QString()> applicationDir;
    std::function<bool(int component)> componentAvailable;
    std::function<uint64_t()> physicalMemory;
    std::function<int()> jxType;
    // The host's shared block, held from the first context on.
    std::function<std::shared_ptr<void>()> mapFrameBuffer;
    // Opens a folder for the user.
    std::function<bool(const QString& folder)> openFolder;
    std::function<QString()> desktopFolder;
    // The Media Foundation libraries' names; tests point them elsewhere.
    const char16_t* mediaFoundationPlatform = u"mfplat.dll";
    const char16_t* mediaFoundation = u"mf.dll";
    // Stores the window region capture records; the recorder key's
    // `RegionCaptureHandle` when left empty.
    std::function<bool(int handle)> storeRegionHandle;
};

class DvrUI final : public Foundations::IUIApplicationLifecycleParticipant,
                    public Foundations::IApplication,
                    public IDvrUI,
                    public Core::EventManagerClient {
public:
    explicit DvrUI(DvrUIParts parts);
    ~DvrUI();
    DvrUI(const DvrUI&) = delete;
    DvrUI& operator=(const DvrUI&) = delete;

    // Lifecycle.
    void RegisterQmlTypes() override;
    void UnregisterEvents() override;
    void RegisterEvents() override;
    void GetPrerequisiteRuntimes(std::vector<int>* runtimeIds) override;
    int ConnectModel(QQmlContext* context, int shellId) override;
    void OnShow(int shellId) override;
    void OnHide(int shellId) override;
    QString GetQmlUrl(int shellId) override;
    Foundations::IApplication* GetApplication() override { return this; }
    int GetApplicationId() override;
    void GetShellIds(std::vector<int>* shellIds) override;
    void UnloadModels(int shellId) override;

    // The launcher's tile.
    bool IsAvailable(int shellId) override;
    bool IsSupported() override;
    QString GetIconUrl() override;
    QString GetTitle() override;
    QString GetTitleShort() override;
    QString GetTitlePopup() override;
    QString GetTileColor() override;
    QString GetDescription() override;

    // What the page model asks.
    bool DvrEnabledChanged(bool enable) override;
    void DvrGlobalSettingChanged(GlobalSettingID id, int value, const QString& text) override;
    void DvrRecordingSettingChanged(RecordingSettingID id, int index, int value, const QString& text) override;
    void DvrStreamingSettingChanged(StreamingSettingID id, int index, int value, const QString& text) override;
    void DvrHotkeySettingChanged(int hotkeyId, int key, int modifiers, int nativeScanCode, const QString& text,
                                 int mouseButton) override;
    void OpenOutputFolder() override;
    void DeleteUserRegkeys(int page) override;
    void LaunchDvrInstaller() override;
    void ConnectStreaming(StreamingSettingID id) override;
    void FacebookPrivacy() override;
    void DvrCommand(const QString& word) override;
    void DisconnectStreaming(StreamingSettingID id) override;

    // Events, on the UI thread through the page's relay.
    int OnEvent(const EventArgs* args) override;

    // Reloads the models while the page is dirty; `keepDeviceLists` leaves
    // the camera and microphone lists as they are.
    void Refresh(bool keepDeviceLists);
    bool GetRegDvrEnabled();
    void PopulateCaptureDevices();

    DvrModel* Model() const { return model_; }
    DvrRegionCaptureModel* RegionCaptureModel() const { return regionCaptureModel_; }
    bool IsDirty() const { return dirty_; }

private:
    void UpdateSupportState();
    void RegisterDvrEvents();
    void UnregisterDvrEvents();
    void OnDeviceChange(const EventArgs* args);
    void OnDeviceTimer();
    void ArmDeviceTimer(uint32_t periodMs);
    void DisarmDeviceTimer();
    void OnInstalled(int64_t result);
    QString HostPath() const;
    bool MediaFoundationLoaded() const { return mediaFoundationPlatform_ && mediaFoundation_; }

    DvrUIParts parts_;
    bool shown_ = false;
    QSet<int> contextShells_;
    QSet<int> showingShells_;
    DvrModel* model_ = nullptr;
    DvrRegionCaptureModel* regionCaptureModel_ = nullptr;
    std::unique_ptr<RegionWindowList> regionWindows_;
    UI_Social::SocialModel* socialModel_ = nullptr;
    Core::RecursiveLock lock_;
    UI_Common::UIThreadHelper* threadRelay_ = nullptr;
    void* mediaFoundationPlatform_ = nullptr;
    void* mediaFoundation_ = nullptr;
    bool supported_ = false;
    bool supportPending_ = true;
    bool dirty_ = true;
    int recorderKeyEvent_ = 0;
    std::unique_ptr<Core::GroupedEvent> settingsGrouper_;
    int deviceTimer_ = 0;
    DvrQuietPeriod deviceQuiet_{1000};
    EncoderLimits encoderLimits_;
    std::shared_ptr<void> frameMapping_;
    std::unique_ptr<DvrSettingsPopulation> population_;
    std::unique_ptr<DvrSettingsWriters> writers_;
    std::unique_ptr<DvrCaptureDevices> captureDevices_;
};

} // namespace UI_Dvr
