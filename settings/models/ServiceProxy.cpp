#include "ServiceProxy.h"

#include <windows.h>

namespace UI_Launcher {

namespace {

using VoidCall = int (*)();
using GetStatusCall = int (*)(unsigned char*);
using SetStatusCall = int (*)(unsigned char);

} // namespace

ServiceProxy::~ServiceProxy() {
    Uninitialize();
    if (module_) FreeLibrary(static_cast<HMODULE>(module_));
}

bool ServiceProxy::Load(const QString& path) {
    if (module_ || path.isEmpty()) return module_ != nullptr;
    module_ = LoadLibraryW(path.toStdU16String().c_str());
    return module_ != nullptr;
}

void* ServiceProxy::Resolve(const char* name) const {
    return module_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name)) : nullptr;
}

bool ServiceProxy::QueryStatus() {
    auto initialize = reinterpret_cast<VoidCall>(Resolve("InitializeVL7Service"));
    auto getStatus = reinterpret_cast<GetStatusCall>(Resolve("GetVL7FeatureStatus"));
    if (!initialize || !getStatus) return false;
    if (!initialised_) {
        initialize();
        initialised_ = true;
    }
    unsigned char enabled = 0;
    return getStatus(&enabled) == 0 && enabled != 0;
}

void ServiceProxy::SetStatus(bool enabled) {
    if (auto setStatus = reinterpret_cast<SetStatusCall>(Resolve("SetVL7FeatureStatus"))) setStatus(enabled ? 1 : 0);
}

void ServiceProxy::Uninitialize() {
    if (!initialised_) return;
    initialised_ = false;
    if (auto uninitialize = reinterpret_cast<VoidCall>(Resolve("UnInitializeVL7Service"))) uninitialize();
}

} // namespace UI_Launcher
