#pragma once
// What the recording page model asks of the recording feature page: its
// twelve operations, in this order. All run on the UI thread and return when
// their work is done.
#include <QString>

#include "DvrEnumTypes.h"

namespace UI_Dvr {

using GlobalSettingID = GlobalSettingIDClass::GlobalSettingID;
using RecordingSettingID = RecordingSettingIDClass::RecordingSettingID;
using StreamingSettingID = StreamingSettingIDClass::StreamingSettingID;

class IDvrUI {
public:
    virtual ~IDvrUI() = default;

    // The enabled state that results.
    virtual bool DvrEnabledChanged(bool enable) = 0;
    virtual void DvrGlobalSettingChanged(GlobalSettingID id, int value, const QString& text) = 0;
    virtual void DvrRecordingSettingChanged(RecordingSettingID id, int index, int value, const QString& text) = 0;
    virtual void DvrStreamingSettingChanged(StreamingSettingID id, int index, int value, const QString& text) = 0;
    virtual void DvrHotkeySettingChanged(int hotkeyId, int key, int modifiers, int nativeScanCode, const QString& text,
                                         int mouseButton) = 0;
    virtual void OpenOutputFolder() = 0;
    // A page index 0-3, or -1 for every page.
    virtual void DeleteUserRegkeys(int page) = 0;
    virtual void LaunchDvrInstaller() = 0;
    virtual void ConnectStreaming(StreamingSettingID id) = 0;
    virtual void FacebookPrivacy() = 0;
    virtual void DvrCommand(const QString& word) = 0;
    virtual void DisconnectStreaming(StreamingSettingID id) = 0;
};

} // namespace UI_Dvr
