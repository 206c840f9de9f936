/*
 * Gives C++ and QML one set of numbers for the recording settings. Q_ENUM puts each enumeration's
 * keys into its class's meta-object, and RegisterDvrQmlTypes() has to run before a page that uses
 * them is loaded. The setting id enumerations each count from 0, so an id has a meaning only
 * together with its enumeration: 5 is RigInfoEnabled, RecordingResolution or StageTenConnected.
 */
#pragma once
// The numbers the recording pages and models share, by name: pages, setting
// ids, sizes, corners, key colours and warnings. Each class only carries its
// enumeration into QML (module QkQml 1.0); the keys are the names the pages
// use, spelling included.
#include <QObject>

namespace UI_Dvr {

class RecordingWarningIDClass : public QObject {
    Q_OBJECT
public:
    // None is 0, so a warning id can be tested as a plain condition.
    enum RecordingWarningIDs { None = 0, EncoderCapWarning = 1, InGameEncoderCapWarning = 2 };
    Q_ENUM(RecordingWarningIDs)
    using QObject::QObject;
};

class CameraSizeClass : public QObject {
    Q_OBJECT
public:
    // CustomSize is the one value that names no fixed step; the global model keeps a custom width
    // and height beside its camera size.
    enum EnumCameraSize { Small = 0, Medium = 1, Large = 2, CustomSize = 3 };
    Q_ENUM(EnumCameraSize)
    using QObject::QObject;
};

class OverlayLocationClass : public QObject {
    Q_OBJECT
public:
    // The corners follow a pattern: adding 1 goes from left to right and adding 2 from top to
    // bottom, so BottomRight is 3. CustomLocation lies outside it, so test for 4 before taking the
    // value apart.
    enum EnumCameraLocation { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3, CustomLocation = 4 };
    Q_ENUM(EnumCameraLocation)
    using QObject::QObject;
};

class ChatSizeClass : public QObject {
    Q_OBJECT
public:
    // Same keys and numbers as the camera sizes. The enumerations are unscoped, but the classes
    // around them keep the equal names from clashing.
    enum EnumChatSize { Small = 0, Medium = 1, Large = 2, CustomSize = 3 };
    Q_ENUM(EnumChatSize)
    using QObject::QObject;
};

class PageIndexClass : public QObject {
    Q_OBJECT
public:
    // Numbered from 0 without gaps; a new page goes at the end if the present numbers are to hold.
    enum PageIndex { GlobalPageIndex = 0, RecordingPageIndex = 1, StreamingPageIndex = 2, OverlayPageIndex = 3 };
    Q_ENUM(PageIndex)
    using QObject::QObject;
};

class GlobalSettingIDClass : public QObject {
    Q_OBJECT
public:
    // UNKNOWN takes 0, so a zero-initialised id matches no setting. The numbers are written out,
    // so reordering the lines changes nothing, while renumbering changes what QML sees.
    enum GlobalSettingID {
        UNKNOWN = 0,
        DvrEnabled = 1,
        DesktopRecordingEnabled = 2,
        IndicatorEnabled = 3,
        IndicatorLocation = 4,
        RigInfoEnabled = 5,
        RigInfoLocation = 6,
        CameraEnabled = 7,
        CameraLocation = 8,
        CameraCustomX = 9,
        CameraCustomY = 10,
        CameraSize = 11,
        CameraCustomWidth = 12,
        CameraCustomHeight = 13,
        CustomOverlayEnabled = 14,
        CustomOverlayPath = 15,
        OutputFolderPath = 16,
        VideoCaptureDevices = 17,
        AudioCaptureDevices = 18,
        CameraShowOnScreen = 19,
        MicEnabled = 20,
        AudioBoostLevel = 21,
        MicVolumeLevel = 22,
        PushToTalkEnabled = 23,
        CameraOpacity = 24,
        BorderlessEnabled = 25,
        MicrophonePassthroughEnabled = 26,
        ChromaKeyEnabled = 27,
        ChromaKeyColor = 28,
        ChromaKeyStrength = 29,
        ChromaKeyCustom = 30,
    };
    Q_ENUM(GlobalSettingID)
    using QObject::QObject;
};

class RecordingSettingIDClass : public QObject {
    Q_OBJECT
public:
    // Audio bitrate is 2 here but 22 among the streaming ids, so code shared by both pages can't
    // pass a bare number.
    enum RecordingSettingID {
        UNKNOWN = 0,
        RecordingProfile = 1,
        RecordingAudioBitrate = 2,
        InstantReplayEnabled = 3,
        InstantReplayDuration = 4,
        RecordingResolution = 5,
        RecordingFPS = 6,
        RecordingEncodingType = 7,
        RecordingBitrate = 8,
    };
    Q_ENUM(RecordingSettingID)
    using QObject::QObject;
};

class StreamingSettingIDClass : public QObject {
    Q_OBJECT
public:
    // The numbers follow no grouping: the chat settings are 23 to 28 and then 30 to 32, with
    // StreamStatsEnabled at 29 between them. Don't test for a chat setting by range.
    enum StreamingSettingID {
        UNKNOWN = 0,
        StreamingProfile = 1,
        StreamingService = 2,
        YoutubeConnected = 3,
        TwitchConnected = 4,
        StageTenConnected = 5,
        FacebookConnected = 6,
        TwitterConnected = 7,
        SinaWeiboConnected = 8,
        QuanminTVConnected = 9,
        YoukuConnected = 10,
        MixerConnected = 11,
        CustomStreamEnabled = 12,
        CustomServer = 13,
        CustomKey = 14,
        TwitchIngestServer = 15,
        MixerIngestServer = 16,
        StreamingResolution = 17,
        StreamingFPS = 18,
        StreamingEncodingType = 19,
        StreamingBitrate = 20,
        StreamingArchiveEnabled = 21,
        StreamingAudioBitrate = 22,
        ChatEnabled = 23,
        ChatLocation = 24,
        ChatCustomX = 25,
        ChatCustomY = 26,
        ChatFontSize = 27,
        ChatBlurEnabled = 28,
        StreamStatsEnabled = 29,
        ChatSize = 30,
        ChatCustomWidth = 31,
        ChatCustomHeight = 32,
        FacebookTitle = 33,
        FacebookDescription = 34,
        FacebookAudience = 35,
    };
    Q_ENUM(StreamingSettingID)
    using QObject::QObject;
};

class ChromaKeyColorClass : public QObject {
    Q_OBJECT
public:
    // Green is 0, the value the global model's chromaKeyColor starts with.
    enum EnumChromaKeyColor { Green = 0, Blue = 1, Purpple = 2, Custom = 3 };
    Q_ENUM(EnumChromaKeyColor)
    using QObject::QObject;
};

class ChromaKeyStrengthClass : public QObject {
    Q_OBJECT
public:
    // The numbers fall as the strength rises: High is 0 and low is 2, so a greater number means a
    // weaker key.
    enum EnumChromaKeyStrength { High = 0, Medium = 1, low = 2 };
    Q_ENUM(EnumChromaKeyStrength)
    using QObject::QObject;
};

// Registers the ten types in the order the recording page asks for them,
// with the hotkey ids and the application item between the setting ids and
// the key colours. Each type once per process; a second call does nothing.
void RegisterDvrQmlTypes();

} // namespace UI_Dvr
