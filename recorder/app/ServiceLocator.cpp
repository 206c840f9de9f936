// The host's composition: which object stands behind each accessor of the
// service locator, what it is wired to, and the order in which they go.
#include "core/ServiceLocator.h"

#include <cstdlib>

#include "app/HostHotKeyConditions.h"
#include "core/Configurations.h"
#include "core/DVRManager.h"
#include "core/EventManager.h"
#include "core/HotKeyManager.h"
#include "core/LocalizationServices.h"
#include "core/MousePosManager.h"
#include "core/SystemServices.h"
#include "core/base/RecursiveLock.h"

namespace Core {
namespace ServiceLocator {

namespace {

RecursiveLock* g_lock = nullptr;
EventManager* g_eventManager = nullptr;
Configurations* g_configurations = nullptr;
MousePosManager* g_mousePosManager = nullptr;
SystemServices* g_systemServices = nullptr;
DVRManager* g_dvrManager = nullptr;
HotKeyManager* g_hotKeyManager = nullptr;
LocalizationServices* g_localizationServices = nullptr;

void AtExit() {
  Teardown();
  delete g_lock;
  g_lock = nullptr;
}

// Made before the program entry runs, so every accessor finds it.
struct StaticInit {
  StaticInit() {
    g_lock = new RecursiveLock();
    std::atexit(&AtExit);
  }
} g_staticInit;

template <typename T>
T* Get(T*& slot) {
  ScopedLock guard(g_lock);
  if (!slot) slot = new T();
  return slot;
}

}  // namespace

EventManager* GetEventManager() { return Get(g_eventManager); }

Configurations* GetConfigurations() { return Get(g_configurations); }

MousePosManager* GetMousePosManager() { return Get(g_mousePosManager); }

SystemServices* GetSystemServices() { return Get(g_systemServices); }

DVRManager* GetDVRManager() { return Get(g_dvrManager); }

HotKeyManager* GetHotKeyManager() {
  ScopedLock guard(g_lock);
  if (!g_hotKeyManager) g_hotKeyManager = new HotKeyManager(HostHotKeyConditions());
  return g_hotKeyManager;
}

LocalizationServices* GetLocalizationServices() { return Get(g_localizationServices); }

void Teardown() {
  ScopedLock guard(g_lock);
  delete g_dvrManager;
  g_dvrManager = nullptr;
  delete g_configurations;
  g_configurations = nullptr;
  delete g_systemServices;
  g_systemServices = nullptr;
  delete g_hotKeyManager;
  g_hotKeyManager = nullptr;
  delete g_mousePosManager;
  g_mousePosManager = nullptr;
  delete g_localizationServices;
  g_localizationServices = nullptr;
  delete g_eventManager;
  g_eventManager = nullptr;
}

}  // namespace ServiceLocator
}  // namespace Core
