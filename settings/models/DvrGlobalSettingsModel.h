/*
 * Holds the global recording settings in memory and tells QML when one changes. A C++ caller uses
 * a setter, which hands the field, the new value and the matching signal to a helper from
 * DvrPropertyWrite.h; QML bindings hear the signal and read the property again. Plain values and
 * the hotkey object go through WriteProperty, while the lists and sliders held as option models go
 * through TakeOptionModel. Nothing in the class reads or writes the registry, and there is no
 * locking, so use it on the thread its QML runs on.
 */
#pragma once
// The recording host's global settings as the global, overlay and microphone
// pages show them: one property per setting, filled by the refresh and
// changed by the page's writers after their registry write.
#include <QObject>
#include <QString>

#include "DvrPropertyWrite.h"

namespace UI_Dvr {

// A setting is spread over five places that must agree: the Q_PROPERTY line, the getter, the
// setter, the signal and the field. The signal named after NOTIFY must be the one the setter
// passes on, or bindings keep showing the old value. MEMBER without READ or WRITE makes moc
// generate both accessors, so an assignment from QML changes the field and emits the signal
// without running the setter below; code added to a setter is not reached that way.
class DvrGlobalSettingsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool desktopRecordingEnabled MEMBER desktopRecordingEnabled_ NOTIFY desktopRecordingEnabledChanged)
    Q_PROPERTY(bool indicatorEnabled MEMBER indicatorEnabled_ NOTIFY indicatorEnabledChanged)
    Q_PROPERTY(int indicatorLocation MEMBER indicatorLocation_ NOTIFY indicatorLocationChanged)
    Q_PROPERTY(bool rigInfoEnabled MEMBER rigInfoEnabled_ NOTIFY rigInfoEnabledChanged)
    Q_PROPERTY(int rigInfoLocation MEMBER rigInfoLocation_ NOTIFY rigInfoLocationChanged)
    Q_PROPERTY(bool cameraEnabled MEMBER cameraEnabled_ NOTIFY cameraEnabledChanged)
    Q_PROPERTY(bool cameraShownOnScreen MEMBER cameraShownOnScreen_ NOTIFY cameraShowOnScreenChanged)
    Q_PROPERTY(int cameraLocation MEMBER cameraLocation_ NOTIFY cameraLocationChanged)
    Q_PROPERTY(int cameraCustomX MEMBER cameraCustomX_ NOTIFY cameraCustomXChanged)
    Q_PROPERTY(int cameraCustomY MEMBER cameraCustomY_ NOTIFY cameraCustomYChanged)
    Q_PROPERTY(int cameraSize MEMBER cameraSize_ NOTIFY cameraSizeChanged)
    Q_PROPERTY(int cameraCustomWidth MEMBER cameraCustomWidth_ NOTIFY cameraCustomWidthChanged)
    Q_PROPERTY(int cameraCustomHeight MEMBER cameraCustomHeight_ NOTIFY cameraCustomHeightChanged)
    Q_PROPERTY(QObject* cameraOpacityLevel MEMBER cameraOpacityLevel_ NOTIFY cameraOpacityLevelChanged)
    Q_PROPERTY(bool customOverlayEnabled MEMBER customOverlayEnabled_ NOTIFY customOverlayEnabledChanged)
    Q_PROPERTY(QString customOverlayPath MEMBER customOverlayPath_ NOTIFY customOverlayPathChanged)
    Q_PROPERTY(QString outputFolderPath MEMBER outputFolderPath_ NOTIFY outputFolderPathChanged)
    Q_PROPERTY(QObject* videoCaptureDevices MEMBER videoCaptureDevices_ NOTIFY videoCaptureDevicesChanged)
    Q_PROPERTY(QObject* audioCaptureDevices MEMBER audioCaptureDevices_ NOTIFY audioCaptureDevicesChanged)
    Q_PROPERTY(bool micEnabled MEMBER micEnabled_ NOTIFY micEnabledChanged)
    Q_PROPERTY(int audioBoostLevel MEMBER audioBoostLevel_ NOTIFY audioBoostLevelChanged)
    Q_PROPERTY(QObject* micVolumeLevel MEMBER micVolumeLevel_ NOTIFY recordingMicVolumeChanged)
    Q_PROPERTY(bool pushToTalkEnabled MEMBER pushToTalkEnabled_ NOTIFY pushToTalkEnabledChanged)
    Q_PROPERTY(QObject* pushToTalkHotkey MEMBER pushToTalkHotkey_ NOTIFY pushToTalkHotkeyChanged)
    Q_PROPERTY(bool borderlessEnabled MEMBER borderlessEnabled_ NOTIFY borderlessEnabledChanged)
    Q_PROPERTY(bool micPassthroughModeEnabled MEMBER micPassthroughModeEnabled_ NOTIFY micPassthroughModeEnabledChanged)
    Q_PROPERTY(bool chromaKeyEnabled MEMBER chromaKeyEnabled_ NOTIFY chromaKeyEnabledChanged)
    Q_PROPERTY(int chromaKeyColor MEMBER chromaKeyColor_ NOTIFY chromaKeyColorChanged)
    Q_PROPERTY(int chromaKeyStrength MEMBER chromaKeyStrength_ NOTIFY chromaKeyStrengthChanged)
    Q_PROPERTY(QString chromaKeyCustom MEMBER chromaKeyCustom_ NOTIFY chromaKeyCustomChanged)

