#pragma once

#include <QObject>

namespace Utilities {

// Holder of the hotkey ids of the hotkey manager for QML ("HotkeyID").
class HotkeyIDClass : public QObject {
    Q_OBJECT
public:
    enum HotkeyID {
        HK_DVR_Toolbar = 0,
        HK_DVR_ManualRecord = 1,
        HK_DVR_AutoRecord = 2,
        HK_DVR_Streaming = 3,
        HK_DVR_ScreenCapture = 4,
        HK_DVR_Microphone = 5,
        HK_DVR_Camera = 6,
        HK_DVR_RegionRecord = 7,
        HK_DVR_RegionStreaming = 8,
        HK_DVR_PushToTalk = 9,
        HK_DVR_OpenVY = 10,
        HK_DVR_PerfRecording = 11,
        HK_DVR_PerfUI = 12,
        HK_SNELV_ToggleKey = 13,
        HK_COUNT = 14, // number of ids, not a hotkey
    };
    Q_ENUM(HotkeyID)

    using QObject::QObject;
};

} // namespace Utilities
