/*
 * Ties the recording settings page to the registry, the recording runtime and the event manager.
 * The first ConnectModel builds the models, and Refresh fills them when dirty_ is set, once the
 * Media Foundation and installation checks pass. Changes made on the page go through writers_,
 * whose callback sets dirty_ and refreshes again; changes in the registry arrive in OnEvent, which
 * sets the same flag but refreshes only while a shell is showing. Camera and microphone lists have
 * a path of their own, from a device event through a timer to PopulateCaptureDevices. The last
 * UnloadModels takes the models down, and dirty_ is set again on the next build.
 */
#include "DvrUI.h"

#include <windows.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>

#include "ComponentId.h"
#include "DvrCaptureDevices.h"
#include "DvrEnumTypes.h"
#include "DvrEvents.h"
#include "DvrGlobalSettingsModel.h"
#include "DvrIntSettingModel.h"
#include "DvrOptionTables.h"
#include "DvrRegionCaptureModel.h"
#include "DvrValueModel.h"
#include "DvrRuntime.h"
#include "DvrSettingsPopulation.h"
#include "DvrSettingsWriters.h"
#include "EventIds.h"
#include "EventManager.h"
#include "GroupedEvent.h"
#include "Logger.h"
#include "RegionWindowList.h"
#include "RegionalCaptureIconProvider.h"
#include "RegistryUtils.h"
#include "SocialModel.h"
#include "UIThreadHelper.h"

