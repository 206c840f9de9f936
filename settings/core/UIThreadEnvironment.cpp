/*
 * Sets four Qt variables unconditionally, then adds the Direct3D 9 pair when the system services
 * are found and report type 1.
 */
#include "UIThreadEnvironment.h"

#include <QtGlobal>

#include "RegistryConfig.h"
#include "ServiceLocator.h"
#include "SystemServices.h"

namespace Core {

void PrepareUIThreadEnvironment() {
    qputenv("QT_DEVICE_PIXEL_RATIO", "1");
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("QSG_INFO", "1");
    qputenv("QT_LOGGING_RULES", "qt.qpa.gl=true");
    SystemServices* system = ServiceLocator::Get<SystemServices>();
    // The registry is asked only on type 1; Windows 10's 4 skips it.
    if (system && system->GetOSType() == 1 && ServiceLocator::GetRegistryConfig()->IsWin7Dx9Enabled()) {
        qputenv("QT_ANGLE_PLATFORM", "d3d9");
        qputenv("QSG_RENDER_LOOP", "basic");
    }
}

} // namespace Core
