#pragma once
// The accessors of every process-wide singleton. Each is created on first use
// under one global recursive lock by the factory provided for its type;
// Teardown deletes them all in one fixed order. The core's own singletons
// have accessors of their own; everything above the core is provided by the
// composition and reached through Get.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace Core {
class CommandLineArgs;
class ErrorFlags;
class EventManager;
class Lifecycle;
class RegistryConfig;

class ServiceLocator {
public:
    // A singleton as the locator holds it, with the deletion of its own type.
    using Object = std::unique_ptr<void, void (*)(void*)>;

    static CommandLineArgs* GetCommandLine();
    static RegistryConfig* GetRegistryConfig();
    static ErrorFlags* GetErrorFlags();
    static EventManager* GetEventManager();
    static Lifecycle* GetLifecycle();

    // The singleton of type T, created by its factory on the first call; null
    // when no factory was provided for T.
    template <typename T> static T* Get() { return static_cast<T*>(GetOrCreate(std::type_index(typeid(T)))); }

    // Makes T available through Get under the name the teardown order and its
    // observer use. A second provision of a type replaces its factory; an
    // object already made stays until Teardown.
    template <typename T> static void Provide(const char* name, std::function<std::unique_ptr<T>()> factory) {
        AddFactory(std::type_index(typeid(T)), name, [factory = std::move(factory)]() -> Object {
            return Object(factory().release(), [](void* object) { delete static_cast<T*>(object); });
        });
    }
    template <typename T> static void Provide(const char* name) {
        Provide<T>(name, [] { return std::make_unique<T>(); });
    }

    // The names in the order Teardown deletes them. Until it is set the core's
    // own singletons go in their own order; singletons the order does not name
    // go after those it names, the latest created first.
    static void SetTeardownOrder(std::vector<std::string> names);
    static void Teardown();
    // Called with the type name just before each deletion of the teardown
    // (tests observe the order through it).
    static void SetTeardownObserver(std::function<void(const char*)> observer);

private:
    static void* GetOrCreate(std::type_index type);
    static void AddFactory(std::type_index type, const char* name, std::function<Object()> factory);
};

} // namespace Core
