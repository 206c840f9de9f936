#include "DvrModel.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "DVRSharedMemory.h"
#include "DvrIntSettingModel.h"
#include "DvrPropertyWrite.h"
#include "DvrStringSettingModel.h"
#include "IDvrUI.h"

namespace UI_Dvr {

namespace {

constexpr int kFirstNewerRelease = 201750;
constexpr int kWorkstationProduct = 2;
// The capture kinds the in-game popup offers: to a file and to a stream.
constexpr int32_t kFirstCaptureKind = 1;
constexpr int32_t kLastCaptureKind = 2;

QString Tr(const char* text) { return QCoreApplication::translate("UI_Dvr::DvrModel", text); }

template <typename T> bool Update(T& field, T value) {
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace

DvrModel::DvrModel(QObject* parent, IDvrUI* page, DvrModelFacts facts)
    : BaseUiModel(parent), page_(page), facts_(std::move(facts)) {}

void DvrModel::AnnounceShowStreaming(bool value) {
    dvrShowStreaming_ = value;
    emit dvrShowStreamingChanged();
}

void DvrModel::AnnounceMediaFoundationOK(bool value) {
    mediaFoundationOK_ = value;
    emit mediaFoundationOKChanged();
}

void DvrModel::AnnounceInstalling(bool value) {
    dvrInstalling_ = value;
    emit dvrInstallingChanged();
}

void DvrModel::AnnounceInstalled(bool value) {
    dvrInstalled_ = value;
    emit dvrInstalledChanged();
}

void DvrModel::SetDvrEnabled(bool value) { WriteProperty(this, dvrEnabled_, value, &DvrModel::dvrEnabledChanged); }

void DvrModel::SetDvrGlobalSettingsModel(QObject* model) {
    WriteProperty(this, dvrGlobalSettingsModel_, model, &DvrModel::dvrGlobalSettingsModelChanged);
}

void DvrModel::SetDvrRecordingSettingsModel(QObject* model) {
    WriteProperty(this, dvrRecordingSettingsModel_, model, &DvrModel::dvrRecordingSettingsModelChanged);
}

void DvrModel::SetDvrStreamingSettingsModel(QObject* model) {
    WriteProperty(this, dvrStreamingSettingsModel_, model, &DvrModel::dvrStreamingSettingsModelChanged);
}

void DvrModel::SetHotkeysSettingsModel(const QList<QObject*>& entries) {
    QList<QObject*>& held = dvrHotkeysSettingsModel_;
    if (!held.isEmpty() && held.size() == entries.size()) {
        for (int i = 0; i < held.size(); ++i) {
            auto* currentOption = qobject_cast<DvrIntSettingModel*>(held[i]);
            auto* freshOption = qobject_cast<DvrIntSettingModel*>(entries[i]);
            auto* currentText = qobject_cast<DvrStringSettingModel*>(held[i]);
            auto* freshText = qobject_cast<DvrStringSettingModel*>(entries[i]);
            if (currentOption && freshOption) {
                MergeOptionModel(currentOption, freshOption);
            } else if (currentText && freshText && currentText != freshText) {
                currentText->TakeFrom(*freshText);
                freshText->deleteLater();
            }
        }
        return;
    }
    if (held == entries) return;
    for (QObject* old : held)
        if (old && !entries.contains(old)) old->deleteLater();
    held = entries;
    emit dvrHotkeysSettingsModelChanged();
}

void DvrModel::UpdateRecorderStatus() {
    bool changed = false;
    if (UI_Common::DVRSharedMemoryLayout* block = facts_.stateBlock ? facts_.stateBlock() : nullptr) {
        // The host may set a new request at any moment: taking it and leaving
        // 0 must be one step, or a request written in between is lost.
        const int32_t request = __atomic_exchange_n(&block->regionCaptureRequest, 0, __ATOMIC_ACQ_REL);
        if (request >= kFirstCaptureKind && request <= kLastCaptureKind) {
            dvrPopupCaptureType_ = request;
            emit dvrPopupCaptureTypeChanged();
        }
        const auto byte = [](const uint8_t& field) { return __atomic_load_n(&field, __ATOMIC_RELAXED) != 0; };
        const int32_t seconds = __atomic_load_n(&block->captureSeconds, __ATOMIC_RELAXED);
        changed |= Update(dvrIsRecording_, byte(block->recordingActive) || byte(block->streamingActive));
        changed |= Update(dvrIsInstantReplayRecording_, byte(block->instantReplayActive));
        changed |= Update(dvrRecordTimer_, seconds < 0 ? 0 : static_cast<int>(seconds));
        changed |= Update(dvrIsFullscreen_, byte(block->exclusiveFullScreen));
    }
    int width = -1;
    int height = -1;
    if (facts_.gameSize && facts_.gameSize(&width, &height) && width != -1 && height != -1) {
        changed |= Update(dvrScreenWidth_, width);
        changed |= Update(dvrScreenHeight_, height);
    }
    if (changed) emit dvrStatusChanged();
}

bool DvrModel::OlderDriver() const { return !facts_.omnipakVersion || facts_.omnipakVersion() < kFirstNewerRelease; }

QString DvrModel::GetAppDescription(int index_) {
    const bool older = OlderDriver();
    switch (index_) {
    case 0:
        if (dvrEnabled_) {
            QString text = Tr("Configure your %1 settings.\n\nChange your save folder location, select your video and "
                              "audio capture devices, and/or change hotkeys for all %1 controls.\nHotkeys require at "
                              "least one of the following: alt, ctrl or shift.");
            if (!older)
                text += Tr("\nRegion capture - Record a desired portion of your screen.\nBorderless Region Capture - "
                           "Attemps to remove the window border during region capture.");
            return text;
        }
        if (facts_.productType && facts_.productType() == kWorkstationProduct)
            return Tr("Enable %1 to share your ideas and solutions with others.\n%1 is a recording feature that is "
                      "built into your Valtor Pro product. With %1 enabled, you can use our in-application toolbar "
                      "and hotkeys to save and share your work with colleagues and customers.");
        return Tr("Enable %1 to record or broadcast your gaming experience.\n%1 is an in-game recording and "
                  "broadcasting feature that is built right into the driver. With %1 enabled, you can use an in-game "
                  "toolbar or hotkeys to save and share your greatest gaming moments.");
    case 1: {
        QString text =
            Tr("Configure your recording settings.\n\nAll recording settings are customizable for your ideal "
               "experience.\nInstant Replay - Set the time duration you want your instant replay to record. While "
               "enabled, Instant Replay will be continuously recording your experience. However, these recordings "
               "will not be saved unless the Instant Replay toolbar button or hotkey is activated.\nRecording "
               "Profile - Switches recording settings to the selected profile's preset values.");
        if (!older) text += Tr("\nSeparate Microphone Track - Save microphone audio to a separate file.");
        return text;
    }
    case 2:
        return Tr("Configure your streaming settings.\n\nAll streaming settings are customizable for your ideal "
                  "experience. To begin streaming, log in to a streaming service using the buttons below. "
                  "Alternatively, you can provide a custom stream connection key and server URL.%1\nStreaming "
                  "Profile - Switches streaming settings to the selected profile's preset values.")
            .arg(older ? QString() : Tr("\nEnable and customize viewer count and chat overlay displayed on screen."));
    case 3: {
        QString text = Tr("Configure your overlay settings.\n\nCustomize your feed with a custom overlay, show off "
                          "your system info, and/or choose the exact placement and size of your camera.");
        if (!older) text += Tr("\nChroma Key - Simulate a green screen effect in your camera background");
        return text;
    }
    default: return QString();
    }
}

void DvrModel::OpenOutputFolder() {
    if (page_) page_->OpenOutputFolder();
}

void DvrModel::DeleteUserRegkeys(int pageid_) {
    if (page_) page_->DeleteUserRegkeys(pageid_);
}

void DvrModel::LaunchDvrInstaller() {
    if (page_) page_->LaunchDvrInstaller();
}

bool DvrModel::IsOmnipak1750() { return !OlderDriver(); }

bool DvrModel::Is64Bit() { return facts_.is64BitOs && facts_.is64BitOs(); }

void DvrModel::changedDvrEnabled(bool newValue_) {
    if (page_) SetDvrEnabled(page_->DvrEnabledChanged(newValue_));
}

void DvrModel::changedDvrGlobalSettingsModel(int id_, int iValue_, QString sValue_) {
    if (page_) page_->DvrGlobalSettingChanged(static_cast<GlobalSettingID>(id_), iValue_, sValue_);
}

void DvrModel::changedDvrRecordingSettingsModel(int id_, int index_, int iValue_, QString sValue_) {
    if (page_) page_->DvrRecordingSettingChanged(static_cast<RecordingSettingID>(id_), index_, iValue_, sValue_);
}

void DvrModel::changedDvrStreamingSettingsModel(int id_, int index_, int iValue_, QString sValue_) {
    if (page_) page_->DvrStreamingSettingChanged(static_cast<StreamingSettingID>(id_), index_, iValue_, sValue_);
}

void DvrModel::changedDvrHotkeysSettingsModel(int id_, int intKey_, int intKeyMods_, int scanCode, QString text_,
                                              int mouseButton_) {
    if (!page_) return;
    if (intKeyMods_ == -1) intKeyMods_ = static_cast<int>(QGuiApplication::keyboardModifiers());
    page_->DvrHotkeySettingChanged(id_, intKey_, intKeyMods_, scanCode, text_, mouseButton_);
}

void DvrModel::connectStreaming(int id_) {
    if (page_) page_->ConnectStreaming(static_cast<StreamingSettingID>(id_));
}

void DvrModel::facebookPrivacy() {
    if (page_) page_->FacebookPrivacy();
}

void DvrModel::disconnectStreaming(int id_) {
    if (page_) page_->DisconnectStreaming(static_cast<StreamingSettingID>(id_));
}

void DvrModel::dvrCommand(QString command_) {
    if (page_) page_->DvrCommand(command_);
}

} // namespace UI_Dvr