namespace UI_Dvr {

namespace {

constexpr int kComponent = Core::dvr_ui_component;
constexpr int kLauncherShell = 12;
constexpr int kPopupShell = 32;
constexpr const char16_t* kDvrKey = u"SOFTWARE\\Qvx\\DVR";
constexpr const char16_t* kRunKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char16_t* kQkKey = u"SOFTWARE\\Qvx\\Qk";
// The test against this is strict: a machine reporting exactly 2147483648 bytes does not pass, one
// reporting a byte more does.
constexpr uint64_t kTwoGiB = 2147483648ull;
constexpr int kEnableNotification = 214;
// Each id here has its case in OnEvent, so a new one needs both. The device timer's id is missing
// because it is only known once the timer exists; ArmDeviceTimer registers it separately.
constexpr uint32_t kSubscribed[] = {Runtime::QK_EVENT_DVR_SETTINGS_CHANGED,
                                    WM_DEVICECHANGE,
                                    Core::QK_EVENT_RESTORE_TO_FACTORY,
                                    Runtime::QK_EVENT_DVR_INSTALLED,
                                    Runtime::QK_EVENT_DVR_TWITCH_INGEST_READY,
                                    Runtime::QK_EVENT_DVR_MIXER_INGEST_READY,
                                    Core::QK_EVENT_STREAM_EVENTID,
                                    Runtime::RecorderStateChanged};

void Log(const QString& text) { Core::Logger::LogDebugString(kComponent, text); }
void LogError(const QString& text) { Core::Logger::LogErrorString(kComponent, text); }

// Turns a streaming setting id into the service number the runtime's stream keys go by. The two
// orders differ (9 gives 8, but 10 gives 6), so no offset can replace the table, and 4 and 15
// share service 1. An id without a service gives -1.
int StreamingSettingToService(int id) {
    switch (id) {
    case 3: return 0;
    case 4:
    case 15: return 1;
    case 5: return 2;
    case 6: return 3;
    case 8: return 5;
    case 9: return 8;
    case 10: return 6;
    case 11: return 7;
    default: return -1;
    }
}

// Game and program icons come with the gaming pages; until then every
// request answers the empty picture.
class EmptyIconProvider : public QQuickImageProvider {
public:
    // The flag makes Qt load these images away from the GUI thread, so requestImage must not touch
    // UI objects or unguarded shared state.
    EmptyIconProvider() : QQuickImageProvider(QQuickImageProvider::Image, ForceAsynchronousImageLoading) {}
    QImage requestImage(const QString&, QSize* size, const QSize&) override {
        if (size) *size = QSize();
        return QImage();
    }
};

} // namespace

// Loads the Media Foundation libraries and fills the page services that the caller left unset with
// calls into the runtime. A service the caller did supply is kept. The lambdas hold the bare
// runtime pointer, so the runtime must outlive them. Everything reads parts_, since parts has been
// moved from.
DvrUI::DvrUI(DvrUIParts parts) : parts_(std::move(parts)) {
    Log(QStringLiteral("Constructor"));
    lock_.Initialize();
    mediaFoundationPlatform_ = LoadLibraryW(parts_.mediaFoundationPlatform);
    // The second library is tried only when the first one loaded. After a failure the handle stays
    // null, and captureDevices_ is still created with whatever handles there are.
    if (mediaFoundationPlatform_) mediaFoundation_ = LoadLibraryW(parts_.mediaFoundation);
    captureDevices_ = std::make_unique<DvrCaptureDevices>(mediaFoundationPlatform_, mediaFoundation_);
    DvrPageServices& services = parts_.services;
    if (!services.outputFolder && parts_.runtime)
        services.outputFolder = [runtime = parts_.runtime] { return runtime->GetOutputFolder(); };
    if (!services.twitchServers && parts_.runtime)
        services.twitchServers = [runtime = parts_.runtime] { return runtime->GetTwitchServers(); };
    if (!services.mixerServers && parts_.runtime)
        services.mixerServers = [runtime = parts_.runtime] { return runtime->GetMixerServers(); };
    if (!services.setOutputFolder && parts_.runtime)
        services.setOutputFolder = [runtime = parts_.runtime](const QString& folder) {
            runtime->SetOutputFolder(folder);
        };
    if (!services.resetOutputFolder && parts_.runtime)
        services.resetOutputFolder = [runtime = parts_.runtime] { runtime->ResetOutputFolder(); };
}

// Takes things down in order of dependence: captureDevices_ goes before the libraries whose
// handles it was given, events are unregistered while threadRelay_ still exists, and writers_ and
// population_ go before the model they point to. After an UnloadModels of the last shell these
// pointers are already null, and the deletes do nothing.
DvrUI::~DvrUI() {
    captureDevices_.reset();
    if (mediaFoundation_) FreeLibrary(static_cast<HMODULE>(mediaFoundation_));
    if (mediaFoundationPlatform_) FreeLibrary(static_cast<HMODULE>(mediaFoundationPlatform_));
    UnregisterDvrEvents();
    writers_.reset();
    population_.reset();
    delete model_;
    delete socialModel_;
    delete regionCaptureModel_;
    delete threadRelay_;
    lock_.Close();
}

void DvrUI::RegisterQmlTypes() { RegisterDvrQmlTypes(); }

// Sets dirty_ because no settings event came in while nothing was registered; the next Refresh
// then reads everything again.
void DvrUI::RegisterEvents() {
    RegisterDvrEvents();
    dirty_ = true;
}

void DvrUI::UnregisterEvents() { UnregisterDvrEvents(); }

// The page asks the recording runtime itself whether it can run (support,
// installation) and shows why not; the social runtime joins with the
// streaming-service clients, whose page model offers no service until then.
void DvrUI::GetPrerequisiteRuntimes(std::vector<int>* runtimeIds) {
    if (runtimeIds) *runtimeIds = {Core::dvr_runtime_component};
}

int DvrUI::GetApplicationId() { return kComponent; }

void DvrUI::GetShellIds(std::vector<int>* shellIds) {
    if (shellIds) *shellIds = {kLauncherShell, kPopupShell};
}

QString DvrUI::GetQmlUrl(int shellId) {
    return shellId == kLauncherShell ? QStringLiteral("qrc:/Qml/Dvr/Dvr.qml")
                                     : QStringLiteral("qrc:/Qml/Dvr/DvrPopup.qml");
}

// Works out support once and clears supportPending_, so later calls keep the first answer. The
// runtime must report support, and the recorder must be installed or have an installer package
// that can be found; the version and memory rules can then still turn it off.
void DvrUI::UpdateSupportState() {
    if (!supportPending_) return;
    Runtime::DvrRuntime* runtime = parts_.runtime;
    if (!runtime || !runtime->IsSupported()) {
        supported_ = false;
        supportPending_ = false;
        return;
    }
    bool supported = (runtime->FindDvrMsi() || runtime->IsDvrInstalled()) &&
                     (!parts_.componentAvailable || parts_.componentAvailable(kComponent));
    supportPending_ = false;
    // Without a version callback the value is -1, which counts as older than 201830. With a
    // nonzero jxType, 201829 turns support off and 201830 keeps it; with jxType 0 the version does
    // not matter.
    const int version = parts_.modelFacts.omnipakVersion ? parts_.modelFacts.omnipakVersion() : -1;
    const int jx = parts_.jxType ? parts_.jxType() : 0;
    if (supported && version < 201830 && jx != 0) supported = false;
    // The memory rule applies to 64-bit systems only. There, a missing physicalMemory callback
    // counts as too little memory.
    if (supported && parts_.modelFacts.is64BitOs && parts_.modelFacts.is64BitOs())
        supported = parts_.physicalMemory && parts_.physicalMemory() > kTwoGiB;
    supported_ = supported;
}

// Support may rest on an installer package alone, which is enough for the launcher page but not
// for the popup. The popup's installation check is made on each call, so it becomes available
// after an install even though supported_ is not worked out again.
bool DvrUI::IsAvailable(int shellId) {
    UpdateSupportState();
    if (supported_ && shellId == kPopupShell && !(parts_.runtime && parts_.runtime->IsDvrInstalled())) return false;
    return supported_;
}

bool DvrUI::IsSupported() {
    UpdateSupportState();
    return supported_;
}

QString DvrUI::GetIconUrl() { return QStringLiteral("qrc:/img/kinrec-icon.png"); }
QString DvrUI::GetTitle() { return QStringLiteral("Kinrec"); }
QString DvrUI::GetTitleShort() { return QStringLiteral("<b>Kinrec</b>"); }
QString DvrUI::GetTitlePopup() { return QStringLiteral("<b>VALTOR</b> Kinrec"); }
QString DvrUI::GetTileColor() { return QStringLiteral("#ffdd0833"); }

// Product type 2 gets the text without streaming; a missing callback counts as any other type.
QString DvrUI::GetDescription() {
    const bool workstation = parts_.services.productType && parts_.services.productType() == 2;
    return workstation ? QStringLiteral("RECORD / CAPTURE") : QStringLiteral("RECORD / STREAM / CAPTURE");
}

// Builds the models for the first shell only; later shells get the same objects in their own
// context. The order matters: population_ and writers_ take model_, Refresh does nothing without
// population_, and RegisterDvrEvents passes on threadRelay_, so each must exist by then.
int DvrUI::ConnectModel(QQmlContext* context, int shellId) {
    Log(QStringLiteral("ConnectModel"));
    if (contextShells_.isEmpty()) {
        if (parts_.runtime) parts_.runtime->PopulateIngestServers();
        // UnloadModels leaves the mapping in place, so a later reconnect uses it again. A call
        // that returned nothing is tried again on the next build.
        if (!frameMapping_ && parts_.mapFrameBuffer) frameMapping_ = parts_.mapFrameBuffer();
        QObject* application = QCoreApplication::instance();
        model_ = new DvrModel(application, this, parts_.modelFacts);
        Runtime::DvrRuntime* runtime = parts_.runtime;
        socialModel_ =
            new UI_Social::SocialModel(application, [runtime] { return runtime && runtime->IsDvrInstalled(); });
        if (!regionWindows_) regionWindows_ = std::make_unique<RegionWindowList>();
        regionCaptureModel_ = new DvrRegionCaptureModel(application, regionWindows_.get(), parts_.storeRegionHandle);
        population_ = std::make_unique<DvrSettingsPopulation>(model_, &encoderLimits_, &parts_.services);
        // After a change the writers report back here, and the model is read again in full, device
        // lists included. The lambda holds this, so writers_ must never outlive the object.
        writers_ = std::make_unique<DvrSettingsWriters>(model_, &parts_.services, [this] {
            dirty_ = true;
            Refresh(false);
        });
        // An earlier model's Refresh may have left the flag clear, and Refresh would then return
        // at once and leave the new model unfilled.
        dirty_ = true;
        UpdateSupportState();
        Refresh(false);
        if (!threadRelay_) threadRelay_ = new UI_Common::UIThreadHelper(this);
        RegisterDvrEvents();
    }
    // Comes after the block above, whose isEmpty test is what recognises the first shell. Being a
    // set, it counts a shell that connects twice once, and a single UnloadModels releases it.
    contextShells_.insert(shellId);
    if (context) {
        context->setContextProperty(QStringLiteral("dvrmodel"), model_);
        context->setContextProperty(QStringLiteral("dvrSocialModel"), socialModel_);
        context->setContextProperty(QStringLiteral("regionCaptureMode"), regionCaptureModel_);
        // The engine takes ownership of the provider, so it is not deleted here. The lookup keeps
        // a second shell on the same engine from adding it again.
        if (QQmlEngine* engine = context->engine(); engine && !engine->imageProvider(QStringLiteral("exeIcon")))
            engine->addImageProvider(QStringLiteral("exeIcon"), new EmptyIconProvider);
        if (QQmlEngine* engine = context->engine(); engine && !engine->imageProvider(QStringLiteral("regionExeIcon")))
            engine->addImageProvider(QStringLiteral("regionExeIcon"), new RegionalCaptureIconProvider);
    }
    return 0;
}

// Does nothing more than drop the shell while another is still connected. For the last one, events
// stop first, as their handlers use the objects deleted below and unregistering needs
// threadRelay_. Each doClose goes out while its model is still alive, and the pointers are set to
// null because the other methods test them.
void DvrUI::UnloadModels(int shellId) {
    contextShells_.remove(shellId);
    if (!contextShells_.isEmpty()) return;
    UnregisterDvrEvents();
    Log(QStringLiteral("DVRUI Closing, deleting model"));
    writers_.reset();
    population_.reset();
    if (model_) emit model_->doClose();
    delete model_;
    model_ = nullptr;
    if (socialModel_) emit socialModel_->doClose();
    delete socialModel_;
    socialModel_ = nullptr;
    delete regionCaptureModel_;
    regionCaptureModel_ = nullptr;
    delete threadRelay_;
    threadRelay_ = nullptr;
}

// Brings the data up to date only when going from hidden to shown; a second shell joining in skips
// that. The launcher drives the model's visible state and show signal, while the popup only has
// the recorder status updated.
void DvrUI::OnShow(int shellId) {
    if (!shown_) {
        Log(QStringLiteral("DVRUI Showing"));
        if (!model_) LogError(QStringLiteral("DVRUI Show: Model is null."));
        // Read before Refresh, which clears the flag. If it was set, that Refresh has the device
        // lists in its own run; if it was clear, Refresh returned at once and only the devices are
        // listed anew.
        const bool wasDirty = dirty_;
        Refresh(false);
        if (!wasDirty) PopulateCaptureDevices();
        if (socialModel_) socialModel_->RefreshConnections();
    }
    if (model_) {
        if (shellId == kLauncherShell) {
            model_->setVisible(true);
            emit model_->show();
        } else if (shellId == kPopupShell) {
            model_->UpdateRecorderStatus();
        }
    }
    showingShells_.insert(shellId);
    shown_ = true;
}

// The launcher's hide reaches the model even while the popup stays open, but shown_ holds until
// the last shell has gone. Until then settings events keep refreshing at once.
void DvrUI::OnHide(int shellId) {
    if (shellId == kLauncherShell && model_) {
        model_->setVisible(false);
        emit model_->hide();
    }
    showingShells_.remove(shellId);
    if (showingShells_.isEmpty()) shown_ = false;
}

// Fills the model from the registry and the runtime, if dirty_ is set and a model exists. Each
// early return leaves dirty_ set, so a later call tries again, for instance from OnInstalled once
// the recorder is there. With keepDeviceLists the camera and microphone lists stay as they are.
void DvrUI::Refresh(bool keepDeviceLists) {
    Core::Logger::LogDebug(kComponent, L"Refresh: Dirty? %d", dirty_ ? 1 : 0);
    if (!dirty_ || !model_ || !population_) return;
    model_->AnnounceMediaFoundationOK(MediaFoundationLoaded());
    if (!model_->mediaFoundationOK()) return;
    model_->AnnounceInstalled(parts_.runtime && parts_.runtime->IsDvrInstalled());
    if (!model_->dvrInstalled()) return;
    Log(QStringLiteral("Refresh: Populating model."));
    // More than a read: GetRegDvrEnabled starts the recording host when the registry says enabled,
    // and may switch recording off if that fails.
    model_->SetDvrEnabled(GetRegDvrEnabled());
    model_->AnnounceShowStreaming(parts_.runtime && parts_.runtime->GetOverrideSOption());
    model_->SetHotkeysSettingsModel(population_->BuildHotkeyList());
    population_->PopulateGlobalSettings();
    // population_ was given a pointer to encoderLimits_, so the limits are read before the
    // recording settings that follow.
    encoderLimits_.Read();
    population_->PopulateRecordingSettings();
    if (!keepDeviceLists) PopulateCaptureDevices();
    // Depends on the AnnounceShowStreaming call above, which must come first for the model to
    // answer for the current state.
    if (model_->dvrShowStreaming()) population_->PopulateStreamingSettings();
    dirty_ = false;
}

// Lists cameras and microphones and puts each list into the global settings model with the stored
// device selected. A position below 0 means the stored name was not found. Without a model or its
// global settings the call does nothing.
void DvrUI::PopulateCaptureDevices() {
    auto* global = model_ ? qobject_cast<DvrGlobalSettingsModel*>(model_->dvrGlobalSettingsModel()) : nullptr;
    if (!global || !captureDevices_) return;
    const auto stored = [](const char16_t* name) {
        WCHAR buffer[260] = {};
        // The size is given in bytes, 520 for 260 characters. A failed read counts as an empty
        // name.
        if (!Utilities::ReadRegistryString(kDvrKey, name, buffer, sizeof buffer, false)) return QString();
        return QString::fromStdU16String(std::u16string(buffer));
    };
    QList<QObject*> cameras;
    int camera = captureDevices_->EnumerateVideoCaptureDevices(model_, &cameras, stored(u"CameraName"));
    // A stored camera that is gone gives way to the first one there is.
    if (camera < 0 && !cameras.isEmpty()) {
        DvrSettingsPopulation::WriteDvrString(u"CameraName", qobject_cast<DvrValueModel*>(cameras.first())->svalue());
        camera = 0;
    }
    // The last argument is true from the first camera on, whereas the microphone list below needs
    // two: one camera gives true, one microphone gives false.
    global->SetVideoCaptureDevices(new DvrIntSettingModel(model_, GlobalSettingIDClass::VideoCaptureDevices,
                                                          GetSettingName(0, GlobalSettingIDClass::VideoCaptureDevices),
                                                          camera, cameras, !cameras.isEmpty()));
    Core::Logger::LogDebug(kComponent, L"Camera List: %d items", static_cast<int>(cameras.size()));
    QList<QObject*> microphones;
    int defaultPosition = -1;
    int microphone = DvrCaptureDevices::EnumerateAudioCaptureDevices(model_, &microphones,
                                                                     stored(u"AudioInputDeviceName"), &defaultPosition);
    if (microphone < 0 && !microphones.isEmpty()) {
        // Unlike the camera, a microphone that is gone is not replaced by the first entry's name:
        // the stored name is emptied and position 0 is selected.
        DvrSettingsPopulation::WriteDvrString(u"AudioInputDeviceName", QString());
        microphone = 0;
    }
    global->SetAudioCaptureDevices(new DvrIntSettingModel(model_, GlobalSettingIDClass::AudioCaptureDevices,
                                                          GetSettingName(0, GlobalSettingIDClass::AudioCaptureDevices),
                                                          microphone, microphones, microphones.size() > 1));
    Core::Logger::LogDebug(kComponent, L"Microphone List: %d items", static_cast<int>(microphones.size()));
}

// Gives the host's full path in quotes, since a Run value is a command line and a folder with
// spaces would otherwise be split. The folder C:/My Apps gives "C:/My Apps\qvxdvr.exe", quotes
// included.
QString DvrUI::HostPath() const {
    const QString dir = parts_.applicationDir ? parts_.applicationDir() : QString();
    return QLatin1Char('"') + dir + QDir::separator() + QStringLiteral("qvxdvr.exe\"");
}

// Returns the state the switch should now show, not whether the call succeeded. A failed switch-on
// gives false, and a switch-off that could not change the registry gives true, as recording is
// then still enabled.
bool DvrUI::DvrEnabledChanged(bool enable) {
    if (parts_.inContentUISupported && parts_.inContentUISupported()) {
        const bool written = Utilities::WriteRegistryDword(kDvrKey, u"DvrEnabled", enable ? 1 : 0);
        if (enable && parts_.events) parts_.events->PostEvent(Runtime::QK_EVENT_DVR_ENABLED_CHANGED, 0, 0);
        // A failed write leaves the old state, so the opposite of the request is returned: asking
        // for true and failing gives false.
        return written ? enable : !enable;
    }
    const QString path = HostPath();
    if (enable) {
        // The Run value is written first, then the flag, then the host is started; a failure at
        // any step ends the call with false.
        if (!Utilities::WriteRegistryQString(kRunKey, u"QVXDVR", path)) return false;
        if (!Utilities::WriteRegistryDword(kDvrKey, u"DvrEnabled", 1)) return false;
        // The host's single-instance event tells whether it runs; "start"
        // goes out only without it.
        if (parts_.runtime && parts_.runtime->StartRecordingHost()) {
            Log(QStringLiteral("%1 launched.").arg(path));
            return true;
        }
        LogError(QStringLiteral("%1 failed to launch in DvrEnabledChanged.").arg(path));
        return false;
    }
    // Only the user's own Run value can be taken away here; one the
    // installer left for the whole machine stays, and switching off still
    // goes on (else the switch could never be turned off for this user).
    DWORD bytes = 0;
    WCHAR run[260] = {};
    // With no data buffer this only asks whether the value exists under the current user, whatever
    // its type.
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, u"QVXDVR", RRF_RT_ANY, nullptr, nullptr, &bytes) == ERROR_SUCCESS) {
        // Stops before DvrEnabled is touched, so the flag still agrees with the true that is
        // returned.
        if (!Utilities::DeleteRegistryValue(kRunKey, u"QVXDVR")) return true;
    } else if (Utilities::ReadRegistryString(kRunKey, u"QVXDVR", run, sizeof run, false)) {
        Log(QStringLiteral("The machine's Run value QVXDVR stays; recording is switched off for this user."));
    }
    if (!Utilities::WriteRegistryDword(kDvrKey, u"DvrEnabled", 0)) return true;
    // The registry already says off by now, so a host that does not exit is only logged and the
    // answer stays false.
    if (!parts_.runtime || !parts_.runtime->ExitRecordingHost())
        Core::Logger::LogError(kComponent, L"%s %s failed to execute.", L"kinrecctl.exe", L"exit");
    return false;
}

