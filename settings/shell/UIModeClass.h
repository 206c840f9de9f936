#pragma once

#include <QObject>

namespace UI_Common {

// Holder of the UI modes for QML ("UIModes"); values of Foundations::UIModes.
class UIModeClass : public QObject {
    Q_OBJECT
public:
    enum UIModesForQML {
        UIMode_Window = 1,
        UIMode_InContent = 2,
    };
    Q_ENUM(UIModesForQML)

    using QObject::QObject;
};

} // namespace UI_Common