public:
    // Every field starts from its initialiser below, so until the setters have run the model shows
    // those values and not the stored settings.
    explicit DvrGlobalSettingsModel(QObject* parent = nullptr) : QObject(parent) {}

    // The getters serve C++ callers; QML reads the fields through the properties. They return the
    // present value without refreshing it.
    bool desktopRecordingEnabled() const { return desktopRecordingEnabled_; }
    bool indicatorEnabled() const { return indicatorEnabled_; }
    int indicatorLocation() const { return indicatorLocation_; }
    bool rigInfoEnabled() const { return rigInfoEnabled_; }
    int rigInfoLocation() const { return rigInfoLocation_; }
    bool cameraEnabled() const { return cameraEnabled_; }
    bool cameraShownOnScreen() const { return cameraShownOnScreen_; }
    int cameraLocation() const { return cameraLocation_; }
    int cameraCustomX() const { return cameraCustomX_; }
    int cameraCustomY() const { return cameraCustomY_; }
    int cameraSize() const { return cameraSize_; }
    int cameraCustomWidth() const { return cameraCustomWidth_; }
    int cameraCustomHeight() const { return cameraCustomHeight_; }
    // Null until SetCameraOpacityLevel() has been given a model, as with the other object getters,
    // so check before use.
    QObject* cameraOpacityLevel() const { return cameraOpacityLevel_; }
    bool customOverlayEnabled() const { return customOverlayEnabled_; }
    QString customOverlayPath() const { return customOverlayPath_; }
    QString outputFolderPath() const { return outputFolderPath_; }
    QObject* videoCaptureDevices() const { return videoCaptureDevices_; }
    QObject* audioCaptureDevices() const { return audioCaptureDevices_; }
    bool micEnabled() const { return micEnabled_; }
    int audioBoostLevel() const { return audioBoostLevel_; }
    QObject* micVolumeLevel() const { return micVolumeLevel_; }
    bool pushToTalkEnabled() const { return pushToTalkEnabled_; }
    QObject* pushToTalkHotkey() const { return pushToTalkHotkey_; }
    bool borderlessEnabled() const { return borderlessEnabled_; }
    bool micPassthroughModeEnabled() const { return micPassthroughModeEnabled_; }
    bool chromaKeyEnabled() const { return chromaKeyEnabled_; }
    int chromaKeyColor() const { return chromaKeyColor_; }
    int chromaKeyStrength() const { return chromaKeyStrength_; }
    QString chromaKeyCustom() const { return chromaKeyCustom_; }

    // This setter is the pattern for the plain values: it adds no range check of its own and
    // passes the value on as given.
    void SetDesktopRecordingEnabled(bool value) {
        WriteProperty(this, desktopRecordingEnabled_, value, &DvrGlobalSettingsModel::desktopRecordingEnabledChanged);
    }
    void SetIndicatorEnabled(bool value) {
        WriteProperty(this, indicatorEnabled_, value, &DvrGlobalSettingsModel::indicatorEnabledChanged);
    }
    void SetIndicatorLocation(int value) {
        WriteProperty(this, indicatorLocation_, value, &DvrGlobalSettingsModel::indicatorLocationChanged);
    }
    void SetRigInfoEnabled(bool value) {
        WriteProperty(this, rigInfoEnabled_, value, &DvrGlobalSettingsModel::rigInfoEnabledChanged);
    }
    // Any int is passed on. OverlayLocationClass defines 0 to 4 for positions, and keeping to that
    // range is up to the caller.
    void SetRigInfoLocation(int value) {
        WriteProperty(this, rigInfoLocation_, value, &DvrGlobalSettingsModel::rigInfoLocationChanged);
    }
    void SetCameraEnabled(bool value) {
        WriteProperty(this, cameraEnabled_, value, &DvrGlobalSettingsModel::cameraEnabledChanged);
    }
    // The signal's name differs from the property's: cameraShowOnScreenChanged, without the n.
    // Connections in C++ must use that spelling.
    void SetCameraShownOnScreen(bool value) {
        WriteProperty(this, cameraShownOnScreen_, value, &DvrGlobalSettingsModel::cameraShowOnScreenChanged);
    }
    void SetCameraLocation(int value) {
        WriteProperty(this, cameraLocation_, value, &DvrGlobalSettingsModel::cameraLocationChanged);
    }
    void SetCameraCustomX(int value) {
        WriteProperty(this, cameraCustomX_, value, &DvrGlobalSettingsModel::cameraCustomXChanged);
    }
    void SetCameraCustomY(int value) {
        WriteProperty(this, cameraCustomY_, value, &DvrGlobalSettingsModel::cameraCustomYChanged);
    }
    // Size, custom width and custom height are set and signalled one by one. Set all three before
    // calling CameraRectText(), which would otherwise combine new and old values.
    void SetCameraSize(int value) {
        WriteProperty(this, cameraSize_, value, &DvrGlobalSettingsModel::cameraSizeChanged);
    }
    void SetCameraCustomWidth(int value) {
        WriteProperty(this, cameraCustomWidth_, value, &DvrGlobalSettingsModel::cameraCustomWidthChanged);
    }
    void SetCameraCustomHeight(int value) {
        WriteProperty(this, cameraCustomHeight_, value, &DvrGlobalSettingsModel::cameraCustomHeightChanged);
    }
    // An option model is replaced as a whole object, so it takes the TakeOptionModel path and not
    // the one for plain values. Don't keep the pointer from the getter across this call; fetch it
    // again afterwards.
    void SetCameraOpacityLevel(QObject* model) {
        TakeOptionModel(this, cameraOpacityLevel_, model, &DvrGlobalSettingsModel::cameraOpacityLevelChanged);
    }
    void SetCustomOverlayEnabled(bool value) {
        WriteProperty(this, customOverlayEnabled_, value, &DvrGlobalSettingsModel::customOverlayEnabledChanged);
    }
    void SetCustomOverlayPath(const QString& value) {
        WriteProperty(this, customOverlayPath_, value, &DvrGlobalSettingsModel::customOverlayPathChanged);
    }
    void SetOutputFolderPath(const QString& value) {
        WriteProperty(this, outputFolderPath_, value, &DvrGlobalSettingsModel::outputFolderPathChanged);
    }
    // Takes the complete choice model, not the bare QList that DvrCaptureDevices fills, so the
    // caller has to wrap the list first.
    void SetVideoCaptureDevices(QObject* model) {
        TakeOptionModel(this, videoCaptureDevices_, model, &DvrGlobalSettingsModel::videoCaptureDevicesChanged);
    }
    void SetAudioCaptureDevices(QObject* model) {
        TakeOptionModel(this, audioCaptureDevices_, model, &DvrGlobalSettingsModel::audioCaptureDevicesChanged);
    }
    void SetMicEnabled(bool value) {
        WriteProperty(this, micEnabled_, value, &DvrGlobalSettingsModel::micEnabledChanged);
    }
    void SetAudioBoostLevel(int value) {
        WriteProperty(this, audioBoostLevel_, value, &DvrGlobalSettingsModel::audioBoostLevelChanged);
    }
    // Signals through recordingMicVolumeChanged, which doesn't follow the property's name. The
    // upper limit is not part of this call; it is set apart through SetMicVolumeMax().
    void SetMicVolumeLevel(QObject* model) {
        TakeOptionModel(this, micVolumeLevel_, model, &DvrGlobalSettingsModel::recordingMicVolumeChanged);
    }
    void SetPushToTalkEnabled(bool value) {
        WriteProperty(this, pushToTalkEnabled_, value, &DvrGlobalSettingsModel::pushToTalkEnabledChanged);
    }
    // Although this is an object pointer too, it is written like a plain value and not through
    // TakeOptionModel, so don't assume the two kinds are handled alike.
    void SetPushToTalkHotkey(QObject* value) {
        WriteProperty(this, pushToTalkHotkey_, value, &DvrGlobalSettingsModel::pushToTalkHotkeyChanged);
    }
    void SetBorderlessEnabled(bool value) {
        WriteProperty(this, borderlessEnabled_, value, &DvrGlobalSettingsModel::borderlessEnabledChanged);
    }
    void SetMicPassthroughModeEnabled(bool value) {
        WriteProperty(this, micPassthroughModeEnabled_, value,
                      &DvrGlobalSettingsModel::micPassthroughModeEnabledChanged);
    }
    void SetChromaKeyEnabled(bool value) {
        WriteProperty(this, chromaKeyEnabled_, value, &DvrGlobalSettingsModel::chromaKeyEnabledChanged);
    }
    // The colour number and the custom colour text are separate settings; changing one leaves the
    // other as it is.
    void SetChromaKeyColor(int value) {
        WriteProperty(this, chromaKeyColor_, value, &DvrGlobalSettingsModel::chromaKeyColorChanged);
    }
    void SetChromaKeyStrength(int value) {
        WriteProperty(this, chromaKeyStrength_, value, &DvrGlobalSettingsModel::chromaKeyStrengthChanged);
    }
    void SetChromaKeyCustom(const QString& value) {
        WriteProperty(this, chromaKeyCustom_, value, &DvrGlobalSettingsModel::chromaKeyCustomChanged);
    }

    // The camera's size as the host stores it, "width,height".
    QString CameraRectText() const;
    // A method, not a property, so it has no change signal: a binding that calls it is not
    // evaluated again when the limit changes.
    Q_INVOKABLE int MicVolumeMax() const { return micVolumeMax_; }
    // Call this before SetMicVolumeLevel(), so that whatever reacts to that signal already finds
    // the new limit.
    void SetMicVolumeMax(int max) { micVolumeMax_ = max; }

