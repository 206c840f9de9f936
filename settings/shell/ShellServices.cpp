#include "ShellServices.h"

#include <atomic>

namespace UI_Common {

namespace {
std::atomic<ShellServices*> g_services{nullptr};
}

void ShellServices::Install(ShellServices* services) { g_services.store(services); }

ShellServices* ShellServices::Current() { return g_services.load(); }

} // namespace UI_Common
