#pragma once
// The host's singletons, created on first use under one global recursive
// lock (a constructor may call other accessors) and deleted at exit in a
// fixed order: the settings store before the event manager it subscribes to.
// The services reach each other through these declarations; what stands
// behind each is the host's composition (recorder/app).

class MousePosManager;
class PipelineStatistics;

namespace Core {

class EventManager;
class Configurations;
class SystemServices;
class DVRManager;
class HotKeyManager;
class LocalizationServices;

namespace ServiceLocator {

EventManager* GetEventManager();
Configurations* GetConfigurations();
MousePosManager* GetMousePosManager();
SystemServices* GetSystemServices();
DVRManager* GetDVRManager();
HotKeyManager* GetHotKeyManager();
LocalizationServices* GetLocalizationServices();
// Made on first use and never deleted: pipeline threads may still write
// into it while the process ends.
PipelineStatistics* GetPipelineStatistics();
// Deletes the singletons in teardown order; runs at process exit, and in
// tests between cases.
void Teardown();

} // namespace ServiceLocator
} // namespace Core
