#include "QmlCommonResources.h"

#include "QkSliderControl.h"
#include "QkStyleSet.h"
#include "QkThemeCache.h"

#include <QtGlobal>

static void InitQmlCommonResource() { Q_INIT_RESOURCE(QmlCommon); }

namespace UI_Common {

void QmlCommonResources::Init() {
    InitQmlCommonResource();
    QkThemeCache::Register();
    QkSliderControl::Register();
    QkStyleSet::Register();
}

} // namespace UI_Common