// Reads the stored switch and acts on it. If enabled, the host is started, and if that fails
// recording is switched off through DvrEnabledChanged, whose answer is passed on. If not enabled,
// a notification to switch it on is posted once per user.
bool DvrUI::GetRegDvrEnabled() {
    DWORD enabled = 0;
    if (Utilities::ReadRegistryDword(kDvrKey, u"DvrEnabled", &enabled, false) && enabled != 0) {
        if (parts_.runtime && parts_.runtime->StartRecordingHost()) return true;
        LogError(QStringLiteral("%1 failed to launch in GetRegDvrEnabled.").arg(HostPath()));
        return DvrEnabledChanged(false);
    }
    DWORD notified = 0;
    // A missing value, or one other than 1, leads to the notification; writing 1 afterwards keeps
    // the next call quiet.
    if (!Utilities::ReadRegistryDwordUser(kQkKey, u"NotifyToEnableDVRDone", &notified, sizeof notified) ||
        notified != 1) {
        if (parts_.events) parts_.events->PostEvent(Core::QK_EVENT_OWB_EVENTID, 0, kEnableNotification);
        Utilities::WriteRegistryDword(kQkKey, u"NotifyToEnableDVRDone", 1);
    }
    return false;
}

// This and the four methods after it only pass the change on. writers_ exists between the first
// ConnectModel and the last UnloadModels, and a change outside that time is dropped.
void DvrUI::DvrGlobalSettingChanged(GlobalSettingID id, int value, const QString& text) {
    if (writers_) writers_->DvrGlobalSettingChanged(id, value, text);
}

