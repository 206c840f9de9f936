// The LED cube part of the system services: finding the cube and the clips it
// holds, and forwarding clip requests to it.
#include <string>
#include <vector>

#include "core/SystemServices.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Core {

void SystemServices::DetectLedCube() {
    ledCube_.ResetClips();
    int32_t hardware = -1;
    int32_t software = -1;
    int32_t serial = -1;
    if (Utilities::Prismelo::QueryIdentity(&hardware, &software, &serial) != 0) {
        ledCube_.SetVersions(-1, -1, -1);
        ledCube_.SetConnected(false);
        Logger::LogError(kSystemServicesComponent, "Prismelo is not connected or not avalable");
        return;
    }
    ledCube_.SetVersions(hardware, software, serial);
    ledCube_.SetConnected(true);
    Logger::LogDebug(kSystemServicesComponent,
                     "Prismelo is connected  hardwarVersion=%d, softwareVerion=%d, serialNo=%d", hardware, software,
                     serial);
    std::vector<std::string> clips;
    if (Utilities::Prismelo::ListClips(&clips) != 0) {
        ledCube_.SetConnected(false);
        Logger::LogError(kSystemServicesComponent, "No video files avalable in Prismelo");
        return;
    }
    for (const std::string& clip : clips) ledCube_.FindClip(clip);
}

void SystemServices::SendLedCubeCommand(int32_t clip, int32_t action, bool flag) {
    ScopedLock guard(&lock_);
    // A cube once found and listed is kept; until then every request looks.
    if (!ledCube_.IsConnected()) DetectLedCube();
    SubscribeSystemEvents();
    if (!ledCube_.IsConnected() || !ledCube_.IsClipAvailable(clip)) return;
    if (action == 0) {
        ledCube_.AddVideoFile(clip, flag);
    } else if (action == 1) {
        ledCube_.RemoveVideoFile(clip);
    }
}

Utilities::Prismelo SystemServices::GetLedCube() {
    ScopedLock guard(&lock_);
    return ledCube_;
}

} // namespace Core
