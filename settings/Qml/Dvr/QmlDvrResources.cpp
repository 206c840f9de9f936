/*
 * Registers the QmlDvr resources outside the namespace, where Q_INIT_RESOURCE has to stand.
 */
#include "QmlDvrResources.h"

#include <QtGlobal>

static void InitQmlDvrResource() { Q_INIT_RESOURCE(QmlDvr); }

namespace UI_Common {

void QmlDvrResources::Init() { InitQmlDvrResource(); }

} // namespace UI_Common