void DvrUI::DvrRecordingSettingChanged(RecordingSettingID id, int index, int value, const QString& text) {
    if (writers_) writers_->DvrRecordingSettingChanged(id, index, value, text);
}

void DvrUI::DvrStreamingSettingChanged(StreamingSettingID id, int index, int value, const QString& text) {
    if (writers_) writers_->DvrStreamingSettingChanged(id, index, value, text);
}

void DvrUI::DvrHotkeySettingChanged(int hotkeyId, int key, int modifiers, int nativeScanCode, const QString& text,
                                    int mouseButton) {
    if (writers_) writers_->DvrHotkeySettingChanged(hotkeyId, key, modifiers, nativeScanCode, text, mouseButton);
}

void DvrUI::DeleteUserRegkeys(int page) {
    if (writers_) writers_->DeleteUserRegkeys(page);
}

// Opens the recording folder from the settings, or the movies folder if that one does not exist,
// or else the desktop folder. The desktop folder is the last resort and is passed on without a
// check.
void DvrUI::OpenOutputFolder() {
    auto* global = model_ ? qobject_cast<DvrGlobalSettingsModel*>(model_->dvrGlobalSettingsModel()) : nullptr;
    if (!global) return;
    QString folder = global->outputFolderPath();
    const auto exists = [](const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); };
    if (!exists(folder)) {
        folder = parts_.desktopFolder ? parts_.desktopFolder() : QString();
        const QString movies = parts_.services.moviesFolder ? parts_.services.moviesFolder() : QString();
        if (exists(movies)) folder = movies;
    }
    if (parts_.openFolder) parts_.openFolder(QDir::toNativeSeparators(folder));
}