signals:
    // The signals carry no value, so a listener reads the property again. The field must therefore
    // hold the new value before its signal is emitted.
    void desktopRecordingEnabledChanged();
    void indicatorEnabledChanged();
    void indicatorLocationChanged();
    void rigInfoEnabledChanged();
    void rigInfoLocationChanged();
    void cameraEnabledChanged();
    void cameraShowOnScreenChanged();
    void cameraLocationChanged();
    void cameraCustomXChanged();
    void cameraCustomYChanged();
    void cameraSizeChanged();
    void cameraCustomWidthChanged();
    void cameraCustomHeightChanged();
    void cameraOpacityLevelChanged();
    void customOverlayEnabledChanged();
    void customOverlayPathChanged();
    void outputFolderPathChanged();
    void videoCaptureDevicesChanged();
    void audioCaptureDevicesChanged();
    void micEnabledChanged();
    void audioBoostLevelChanged();
    // Belongs to micVolumeLevel and tells of a new model object; a change inside the present model
    // is not announced by this class.
    void recordingMicVolumeChanged();
    void pushToTalkEnabledChanged();
    void pushToTalkHotkeyChanged();
    void borderlessEnabledChanged();
    void micPassthroughModeEnabledChanged();
    void chromaKeyEnabledChanged();
    void chromaKeyColorChanged();
    void chromaKeyStrengthChanged();
    void chromaKeyCustomChanged();

