/*
 * Registers QmlLauncher and QmlLauncherFont in a function outside the namespace, as
 * Q_INIT_RESOURCE requires.
 */
#include "QmlLauncherResources.h"

#include <QtGlobal>

static void InitQmlLauncherResource() {
    Q_INIT_RESOURCE(QmlLauncher);
    Q_INIT_RESOURCE(QmlLauncherFont);
}

namespace UI_Common {

void QmlLauncherResources::Init() { InitQmlLauncherResource(); }

} // namespace UI_Common
