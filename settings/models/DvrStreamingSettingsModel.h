/*
 * Holds what the streaming pages show and signals when it changes. Pages can read the members as
 * Qt properties, while C++ code uses the getters and setters; each setter hands its member, the
 * new value and the matching signal to WriteProperty, or to TakeOptionModel for an option row.
 * Nothing here touches the registry: the writers store a value and then call the setter. Profile,
 * resolution, frame rate and bitrate belong together, since choosing a profile moves the other
 * three.
 */
#pragma once
// The streaming pages' settings: service, servers and keys, profile and
// encoder, the chat overlay and the live video's details, with the preset
// rows behind the profiles.
#include <QObject>
#include <QString>

#include "DvrProfilePresets.h"

#include "DvrPropertyWrite.h"

namespace UI_Dvr {

// QObject has to stay the first base, as Qt's moc requires. DvrProfilePresets brings Presets and
// the applyingPreset flag that the writers use; its 4 agrees with StreamingView, where profiles 0
// to 3 are presets and 4 is Custom. A property with MEMBER and no WRITE can also be set through
// Qt's property system, which changes the member without calling the setter below.
class DvrStreamingSettingsModel : public QObject, public DvrProfilePresets<4> {
    Q_OBJECT
    Q_PROPERTY(QString streamingService MEMBER streamingService_ NOTIFY streamingServiceChanged)
    Q_PROPERTY(QObject* twitchIngestServer MEMBER twitchIngestServer_ NOTIFY twitchIngestServerChanged)
    Q_PROPERTY(QObject* streamingProfile MEMBER streamingProfile_ NOTIFY streamingProfileChanged)
    Q_PROPERTY(QObject* streamingResolution MEMBER streamingResolution_ NOTIFY streamingResolutionChanged)
    Q_PROPERTY(QObject* streamingFPS MEMBER streamingFPS_ NOTIFY streamingFPSChanged)
    Q_PROPERTY(QObject* streamingEncodingType MEMBER streamingEncodingType_ NOTIFY streamingEncodingTypeChanged)
    Q_PROPERTY(int streamingBitrate MEMBER streamingBitrate_ NOTIFY streamingBitrateChanged)
    Q_PROPERTY(bool archiveStreamEnabled MEMBER archiveStreamEnabled_ NOTIFY archiveStreamEnabledChanged)
    Q_PROPERTY(bool streamingShowEncoderCapWarning MEMBER streamingShowEncoderCapWarning_ NOTIFY
                   streamingShowEncoderCapWarningChanged)
    Q_PROPERTY(QObject* streamingAudioBitrate MEMBER streamingAudioBitrate_ NOTIFY streamingAudioBitrateChanged)
    Q_PROPERTY(bool twitchStreamingAllowed MEMBER twitchStreamingAllowed_ NOTIFY twitchStreamingAllowedChanged)
    Q_PROPERTY(QString twitchServer MEMBER twitchServer_ NOTIFY twitchServerChanged)
    Q_PROPERTY(QString twitchKey MEMBER twitchKey_ NOTIFY twitchKeyChanged)
    Q_PROPERTY(bool youtubeStreamingAllowed MEMBER youtubeStreamingAllowed_ NOTIFY youtubeStreamingAllowedChanged)
    Q_PROPERTY(QString youtubeServer MEMBER youtubeServer_ NOTIFY youtubeServerChanged)
    Q_PROPERTY(QString youtubeKey MEMBER youtubeKey_ NOTIFY youtubeKeyChanged)
    Q_PROPERTY(QString customServer MEMBER customServer_ NOTIFY customServerChanged)
    Q_PROPERTY(QString customKey MEMBER customKey_ NOTIFY customKeyChanged)
    Q_PROPERTY(bool stageTenStreamingAllowed MEMBER stageTenStreamingAllowed_ NOTIFY stageTenStreamingAllowedChanged)
    Q_PROPERTY(bool sinaWeiboStreamingAllowed MEMBER sinaWeiboStreamingAllowed_ NOTIFY sinaWeiboStreamingAllowedChanged)
    Q_PROPERTY(bool quanminTVStreamingAllowed MEMBER quanminTVStreamingAllowed_ NOTIFY quanminTVStreamingAllowedChanged)
    Q_PROPERTY(bool youkuStreamingAllowed MEMBER youkuStreamingAllowed_ NOTIFY youkuStreamingAllowedChanged)
    Q_PROPERTY(bool mixerStreamingAllowed MEMBER mixerStreamingAllowed_ NOTIFY mixerStreamingAllowedChanged)
    Q_PROPERTY(bool facebookStreamingAllowed MEMBER facebookStreamingAllowed_ NOTIFY facebookStreamingAllowedChanged)
    Q_PROPERTY(QString facebookTitle MEMBER facebookTitle_ NOTIFY facebookTitleChanged)
    Q_PROPERTY(QString facebookAudience MEMBER facebookAudience_ NOTIFY facebookAudienceChanged)
    Q_PROPERTY(QString facebookDescription MEMBER facebookDescription_ NOTIFY facebookDescChanged)
    Q_PROPERTY(QString mixerServer MEMBER mixerServer_ NOTIFY mixerServerChanged)
    Q_PROPERTY(QString mixerKey MEMBER mixerKey_ NOTIFY mixerKeyChanged)
    Q_PROPERTY(QObject* mixerIngestServer MEMBER mixerIngestServer_ NOTIFY mixerIngestServerChanged)
    Q_PROPERTY(bool chatEnabled MEMBER chatEnabled_ NOTIFY chatEnabledChanged)
    Q_PROPERTY(int chatLocation MEMBER chatLocation_ NOTIFY chatLocationChanged)
    Q_PROPERTY(int chatCustomX MEMBER chatCustomX_ NOTIFY chatCustomXChanged)
    Q_PROPERTY(int chatCustomY MEMBER chatCustomY_ NOTIFY chatCustomYChanged)
    Q_PROPERTY(int chatFontSize MEMBER chatFontSize_ NOTIFY chatFontSizeChanged)
    Q_PROPERTY(bool chatBlurEnabled MEMBER chatBlurEnabled_ NOTIFY chatBlurEnabledChanged)
    Q_PROPERTY(bool streamStatsEnabled MEMBER streamStatsEnabled_ NOTIFY streamStatsEnabledChanged)
    Q_PROPERTY(int chatSize MEMBER chatSize_ NOTIFY chatSizeChanged)
    Q_PROPERTY(int chatCustomWidth MEMBER chatCustomWidth_ NOTIFY chatCustomWidthChanged)
    Q_PROPERTY(int chatCustomHeight MEMBER chatCustomHeight_ NOTIFY chatCustomHeightChanged)

public:
    // A new model has no option rows: every QObject pointer is null until its setter supplies one,
    // so readers must allow for null.
    explicit DvrStreamingSettingsModel(QObject* parent = nullptr) : QObject(parent) {}

