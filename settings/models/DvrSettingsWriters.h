#pragma once
// The recording page's writers: each change a page sends is stored under
// the recorder key in the form the host reads, and the settings model
// follows only once the value is stored.
#include <QString>

#include <functional>

#include "DvrPageServices.h"
#include "IDvrUI.h"

namespace UI_Dvr {

class DvrModel;
class DvrSettingsPopulation;

class DvrSettingsWriters {
public:
    // `reload` marks the page dirty and refreshes it from the registry.
    DvrSettingsWriters(DvrModel* model, const DvrPageServices* services, std::function<void()> reload)
        : model_(model), services_(services), reload_(std::move(reload)) {}

    void DvrGlobalSettingChanged(GlobalSettingID id, int value, const QString& text);
    void DvrRecordingSettingChanged(RecordingSettingID id, int index, int value, const QString& text);
    void DvrStreamingSettingChanged(StreamingSettingID id, int index, int value, const QString& text);
    void DvrHotkeySettingChanged(int id, int key, int modifiers, int scanCode, const QString& text, int mouseButton);
    void DeleteUserRegkeys(int page);

private:
    DvrModel* model_;
    const DvrPageServices* services_;
    std::function<void()> reload_;
};

} // namespace UI_Dvr
