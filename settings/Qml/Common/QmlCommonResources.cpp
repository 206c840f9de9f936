#include "QmlCommonResources.h"

#include <QtGlobal>

static void InitQmlCommonResource() { Q_INIT_RESOURCE(QmlCommon); }

namespace UI_Common {

void QmlCommonResources::Init() { InitQmlCommonResource(); }

} // namespace UI_Common
