#pragma once
// The recording page's model (context property "dvrmodel"): whether the
// host can run, whether recording is on, the host's live state, the three
// settings models and the hotkeys. What the user changes goes to the
// recording page through IDvrUI; the page writes the results back here.
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "BaseUiModel.h"

namespace UI_Common {
struct DVRSharedMemoryLayout;
}

namespace UI_Dvr {

class IDvrUI;

// The machine facts the model reads; the composition fills them from the
// system services, tests give their own.
struct DvrModelFacts {
    std::function<int()> omnipakVersion;
    std::function<bool()> is64BitOs;
    std::function<int()> productType;
    // The host's shared block; null while the host has not made it.
    std::function<UI_Common::DVRSharedMemoryLayout*()> stateBlock;
    // The running game's window size; false while no game is known.
    std::function<bool(int* width, int* height)> gameSize;
};

class DvrModel : public UI_Common::BaseUiModel {
    Q_OBJECT
    Q_PROPERTY(bool dvrShowStreaming MEMBER dvrShowStreaming_ NOTIFY dvrShowStreamingChanged)
    Q_PROPERTY(bool mediaFoundationOK MEMBER mediaFoundationOK_ NOTIFY mediaFoundationOKChanged)
    Q_PROPERTY(bool dvrInstalling MEMBER dvrInstalling_ NOTIFY dvrInstallingChanged)
    Q_PROPERTY(bool dvrInstalled MEMBER dvrInstalled_ NOTIFY dvrInstalledChanged)
    Q_PROPERTY(bool dvrEnabled MEMBER dvrEnabled_ NOTIFY dvrEnabledChanged)
    Q_PROPERTY(QObject* dvrGlobalSettingsModel MEMBER dvrGlobalSettingsModel_ NOTIFY dvrGlobalSettingsModelChanged)
    Q_PROPERTY(
        QObject* dvrRecordingSettingsModel MEMBER dvrRecordingSettingsModel_ NOTIFY dvrRecordingSettingsModelChanged)
    Q_PROPERTY(
        QObject* dvrStreamingSettingsModel MEMBER dvrStreamingSettingsModel_ NOTIFY dvrStreamingSettingsModelChanged)
    Q_PROPERTY(
        QList<QObject*> dvrHotkeysSettingsModel MEMBER dvrHotkeysSettingsModel_ NOTIFY dvrHotkeysSettingsModelChanged)
    Q_PROPERTY(bool dvrIsRecording MEMBER dvrIsRecording_ NOTIFY dvrStatusChanged)
    Q_PROPERTY(bool dvrIsInstantReplayRecording MEMBER dvrIsInstantReplayRecording_ NOTIFY dvrStatusChanged)
    Q_PROPERTY(int dvrRecordTimer MEMBER dvrRecordTimer_ NOTIFY dvrStatusChanged)
    Q_PROPERTY(bool dvrIsFullscreen MEMBER dvrIsFullscreen_ NOTIFY dvrStatusChanged)
    Q_PROPERTY(int dvrScreenWidth MEMBER dvrScreenWidth_ NOTIFY dvrStatusChanged)
    Q_PROPERTY(int dvrScreenHeight MEMBER dvrScreenHeight_ NOTIFY dvrStatusChanged)
    Q_PROPERTY(int dvrPopupCaptureType MEMBER dvrPopupCaptureType_ NOTIFY dvrPopupCaptureTypeChanged)

public:
    // `page` may be null: then every forwarding call does nothing.
    DvrModel(QObject* parent, IDvrUI* page, DvrModelFacts facts);

