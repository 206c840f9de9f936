// The host's composition: which object stands behind each accessor of the
// service locator, what it is wired to, and the order in which the owners
// let go of them.
#include "core/ServiceLocator.h"

#include <cstdlib>
#include <memory>

#include "app/HostHotKeyConditions.h"
#include "core/Configurations.h"
#include "control/DVRManager.h"
#include "control/base/PipelineStatistics.h"
#include "core/EventManager.h"
#include "core/HotKeyManager.h"
#include "core/LocalizationServices.h"
#include "core/MousePosManager.h"
#include "core/SystemServices.h"
#include "HostPipProbe.h"
#include "core/base/RecursiveLock.h"

namespace Core {
namespace ServiceLocator {

namespace {

std::unique_ptr<RecursiveLock> g_lock;
std::unique_ptr<EventManager> g_eventManager;
std::unique_ptr<Configurations> g_configurations;
std::unique_ptr<MousePosManager> g_mousePosManager;
std::unique_ptr<SystemServices> g_systemServices;
std::unique_ptr<DVRManager> g_dvrManager;
std::unique_ptr<HotKeyManager> g_hotKeyManager;
std::unique_ptr<LocalizationServices> g_localizationServices;

void AtExit() {
    Teardown();
    g_lock.reset();
}

// Made before the program entry runs, so every accessor finds it. The exit
// handler is registered after the owners above are made, so it runs before
// they are destroyed and the teardown keeps its order.
struct StaticInit {
    StaticInit() {
        g_lock = std::make_unique<RecursiveLock>();
        std::atexit(&AtExit);
    }
} g_staticInit;

template <typename T, typename Make> T* Get(std::unique_ptr<T>& slot, Make make) {
    ScopedLock guard(g_lock.get());
    if (!slot) slot = make();
    return slot.get();
}

template <typename T> T* Get(std::unique_ptr<T>& slot) {
    return Get(slot, [] { return std::make_unique<T>(); });
}

} // namespace

EventManager* GetEventManager() { return Get(g_eventManager); }

Configurations* GetConfigurations() { return Get(g_configurations); }

MousePosManager* GetMousePosManager() { return Get(g_mousePosManager); }

SystemServices* GetSystemServices() {
    return Get(g_systemServices, [] {
        SetPipProbe(HostPipProbe());
        return std::make_unique<SystemServices>();
    });
}

DVRManager* GetDVRManager() { return Get(g_dvrManager); }

HotKeyManager* GetHotKeyManager() {
    return Get(g_hotKeyManager, [] { return std::make_unique<HotKeyManager>(HostHotKeyConditions()); });
}

LocalizationServices* GetLocalizationServices() { return Get(g_localizationServices); }

PipelineStatistics* GetPipelineStatistics() {
    ScopedLock guard(g_lock.get());
    static PipelineStatistics* store = new PipelineStatistics();
    return store;
}

void Teardown() {
    ScopedLock guard(g_lock.get());
    g_dvrManager.reset();
    g_configurations.reset();
    g_systemServices.reset();
    g_hotKeyManager.reset();
    g_mousePosManager.reset();
    g_localizationServices.reset();
    g_eventManager.reset();
}

} // namespace ServiceLocator
} // namespace Core