    // "none" stands for no service, and choosing it makes the writer clear the custom key as well.
    QString streamingService() const { return streamingService_; }
    // Option rows are handed out as plain QObject pointers. The writers cast them to
    // DvrIntSettingModel and skip the change if the cast gives null.
    QObject* twitchIngestServer() const { return twitchIngestServer_; }
    // The profile, resolution and frame rate rows are needed together: while one of them is null,
    // the writers ignore changes to all three and to the bitrate.
    QObject* streamingProfile() const { return streamingProfile_; }
    QObject* streamingResolution() const { return streamingResolution_; }
    QObject* streamingFPS() const { return streamingFPS_; }
    QObject* streamingEncodingType() const { return streamingEncodingType_; }
    // A plain number with no row behind it. When an edit turns the profile to Custom, this number
    // is stored as WebCustomBitrate, so it has to be kept up to date under presets too.
    int streamingBitrate() const { return streamingBitrate_; }
    // Stored as StreamingArchiveEnabled, with the words in another order than here.
    bool archiveStreamEnabled() const { return archiveStreamEnabled_; }
    bool streamingShowEncoderCapWarning() const { return streamingShowEncoderCapWarning_; }
    // The number behind the choice is stored, as StreamAudioBitRate; the position only moves the
    // row.
    QObject* streamingAudioBitrate() const { return streamingAudioBitrate_; }
    bool twitchStreamingAllowed() const { return twitchStreamingAllowed_; }
    // A text apart from the twitchIngestServer row: choosing an ingest server moves that row and
    // does not set this text.
    QString twitchServer() const { return twitchServer_; }
    QString twitchKey() const { return twitchKey_; }
    bool youtubeStreamingAllowed() const { return youtubeStreamingAllowed_; }
    QString youtubeServer() const { return youtubeServer_; }
    QString youtubeKey() const { return youtubeKey_; }
    QString customServer() const { return customServer_; }
    // Holds the key as it was typed; the writer hands the same text to the protected registry
    // writer before it is set here.
    QString customKey() const { return customKey_; }
    bool stageTenStreamingAllowed() const { return stageTenStreamingAllowed_; }
    bool sinaWeiboStreamingAllowed() const { return sinaWeiboStreamingAllowed_; }
    bool quanminTVStreamingAllowed() const { return quanminTVStreamingAllowed_; }
    bool youkuStreamingAllowed() const { return youkuStreamingAllowed_; }
    bool mixerStreamingAllowed() const { return mixerStreamingAllowed_; }
    bool facebookStreamingAllowed() const { return facebookStreamingAllowed_; }
    QString facebookTitle() const { return facebookTitle_; }
    QString facebookAudience() const { return facebookAudience_; }
    QString facebookDescription() const { return facebookDescription_; }
    // As with Twitch, this text is separate from the row of ingest servers, which
    // mixerIngestServer returns.
    QString mixerServer() const { return mixerServer_; }
    QString mixerKey() const { return mixerKey_; }
    QObject* mixerIngestServer() const { return mixerIngestServer_; }
    bool chatEnabled() const { return chatEnabled_; }
    int chatLocation() const { return chatLocation_; }
    // Both offsets are stored as one text, so the writer reads this one when the other changes: 40
    // here and a new y of 25 give "40,25".
    int chatCustomX() const { return chatCustomX_; }
    int chatCustomY() const { return chatCustomY_; }
    int chatFontSize() const { return chatFontSize_; }
    bool chatBlurEnabled() const { return chatBlurEnabled_; }
    // Stored as ChatShowViewer, although nothing in the name here points to the chat.
    bool streamStatsEnabled() const { return streamStatsEnabled_; }
    // Size 3 is the custom one, for which the writer passes custom as true to WriteChatRect.
    int chatSize() const { return chatSize_; }
    // Width and height are stored together as ChatCustomRect, so a change to one is written with
    // the other as it stands here.
    int chatCustomWidth() const { return chatCustomWidth_; }
    int chatCustomHeight() const { return chatCustomHeight_; }

