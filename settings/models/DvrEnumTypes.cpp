/*
 * Makes the enumeration classes known to QML under the names the pages import, together with two
 * types that QkQmlTypes registers itself.
 */
#include "DvrEnumTypes.h"

#include <QtQml>

#include <mutex>

#include "QkQmlTypes.h"

namespace UI_Dvr {

namespace {

// Each type needs a flag of its own: with a shared one, only the first type would be registered.
// The flags are static in the caller, so they last for the whole process.
template <typename T> void RegisterOnce(std::once_flag& flag, const char* name) {
    std::call_once(flag, [name] { qmlRegisterType<T>(UI_Common::QkQmlTypes::ModuleName, 1, 0, name); });
}

} // namespace

void RegisterDvrQmlTypes() {
    static std::once_flag warning, cameraSize, location, chatSize, page, global, recording, streaming, keyColor,
        keyStrength;
    RegisterOnce<RecordingWarningIDClass>(warning, "RecordingWarningID");
    RegisterOnce<CameraSizeClass>(cameraSize, "DvrCameraSize");
    RegisterOnce<OverlayLocationClass>(location, "DvrOverlayLocation");
    RegisterOnce<ChatSizeClass>(chatSize, "DvrChatSize");
    RegisterOnce<PageIndexClass>(page, "DvrPageIndex");
    RegisterOnce<GlobalSettingIDClass>(global, "DvrGlobalSettingID");
    RegisterOnce<RecordingSettingIDClass>(recording, "DvrRecordingSettingID");
    RegisterOnce<StreamingSettingIDClass>(streaming, "DvrStreamingSettingID");
    // No flag here guards these two, so they are called on each run.
    UI_Common::QkQmlTypes::RegisterHotkeyIdType();
    UI_Common::QkQmlTypes::RegisterApplicationItemType();
    RegisterOnce<ChromaKeyColorClass>(keyColor, "DvrChromaKeyColor");
    RegisterOnce<ChromaKeyStrengthClass>(keyStrength, "DvrChromaKeyStrength");
}

} // namespace UI_Dvr
