#include "QmlLauncherResources.h"

#include <QtGlobal>

static void InitQmlLauncherResource() { Q_INIT_RESOURCE(QmlLauncher); }

namespace UI_Common {

void QmlLauncherResources::Init() { InitQmlLauncherResource(); }

} // namespace UI_Common