// The model shows an installation in progress only if InstallDvr returned true; OnInstalled ends
// that state. Without a model no installation is started.
void DvrUI::LaunchDvrInstaller() {
    if (model_) model_->AnnounceInstalling(parts_.runtime && parts_.runtime->InstallDvr());
}

void DvrUI::ConnectStreaming(StreamingSettingID id) {
    Log(QStringLiteral("Network %1: connecting streaming services is not supported yet.")
            .arg(StreamingSettingToService(id)));
}

void DvrUI::FacebookPrivacy() { Log(QStringLiteral("FacebookPrivacy: the Facebook service is not supported yet.")); }

// Clears the key under the service number, not the setting id: setting 10 clears the key of
// service 6.
void DvrUI::DisconnectStreaming(StreamingSettingID id) {
    if (parts_.runtime) parts_.runtime->ClearStreamKey(StreamingSettingToService(id));
}

// The region model is asked before anything is sent and can hold the command back; without that
// model the command goes straight to the runtime.
void DvrUI::DvrCommand(const QString& word) {
    // The host records the window named in the key: with the choice unstored
    // it would record the previous one.
    if (regionCaptureModel_ && !regionCaptureModel_->AllowsCommand(word)) {
        LogError(QStringLiteral("%1 not sent: the chosen window could not be stored.").arg(word));
        return;
    }
    if (!parts_.runtime || !parts_.runtime->SendDvrCommand(word))
        LogError(QStringLiteral("dvr command failed to execute."));
}

