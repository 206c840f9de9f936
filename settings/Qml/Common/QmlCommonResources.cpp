/*
 * Loads the shared controls' resources and registers their C++ types with QML.
 */
#include "QmlCommonResources.h"

#include "QkSliderControl.h"
#include "QkStyleSet.h"
#include "QkThemeCache.h"
#include "QkTickMarks.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must not be used inside a namespace, hence this global function.
static void InitQmlCommonResource() { Q_INIT_RESOURCE(QmlCommon); }

namespace UI_Common {

void QmlCommonResources::Init() {
    InitQmlCommonResource();
    QkThemeCache::Register();
    QkSliderControl::Register();
    QkStyleSet::Register();
    QkTickMarks::Register();
}

} // namespace UI_Common
