#pragma once

#include <QObject>

namespace Runtime {

// Holder of the feature support bits for QML ("FeatureSupportModes"). The
// values are single bits that runtimes combine into one support mode.
class FeatureSupportModeClass : public QObject {
    Q_OBJECT
public:
    enum FeatureSupportMode {
        FeatureSupportMode_UNKNOWN = 0,
        FeatureSupportMode_NOTSUPPORTED = 1,
        FeatureSupportMode_SUPPORTED = 2,
        FeatureSupportMode_UIOPENED = 4,
        FeatureSupportMode_TOUCHED = 8,
    };
    Q_ENUM(FeatureSupportMode)

    using QObject::QObject;
};

} // namespace Runtime
