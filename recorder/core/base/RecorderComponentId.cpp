#include "core/base/RecorderComponentId.h"

namespace Core {

const char* RecorderComponentName(int id) {
    static const char* const kNames[kRecorderComponentCount] = {
        "component_id_unknown",
        "system_services_component",
        "oxl_component",
        "eventmanager_component",
        "configurations_component",
        "hotkeymananger_component",
        "dvrmanager_component",
        "pipeline_component",
        "MousePosManager_component",
        "Full_screen_window_componenet",
        "localization_services_component",
    };
    return id >= 0 && id < kRecorderComponentCount ? kNames[id] : kNames[0];
}

} // namespace Core
