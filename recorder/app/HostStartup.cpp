#include "app/HostStartup.h"

#include "core/ServiceLocator.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/Logger.h"
#include "core/base/LoggerSettings.h"
#include "core/base/RecorderComponentId.h"

namespace Core {

bool StartCoreServices() {
    // The logger's settings fall back to the display driver's key, which only
    // the bound library can name; so bind first and report the failure after.
    bool bound = DisplayLibrary::Load();
    Logger::Initialize(Logger::ReadSettings());
    if (!bound) Logger::LogError(kOxlComponent, "Failed to initialize OXL");
    ServiceLocator::GetEventManager();
    ServiceLocator::GetHotKeyManager();
    ServiceLocator::GetConfigurations();
    return bound;
}

} // namespace Core
