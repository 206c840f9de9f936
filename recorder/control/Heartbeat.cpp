#include "control/Heartbeat.h"

#include <utility>

#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Core {

Heartbeat::Heartbeat(Wiring wiring, DWORD intervalMs) : wiring_(std::move(wiring)), intervalMs_(intervalMs) {}

void Heartbeat::Run() {
    Sleep(intervalMs_);
    while (!Beat()) Sleep(intervalMs_);
}

bool Heartbeat::Beat() {
    HWND window = wiring_.window ? wiring_.window() : nullptr;
    SetLastError(ERROR_SUCCESS);
    LRESULT sent =
        SendMessageTimeoutW(window, DVR_EVENT_HEARTBEAT, 0, 0, SMTO_NOTIMEOUTIFNOTHUNG, intervalMs_, nullptr);
    if (sent != 0) {
        timeouts_ = 0;
    } else if (GetLastError() == ERROR_TIMEOUT) {
        bool busy = wiring_.controllerBusy && wiring_.controllerBusy();
        if (!busy || timeouts_ >= kBusyTimeoutsTolerated) {
            SetEvent(wiring_.restartEvent);
            Logger::LogError(kDvrManagerComponent, "DVR main thread failed to respond to heartbeat");
            return true;
        }
        ++timeouts_;
        Logger::LogDebug(kDvrManagerComponent, "DVR is not responding while saving file %d", timeouts_);
    }
    return WaitForSingleObject(wiring_.exitEvent, 0) == WAIT_OBJECT_0;
}

} // namespace Core
