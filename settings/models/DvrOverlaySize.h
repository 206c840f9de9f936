#pragma once
// The camera's and the chat's size as the host stores it: small, medium and
// large are fixed, anything else is the custom size.
#include <QString>

namespace UI_Dvr {

inline QString OverlaySizeText(int size, int customWidth, int customHeight) {
    switch (size) {
    case 0: return QStringLiteral("240,180");
    case 1: return QStringLiteral("320,240");
    case 2: return QStringLiteral("480,360");
    default: return QStringLiteral("%1,%2").arg(customWidth).arg(customHeight);
    }
}

} // namespace UI_Dvr
