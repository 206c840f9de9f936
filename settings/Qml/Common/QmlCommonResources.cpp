#include "QmlCommonResources.h"

#include "QkSliderControl.h"
#include "QkThemeCache.h"

#include <QtGlobal>

static void InitQmlCommonResource() { Q_INIT_RESOURCE(QmlCommon); }

namespace UI_Common {

void QmlCommonResources::Init() {
    InitQmlCommonResource();
    QkThemeCache::Register();
    QkSliderControl::Register();
}

} // namespace UI_Common