// Both RegisterEvents and ConnectModel come here, so the registry event and its grouper are
// created only if they do not exist yet. OnEvent has no case for recorderKeyEvent_ itself: a
// change in the key reaches it as QK_EVENT_DVR_SETTINGS_CHANGED, by way of the grouper.
void DvrUI::RegisterDvrEvents() {
    Core::EventManager* events = parts_.events;
    if (!events) return;
    if (recorderKeyEvent_ == 0) events->CreateRegistryEvent(HKEY_CURRENT_USER, kDvrKey, &recorderKeyEvent_);
    if (!settingsGrouper_ && recorderKeyEvent_ != 0)
        settingsGrouper_ = std::make_unique<Core::GroupedEvent>(events, static_cast<uint32_t>(recorderKeyEvent_),
                                                                Runtime::QK_EVENT_DVR_SETTINGS_CHANGED, 500, false);
    if (settingsGrouper_) settingsGrouper_->Start();
    for (uint32_t id : kSubscribed) events->RegisterForEvent(kComponent, id, threadRelay_);
}

// Undoes RegisterDvrEvents in reverse. The grouper is stopped before the registry event it listens
// to is killed, and the id is set to 0 so that a later registration creates a new one. Each step
// tests its own state, so repeated calls do no harm.
void DvrUI::UnregisterDvrEvents() {
    Core::EventManager* events = parts_.events;
    if (!events) return;
    DisarmDeviceTimer();
    if (threadRelay_)
        for (auto id = std::rbegin(kSubscribed); id != std::rend(kSubscribed); ++id)
            events->UnregisterForEvent(kComponent, *id, threadRelay_);
    if (settingsGrouper_) settingsGrouper_->Stop();
    settingsGrouper_.reset();
    if (recorderKeyEvent_ != 0) events->KillRegistryEvent(recorderKeyEvent_);
    recorderKeyEvent_ = 0;
}