    // The signal is passed as a member pointer, so each setter must name the signal its Q_PROPERTY
    // declares. With another one, pages bound to the property would not be told.
    void SetStreamingService(const QString& value) {
        WriteProperty(this, streamingService_, value, &DvrStreamingSettingsModel::streamingServiceChanged);
    }
    // Option rows go through TakeOptionModel and not WriteProperty. A new row property should
    // follow the same split.
    void SetTwitchIngestServer(QObject* model) {
        TakeOptionModel(this, twitchIngestServer_, model, &DvrStreamingSettingsModel::twitchIngestServerChanged);
    }
    // Replaces the whole row object. Moving to another profile is done on the row itself with
    // SetCurrentIndex, as the writers do, and does not come through here.
    void SetStreamingProfile(QObject* model) {
        TakeOptionModel(this, streamingProfile_, model, &DvrStreamingSettingsModel::streamingProfileChanged);
    }
    void SetStreamingResolution(QObject* model) {
        TakeOptionModel(this, streamingResolution_, model, &DvrStreamingSettingsModel::streamingResolutionChanged);
    }
    void SetStreamingFPS(QObject* model) {
        TakeOptionModel(this, streamingFPS_, model, &DvrStreamingSettingsModel::streamingFPSChanged);
    }
    void SetStreamingEncodingType(QObject* model) {
        TakeOptionModel(this, streamingEncodingType_, model, &DvrStreamingSettingsModel::streamingEncodingTypeChanged);
    }
    // Apply calls this with the applying flag up for a preset, so a page that answers the signal
    // does not turn the profile to Custom.
    void SetStreamingBitrate(int value) {
        WriteProperty(this, streamingBitrate_, value, &DvrStreamingSettingsModel::streamingBitrateChanged);
    }
    void SetArchiveStreamEnabled(bool value) {
        WriteProperty(this, archiveStreamEnabled_, value, &DvrStreamingSettingsModel::archiveStreamEnabledChanged);
    }
    void SetStreamingShowEncoderCapWarning(bool value) {
        WriteProperty(this, streamingShowEncoderCapWarning_, value,
                      &DvrStreamingSettingsModel::streamingShowEncoderCapWarningChanged);
    }
    // This too takes a new row, not a bitrate; the chosen number lives inside the row.
    void SetStreamingAudioBitrate(QObject* model) {
        TakeOptionModel(this, streamingAudioBitrate_, model, &DvrStreamingSettingsModel::streamingAudioBitrateChanged);
    }
    void SetTwitchStreamingAllowed(bool value) {
        WriteProperty(this, twitchStreamingAllowed_, value, &DvrStreamingSettingsModel::twitchStreamingAllowedChanged);
    }
    void SetTwitchServer(const QString& value) {
        WriteProperty(this, twitchServer_, value, &DvrStreamingSettingsModel::twitchServerChanged);
    }
    void SetTwitchKey(const QString& value) {
        WriteProperty(this, twitchKey_, value, &DvrStreamingSettingsModel::twitchKeyChanged);
    }
    void SetYoutubeStreamingAllowed(bool value) {
        WriteProperty(this, youtubeStreamingAllowed_, value,
                      &DvrStreamingSettingsModel::youtubeStreamingAllowedChanged);
    }
    void SetYoutubeServer(const QString& value) {
        WriteProperty(this, youtubeServer_, value, &DvrStreamingSettingsModel::youtubeServerChanged);
    }
    void SetYoutubeKey(const QString& value) {
        WriteProperty(this, youtubeKey_, value, &DvrStreamingSettingsModel::youtubeKeyChanged);
    }
    void SetCustomServer(const QString& value) {
        WriteProperty(this, customServer_, value, &DvrStreamingSettingsModel::customServerChanged);
    }
    // The writer also calls this with an empty text when the service becomes "none", but only if a
    // key was held.
    void SetCustomKey(const QString& value) {
        WriteProperty(this, customKey_, value, &DvrStreamingSettingsModel::customKeyChanged);
    }
    void SetStageTenStreamingAllowed(bool value) {
        WriteProperty(this, stageTenStreamingAllowed_, value,
                      &DvrStreamingSettingsModel::stageTenStreamingAllowedChanged);
    }
    void SetSinaWeiboStreamingAllowed(bool value) {
        WriteProperty(this, sinaWeiboStreamingAllowed_, value,
                      &DvrStreamingSettingsModel::sinaWeiboStreamingAllowedChanged);
    }
    void SetQuanminTVStreamingAllowed(bool value) {
        WriteProperty(this, quanminTVStreamingAllowed_, value,
                      &DvrStreamingSettingsModel::quanminTVStreamingAllowedChanged);
    }
    void SetYoukuStreamingAllowed(bool value) {
        WriteProperty(this, youkuStreamingAllowed_, value, &DvrStreamingSettingsModel::youkuStreamingAllowedChanged);
    }
    void SetMixerStreamingAllowed(bool value) {
        WriteProperty(this, mixerStreamingAllowed_, value, &DvrStreamingSettingsModel::mixerStreamingAllowedChanged);
    }
    void SetFacebookStreamingAllowed(bool value) {
        WriteProperty(this, facebookStreamingAllowed_, value,
                      &DvrStreamingSettingsModel::facebookStreamingAllowedChanged);
    }
    void SetFacebookTitle(const QString& value) {
        WriteProperty(this, facebookTitle_, value, &DvrStreamingSettingsModel::facebookTitleChanged);
    }
    void SetFacebookAudience(const QString& value) {
        WriteProperty(this, facebookAudience_, value, &DvrStreamingSettingsModel::facebookAudienceChanged);
    }
    // The signal is facebookDescChanged, shorter than the property's name; C++ connections must
    // use that form.
    void SetFacebookDescription(const QString& value) {
        WriteProperty(this, facebookDescription_, value, &DvrStreamingSettingsModel::facebookDescChanged);
    }
    void SetMixerServer(const QString& value) {
        WriteProperty(this, mixerServer_, value, &DvrStreamingSettingsModel::mixerServerChanged);
    }
    void SetMixerKey(const QString& value) {
        WriteProperty(this, mixerKey_, value, &DvrStreamingSettingsModel::mixerKeyChanged);
    }
    void SetMixerIngestServer(QObject* model) {
        TakeOptionModel(this, mixerIngestServer_, model, &DvrStreamingSettingsModel::mixerIngestServerChanged);
    }
    void SetChatEnabled(bool value) {
        WriteProperty(this, chatEnabled_, value, &DvrStreamingSettingsModel::chatEnabledChanged);
    }
    // Takes the same number that the writer stores as ChatOverlayAnchor; it is not converted on
    // the way.
    void SetChatLocation(int value) {
        WriteProperty(this, chatLocation_, value, &DvrStreamingSettingsModel::chatLocationChanged);
    }
    // Changes one half of the offset only. The writer has stored the pair by then, so model and
    // registry agree again after this call.
    void SetChatCustomX(int value) {
        WriteProperty(this, chatCustomX_, value, &DvrStreamingSettingsModel::chatCustomXChanged);
    }
    void SetChatCustomY(int value) {
        WriteProperty(this, chatCustomY_, value, &DvrStreamingSettingsModel::chatCustomYChanged);
    }
    void SetChatFontSize(int value) {
        WriteProperty(this, chatFontSize_, value, &DvrStreamingSettingsModel::chatFontSizeChanged);
    }
    // Stored as ChatBackgroundBlur; the writer passes on any nonzero number as true.
    void SetChatBlurEnabled(bool value) {
        WriteProperty(this, chatBlurEnabled_, value, &DvrStreamingSettingsModel::chatBlurEnabledChanged);
    }
    void SetStreamStatsEnabled(bool value) {
        WriteProperty(this, streamStatsEnabled_, value, &DvrStreamingSettingsModel::streamStatsEnabledChanged);
    }
    // Must be called before WriteChatRect, which is handed this model and so works from the size
    // it holds.
    void SetChatSize(int value) { WriteProperty(this, chatSize_, value, &DvrStreamingSettingsModel::chatSizeChanged); }
    // The writer converts typed text with toInt, so a text that is not a number arrives here as 0.
    void SetChatCustomWidth(int value) {
        WriteProperty(this, chatCustomWidth_, value, &DvrStreamingSettingsModel::chatCustomWidthChanged);
    }
    void SetChatCustomHeight(int value) {
        WriteProperty(this, chatCustomHeight_, value, &DvrStreamingSettingsModel::chatCustomHeightChanged);
    }

