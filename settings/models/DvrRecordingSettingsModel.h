#pragma once
// The recording page's settings: profile, encoder, resolution, frame rate,
// bit rates and instant replay, with the preset rows behind the profiles.
#include <QObject>
#include <QString>

#include "DvrProfilePresets.h"

#include "DvrPropertyWrite.h"

namespace UI_Dvr {

class DvrRecordingSettingsModel : public QObject, public DvrProfilePresets<3> {
    Q_OBJECT
    Q_PROPERTY(QObject* recordingProfile MEMBER recordingProfile_ NOTIFY recordingProfileChanged)
    Q_PROPERTY(QObject* recordingAudioBitrate MEMBER recordingAudioBitrate_ NOTIFY recordingAudioBitrateChanged)
    Q_PROPERTY(bool recordingAutoEnabled MEMBER recordingAutoEnabled_ NOTIFY recordingAutoEnabledChanged)
    Q_PROPERTY(QObject* recordingAutoDuration MEMBER recordingAutoDuration_ NOTIFY recordingAutoDurationChanged)
    Q_PROPERTY(QObject* recordingEncodingType MEMBER recordingEncodingType_ NOTIFY recordingEncodingTypeChanged)
    Q_PROPERTY(QObject* recordingResolution MEMBER recordingResolution_ NOTIFY recordingResolutionChanged)
    Q_PROPERTY(QObject* recordingFPS MEMBER recordingFPS_ NOTIFY recordingFPSChanged)
    Q_PROPERTY(int recordingBitrate MEMBER recordingBitrate_ NOTIFY recordingBitrateChanged)
    Q_PROPERTY(int recordingShowEncoderCapWarning MEMBER recordingShowEncoderCapWarning_ NOTIFY
                   recordingShowEncoderCapWarningChanged)

public:
    explicit DvrRecordingSettingsModel(QObject* parent = nullptr) : QObject(parent) {}

    QObject* recordingProfile() const { return recordingProfile_; }
    QObject* recordingAudioBitrate() const { return recordingAudioBitrate_; }
    bool recordingAutoEnabled() const { return recordingAutoEnabled_; }
    QObject* recordingAutoDuration() const { return recordingAutoDuration_; }
    QObject* recordingEncodingType() const { return recordingEncodingType_; }
    QObject* recordingResolution() const { return recordingResolution_; }
    QObject* recordingFPS() const { return recordingFPS_; }
    int recordingBitrate() const { return recordingBitrate_; }
    int recordingShowEncoderCapWarning() const { return recordingShowEncoderCapWarning_; }

    void SetRecordingProfile(QObject* model) {
        TakeOptionModel(this, recordingProfile_, model, &DvrRecordingSettingsModel::recordingProfileChanged);
    }
    void SetRecordingAudioBitrate(QObject* model) {
        TakeOptionModel(this, recordingAudioBitrate_, model, &DvrRecordingSettingsModel::recordingAudioBitrateChanged);
    }
    void SetRecordingAutoEnabled(bool value) {
        WriteProperty(this, recordingAutoEnabled_, value, &DvrRecordingSettingsModel::recordingAutoEnabledChanged);
    }
    void SetRecordingAutoDuration(QObject* model) {
        TakeOptionModel(this, recordingAutoDuration_, model, &DvrRecordingSettingsModel::recordingAutoDurationChanged);
    }
    void SetRecordingEncodingType(QObject* model) {
        TakeOptionModel(this, recordingEncodingType_, model, &DvrRecordingSettingsModel::recordingEncodingTypeChanged);
    }
    void SetRecordingResolution(QObject* model) {
        TakeOptionModel(this, recordingResolution_, model, &DvrRecordingSettingsModel::recordingResolutionChanged);
    }
    void SetRecordingFPS(QObject* model) {
        TakeOptionModel(this, recordingFPS_, model, &DvrRecordingSettingsModel::recordingFPSChanged);
    }
    void SetRecordingBitrate(int value) {
        WriteProperty(this, recordingBitrate_, value, &DvrRecordingSettingsModel::recordingBitrateChanged);
    }
    void SetRecordingShowEncoderCapWarning(int value) {
        WriteProperty(this, recordingShowEncoderCapWarning_, value,
                      &DvrRecordingSettingsModel::recordingShowEncoderCapWarningChanged);
    }

signals:
    void recordingProfileChanged();
    void recordingAudioBitrateChanged();
    void recordingAutoEnabledChanged();
    void recordingAutoDurationChanged();
    void recordingEncodingTypeChanged();
    void recordingResolutionChanged();
    void recordingFPSChanged();
    void recordingBitrateChanged();
    void recordingShowEncoderCapWarningChanged();

private:
    QObject* recordingProfile_ = nullptr;
    QObject* recordingAudioBitrate_ = nullptr;
    bool recordingAutoEnabled_ = false;
    QObject* recordingAutoDuration_ = nullptr;
    QObject* recordingEncodingType_ = nullptr;
    QObject* recordingResolution_ = nullptr;
    QObject* recordingFPS_ = nullptr;
    int recordingBitrate_ = 0;
    int recordingShowEncoderCapWarning_ = 0;
};

} // namespace UI_Dvr