// Handles the subscribed events and the device timer under lock_, which stays held while the
// handlers run. Unknown ids are ignored, and the result is 0 in each case.
int DvrUI::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    Core::ScopedLock guard(&lock_);
    // The timer's id is a run-time value and cannot be a case label. The test for 0 keeps an event
    // with id 0 from matching when no timer is armed.
    if (deviceTimer_ != 0 && args->eventId == static_cast<uint32_t>(deviceTimer_)) {
        OnDeviceTimer();
        return 0;
    }
    switch (args->eventId) {
    case WM_DEVICECHANGE: OnDeviceChange(args); break;
    case Core::QK_EVENT_RESTORE_TO_FACTORY: DeleteUserRegkeys(-1); break;
    case Runtime::RecorderStateChanged:
        if (model_) model_->UpdateRecorderStatus();
        break;
    case Runtime::QK_EVENT_DVR_SETTINGS_CHANGED:
        // A hidden page only takes note of the change; OnShow then does the refresh.
        dirty_ = true;
        if (shown_) Refresh(true);
        break;
    case Runtime::QK_EVENT_DVR_INSTALLED: OnInstalled(args->lParam); break;
    case Runtime::QK_EVENT_DVR_TWITCH_INGEST_READY:
        if (population_) population_->PopulateTwitchIngestServers();
        break;
    case Runtime::QK_EVENT_DVR_MIXER_INGEST_READY:
        if (population_) population_->PopulateMixerIngestServers();
        break;
    case Core::QK_EVENT_STREAM_EVENTID:
        // wParam carries the service number. Its name takes the same route through writers_ as a
        // change made on the page.
        DvrStreamingSettingChanged(StreamingSettingIDClass::StreamingService, 1, 1,
                                   Runtime::DvrRuntime::GetStreamingServiceName(static_cast<int>(args->wParam)));
        break;
    default: break;
    }
    return 0;
}