private:
    // The initial values stand in until the first refresh. For the numbered choices, 0 is a real
    // option, such as Small or TopLeft, and not a mark for "not set".
    bool desktopRecordingEnabled_ = false;
    bool indicatorEnabled_ = false;
    int indicatorLocation_ = 0;
    bool rigInfoEnabled_ = false;
    int rigInfoLocation_ = 0;
    bool cameraEnabled_ = false;
    // The only switch here that starts on, so a page shows the camera as visible until told
    // otherwise.
    bool cameraShownOnScreen_ = true;
    int cameraLocation_ = 0;
    int cameraCustomX_ = 0;
    int cameraCustomY_ = 0;
    int cameraSize_ = 0;
    int cameraCustomWidth_ = 0;
    int cameraCustomHeight_ = 0;
    // The object fields start as null, and bindings that reach through them must allow for that.
    // The class declares no destructor that would delete them.
    QObject* cameraOpacityLevel_ = nullptr;
    bool customOverlayEnabled_ = false;
    QString customOverlayPath_;
    QString outputFolderPath_;
    QObject* videoCaptureDevices_ = nullptr;
    QObject* audioCaptureDevices_ = nullptr;
    bool micEnabled_ = false;
    int audioBoostLevel_ = 0;
    QObject* micVolumeLevel_ = nullptr;
    bool pushToTalkEnabled_ = false;
    QObject* pushToTalkHotkey_ = nullptr;
    bool borderlessEnabled_ = false;
    bool micPassthroughModeEnabled_ = false;
    bool chromaKeyEnabled_ = false;
    int chromaKeyColor_ = 0;
    int chromaKeyStrength_ = 0;
    QString chromaKeyCustom_;
    // Stays 0 until SetMicVolumeMax() is called, so a caller that divides by the limit has to
    // check it first.
    int micVolumeMax_ = 0;
};

} // namespace UI_Dvr
