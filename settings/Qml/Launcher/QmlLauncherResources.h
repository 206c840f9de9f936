#pragma once

namespace UI_Common {

// The launcher family's pages (qrc:/Qml/Launcher), pulled in explicitly
// since the linker drops unreferenced static initialisers.
class QmlLauncherResources {
public:
    static void Init();
};

} // namespace UI_Common