    // The chat's size as the host stores it, "width,height".
    QString ChatRectText() const;

signals:
    // One signal for each property, named in its NOTIFY clause. They carry no value, so a receiver
    // reads the getter again. A new property needs its signal here, its Q_PROPERTY line, its
    // setter and its member.
    void streamingServiceChanged();
    void twitchIngestServerChanged();
    void streamingProfileChanged();
    void streamingResolutionChanged();
    void streamingFPSChanged();
    void streamingEncodingTypeChanged();
    void streamingBitrateChanged();
    void archiveStreamEnabledChanged();
    void streamingShowEncoderCapWarningChanged();
    void streamingAudioBitrateChanged();
    void twitchStreamingAllowedChanged();
    void twitchServerChanged();
    void twitchKeyChanged();
    void youtubeStreamingAllowedChanged();
    void youtubeServerChanged();
    void youtubeKeyChanged();
    void customServerChanged();
    void customKeyChanged();
    void stageTenStreamingAllowedChanged();
    void sinaWeiboStreamingAllowedChanged();
    void quanminTVStreamingAllowedChanged();
    void youkuStreamingAllowedChanged();
    void mixerStreamingAllowedChanged();
    void facebookStreamingAllowedChanged();
    void facebookTitleChanged();
    void facebookAudienceChanged();
    // The one signal whose name is not the property's name with Changed added.
    void facebookDescChanged();
    void mixerServerChanged();
    void mixerKeyChanged();
    void mixerIngestServerChanged();
    void chatEnabledChanged();
    void chatLocationChanged();
    void chatCustomXChanged();
    void chatCustomYChanged();
    void chatFontSizeChanged();
    void chatBlurEnabledChanged();
    void streamStatsEnabledChanged();
    void chatSizeChanged();
    void chatCustomWidthChanged();
    void chatCustomHeightChanged();

private:
    // The starting text equals the one the writer compares with, so a model that has not been
    // filled yet already says that no service is chosen.
    QString streamingService_ = QStringLiteral("none");
    // The class has no destructor to delete its rows; what becomes of a replaced one is up to
    // TakeOptionModel.
    QObject* twitchIngestServer_ = nullptr;
    QObject* streamingProfile_ = nullptr;
    QObject* streamingResolution_ = nullptr;
    QObject* streamingFPS_ = nullptr;
    QObject* streamingEncodingType_ = nullptr;
    // 0 until the model is filled. An edit that turns the profile to Custom before then would
    // store this 0 as the custom bitrate.
    int streamingBitrate_ = 0;
    bool archiveStreamEnabled_ = false;
    bool streamingShowEncoderCapWarning_ = false;
    QObject* streamingAudioBitrate_ = nullptr;
    // Twitch, YouTube, Mixer and Facebook start out allowed; the other services start out barred
    // until a setter says otherwise.
    bool twitchStreamingAllowed_ = true;
    QString twitchServer_;
    QString twitchKey_;
    bool youtubeStreamingAllowed_ = true;
    QString youtubeServer_;
    QString youtubeKey_;
    QString customServer_;
    QString customKey_;
    bool stageTenStreamingAllowed_ = false;
    bool sinaWeiboStreamingAllowed_ = false;
    bool quanminTVStreamingAllowed_ = false;
    bool youkuStreamingAllowed_ = false;
    bool mixerStreamingAllowed_ = true;
    bool facebookStreamingAllowed_ = true;
    QString facebookTitle_;
    QString facebookAudience_;
    QString facebookDescription_;
    QString mixerServer_;
    QString mixerKey_;
    QObject* mixerIngestServer_ = nullptr;
    bool chatEnabled_ = false;
    // The numbers below start at 0 and the switches at off, which is what a page shows if it binds
    // before the model is filled.
    int chatLocation_ = 0;
    int chatCustomX_ = 0;
    int chatCustomY_ = 0;
    int chatFontSize_ = 0;
    bool chatBlurEnabled_ = false;
    bool streamStatsEnabled_ = false;
    // ChatRectText passes this size and the two custom dimensions to OverlaySizeText together, so
    // all three should be set before it is called.
    int chatSize_ = 0;
    int chatCustomWidth_ = 0;
    int chatCustomHeight_ = 0;
};

} // namespace UI_Dvr