// A result of 0 means the installer succeeded; only then is the installed state announced, and
// even so the runtime is asked. The installing state ends either way.
void DvrUI::OnInstalled(int64_t result) {
    Core::Logger::LogDebug(kComponent, L"QK_EVENT_DVR_INSTALLED event received wparam [%d], lparam [%d]", 0,
                           static_cast<int>(result));
    if (model_) {
        model_->AnnounceInstalling(false);
        if (result == 0) model_->AnnounceInstalled(parts_.runtime && parts_.runtime->IsDvrInstalled());
    }
    dirty_ = true;
    // Device lists are included, because a Refresh made before the installation returned ahead of
    // them.
    if (shown_) Refresh(false);
}

// Lets through only the arrival or removal of a capture device interface. Other messages, and
// those without a record, leave the lists alone.
void DvrUI::OnDeviceChange(const EventArgs* args) {
    if (args->wParam != DBT_DEVICEARRIVAL && args->wParam != DBT_DEVICEREMOVECOMPLETE) return;
    if (args->lParam == 0) return;
    const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(static_cast<intptr_t>(args->lParam));
    if (record->dbcc_size < sizeof(DEV_BROADCAST_HDR) || record->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
    // The class GUID may be read only if the record reaches that far. The header takes 12 bytes
    // and the GUID 16, so dbcc_name starts at 28: a record of 20 bytes passes the header test
    // above but stops here.
    if (record->dbcc_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) ||
        memcmp(&record->dbcc_classguid, &KSCATEGORY_CAPTURE, sizeof(GUID)) != 0)
        return;
    // A nonzero result is the time to wait before the lists are read again; with 0 no timer is
    // armed here.
    if (const uint32_t period = deviceQuiet_.OnChange(GetTickCount64())) ArmDeviceTimer(period);
}

// The old timer goes first, since ArmDeviceTimer overwrites deviceTimer_ and its id would be lost.
// If deviceQuiet_ still gives a remaining time, another timer runs for it; at 0 the devices are
// listed.
void DvrUI::OnDeviceTimer() {
    DisarmDeviceTimer();
    if (const uint32_t rest = deviceQuiet_.OnExpiry(GetTickCount64()))
        ArmDeviceTimer(rest);
    else
        PopulateCaptureDevices();
}

// CreateTimerEvent returns 0 on success. If no timer comes about, deviceQuiet_ is told so, because
// no expiry will follow.
void DvrUI::ArmDeviceTimer(uint32_t periodMs) {
    if (!parts_.events || parts_.events->CreateTimerEvent(periodMs, &deviceTimer_) != 0 || deviceTimer_ == 0) {
        deviceTimer_ = 0;
        deviceQuiet_.Disarmed();
        return;
    }
    parts_.events->RegisterForEvent(kComponent, static_cast<uint32_t>(deviceTimer_), threadRelay_);
}

// The id is needed for both calls and is cleared last. At 0, OnEvent no longer takes any event for
// the timer, and a second call returns at once.
void DvrUI::DisarmDeviceTimer() {
    if (deviceTimer_ == 0 || !parts_.events) return;
    parts_.events->UnregisterForEvent(kComponent, static_cast<uint32_t>(deviceTimer_), threadRelay_);
    parts_.events->KillTimerEvent(deviceTimer_);
    deviceTimer_ = 0;
}

} // namespace UI_Dvr
