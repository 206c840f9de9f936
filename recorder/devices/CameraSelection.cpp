#include "devices/CameraSelection.h"

#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"

namespace Devices {

int32_t ChooseCamera(const std::vector<std::u16string>& names, const std::u16string& configured) {
    if (names.empty()) return -1;
    int32_t chosen = -1;
    if (!configured.empty()) {
        for (size_t i = 0; i < names.size(); ++i) {
            Core::Logger::LogDebug(Core::kPipelineComponent, "Camera %s", Core::ToUtf8(names[i]).c_str());
            if (names[i] == configured) chosen = static_cast<int32_t>(i);
        }
    }
    return chosen < 0 ? 0 : chosen;
}

std::vector<std::u16string> EnumerateCameraNames() { return {}; }

} // namespace Devices
