#pragma once

namespace UI_Common {

// The recording family's pages (qrc:/Qml/Dvr) and the recording tile's
// icon, pulled in explicitly since the linker drops unreferenced static
// initialisers.
class QmlDvrResources {
public:
    static void Init();
};

} // namespace UI_Common
