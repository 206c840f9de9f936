#pragma once
// Fills the recording page's three settings models and its hotkey rows from
// the host's values under the recorder key, so the pages show what the host
// will use; and the small writers the page's change handlers share.
#include <QList>
#include <QObject>
#include <QString>

#include "DvrEncoderLimits.h"
#include "DvrOptionTables.h"
#include "DvrPageServices.h"
#include "DvrPresetRows.h"

namespace UI_Dvr {

class DvrModel;
class DvrGlobalSettingsModel;
class DvrStreamingSettingsModel;

class DvrSettingsPopulation {
public:
    DvrSettingsPopulation(DvrModel* model, const EncoderLimits* limits, const DvrPageServices* services)
        : model_(model), limits_(limits), services_(services) {}

    void PopulateGlobalSettings();
    void PopulateRecordingSettings();
    void PopulateStreamingSettings();
    void PopulateTwitchIngestServers() { PopulateIngestServers(true); }
    void PopulateMixerIngestServers() { PopulateIngestServers(false); }
    // The hotkey rows of the hotkey page, in the order the page finds them.
    QList<QObject*> BuildHotkeyList();

    // A RecordingWarningID for a resolution text and frame rate.
    int GetEncoderCapWarning(const QString& resolution, int frameRate) const;
    DvrOptionFacts OptionFacts() const;

    // REG_SZ under the recorder key; a text over 259 characters is refused.
    static bool WriteDvrString(const char16_t* name, const QString& text);
    static bool WriteCameraRect(const DvrGlobalSettingsModel* model, bool custom);
    static bool WriteChatRect(const DvrStreamingSettingsModel* model, bool custom);

    // Which registry values and option rows make up a page's profile choice.
    struct ProfileNames;

private:
    // A page's profile row and the resolution and frame rate it selects.
    struct ProfileChoice {
        QObject* profile = nullptr;
        bool custom = false;
        DvrPresetRows preset;
        QString resolutionText;
        QObject* resolution = nullptr;
        int frameRateValue = 0;
        QObject* frameRate = nullptr;
    };
    template <typename Presets> ProfileChoice ChooseProfile(const Presets& presets, const ProfileNames& names);
    QObject* OptionModel(int pageKind, int id, const QString& current, bool visible = true);
    QObject* OptionModel(int pageKind, int id, int current);
    void PopulateIngestServers(bool twitch);
    bool NewerRelease() const;

    DvrModel* model_;
    const EncoderLimits* limits_;
    const DvrPageServices* services_;
};

} // namespace UI_Dvr