    bool dvrShowStreaming() const { return dvrShowStreaming_; }
    bool mediaFoundationOK() const { return mediaFoundationOK_; }
    bool dvrInstalling() const { return dvrInstalling_; }
    bool dvrInstalled() const { return dvrInstalled_; }
    bool dvrEnabled() const { return dvrEnabled_; }
    QObject* dvrGlobalSettingsModel() const { return dvrGlobalSettingsModel_; }
    QObject* dvrRecordingSettingsModel() const { return dvrRecordingSettingsModel_; }
    QObject* dvrStreamingSettingsModel() const { return dvrStreamingSettingsModel_; }
    QList<QObject*> dvrHotkeysSettingsModel() const { return dvrHotkeysSettingsModel_; }
    bool dvrIsRecording() const { return dvrIsRecording_; }
    bool dvrIsInstantReplayRecording() const { return dvrIsInstantReplayRecording_; }
    int dvrRecordTimer() const { return dvrRecordTimer_; }
    bool dvrIsFullscreen() const { return dvrIsFullscreen_; }
    int dvrScreenWidth() const { return dvrScreenWidth_; }
    int dvrScreenHeight() const { return dvrScreenHeight_; }
    int dvrPopupCaptureType() const { return dvrPopupCaptureType_; }

    // The page announces these states: each call signals, changed or not.
    void AnnounceShowStreaming(bool value);
    void AnnounceMediaFoundationOK(bool value);
    void AnnounceInstalling(bool value);
    void AnnounceInstalled(bool value);
    // These signal only on a change.
    void SetDvrEnabled(bool value);
    void SetDvrGlobalSettingsModel(QObject* model);
    void SetDvrRecordingSettingsModel(QObject* model);
    void SetDvrStreamingSettingsModel(QObject* model);
    // Keeps the entries the pages hold when the new list is as long.
    void SetHotkeysSettingsModel(const QList<QObject*>& entries);
    // The host's state block and the running game's size.
    void UpdateRecorderStatus();

    Q_INVOKABLE QString GetAppDescription(int index_);
    Q_INVOKABLE void OpenOutputFolder();
    Q_INVOKABLE void DeleteUserRegkeys(int pageid_);
    Q_INVOKABLE void LaunchDvrInstaller();
    Q_INVOKABLE bool IsOmnipak1750();
    Q_INVOKABLE bool Is64Bit();

signals:
    void dvrShowStreamingChanged();
    void mediaFoundationOKChanged();
    void dvrInstallingChanged();
    void dvrInstalledChanged();
    void dvrEnabledChanged();
    void dvrGlobalSettingsModelChanged();
    void dvrRecordingSettingsModelChanged();
    void dvrStreamingSettingsModelChanged();
    void dvrHotkeysSettingsModelChanged();
    void dvrHotkeyTaken();
    void dvrStatusChanged();
    void dvrPopupCaptureTypeChanged();

public slots:
    void changedDvrEnabled(bool newValue_);
    void changedDvrGlobalSettingsModel(int id_, int iValue_, QString sValue_);
    void changedDvrRecordingSettingsModel(int id_, int index_, int iValue_, QString sValue_);
    void changedDvrStreamingSettingsModel(int id_, int index_, int iValue_, QString sValue_);
    void changedDvrHotkeysSettingsModel(int id_, int intKey_, int intKeyMods_, int scanCode, QString text_,
                                        int mouseButton_);
    void connectStreaming(int id_);
    void facebookPrivacy();
    void disconnectStreaming(int id_);
    void dvrCommand(QString command_);

private:
    bool OlderDriver() const;

    IDvrUI* page_;
    DvrModelFacts facts_;
    bool dvrShowStreaming_ = true;
    bool mediaFoundationOK_ = false;
    bool dvrInstalling_ = false;
    bool dvrInstalled_ = false;
    bool dvrEnabled_ = false;
    QObject* dvrGlobalSettingsModel_ = nullptr;
    QObject* dvrRecordingSettingsModel_ = nullptr;
    QObject* dvrStreamingSettingsModel_ = nullptr;
    QList<QObject*> dvrHotkeysSettingsModel_;
    bool dvrIsRecording_ = false;
    bool dvrIsInstantReplayRecording_ = false;
    int dvrRecordTimer_ = 0;
    bool dvrIsFullscreen_ = false;
    int dvrScreenWidth_ = 0;
    int dvrScreenHeight_ = 0;
    int dvrPopupCaptureType_ = 0;
};

} // namespace UI_Dvr
