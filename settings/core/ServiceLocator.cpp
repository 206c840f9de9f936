#include "ServiceLocator.h"

#include <algorithm>
#include <map>

#include "CommandLineArgs.h"
#include "ComponentId.h"
#include "ErrorFlags.h"
#include "EventManager.h"
#include "Lifecycle.h"
#include "Logger.h"
#include "RecursiveLock.h"
#include "RegistryConfig.h"

namespace Core {

namespace {

// Created by the first accessor call, not during static initialisation: the
// platform layer must not be touched before the entry function runs, since
// it fixes its machine root on first use. Like the lock, the table lives to
// the end of the process: what no teardown deleted is left to the process's
// end, when the platform layer may already be gone.
RecursiveLock* LocatorLock() {
    static RecursiveLock* lock = [] {
        auto* l = new RecursiveLock;
        l->Initialize();
        return l;
    }();
    return lock;
}

struct Slot {
    std::string name;
    std::function<ServiceLocator::Object()> factory;
    ServiceLocator::Object object{nullptr, nullptr};
    uint64_t creation = 0;
};

struct Table {
    std::map<std::type_index, Slot> slots;
    std::vector<std::string> teardownOrder;
    std::function<void(const char*)> observer;
    uint64_t creations = 0;
};

template <typename T> void AddOwn(Table& table, const char* name) {
    Slot& slot = table.slots[std::type_index(typeid(T))];
    slot.name = name;
    slot.factory = [] { return ServiceLocator::Object(new T(), [](void* object) { delete static_cast<T*>(object); }); };
}

// Call with the lock held.
Table& TheTable() {
    static Table& table = []() -> Table& {
        auto* t = new Table;
        AddOwn<CommandLineArgs>(*t, "Core::CommandLineArgs");
        AddOwn<RegistryConfig>(*t, "Core::RegistryConfig");
        AddOwn<ErrorFlags>(*t, "Core::ErrorFlags");
        AddOwn<EventManager>(*t, "Core::EventManager");
        AddOwn<Lifecycle>(*t, "Core::Lifecycle");
        t->teardownOrder = {"Core::RegistryConfig", "Core::ErrorFlags", "Core::CommandLineArgs", "Core::Lifecycle",
                            "Core::EventManager"};
        return *t;
    }();
    return table;
}

} // namespace

CommandLineArgs* ServiceLocator::GetCommandLine() { return Get<CommandLineArgs>(); }
RegistryConfig* ServiceLocator::GetRegistryConfig() { return Get<RegistryConfig>(); }
ErrorFlags* ServiceLocator::GetErrorFlags() { return Get<ErrorFlags>(); }
EventManager* ServiceLocator::GetEventManager() { return Get<EventManager>(); }
Lifecycle* ServiceLocator::GetLifecycle() { return Get<Lifecycle>(); }

void* ServiceLocator::GetOrCreate(std::type_index type) {
    ScopedLock guard(LocatorLock());
    Table& table = TheTable();
    auto it = table.slots.find(type);
    if (it == table.slots.end()) {
        Logger::LogError(component_id_unknown, L"No singleton of type %s is provided", type.name());
        return nullptr;
    }
    // The factory may reach other singletons; the slot stays where it is while
    // they are added beside it.
    Slot& slot = it->second;
    if (!slot.object) {
        Object made = slot.factory();
        slot.object = std::move(made);
        slot.creation = ++table.creations;
    }
    return slot.object.get();
}

void ServiceLocator::AddFactory(std::type_index type, const char* name, std::function<Object()> factory) {
    ScopedLock guard(LocatorLock());
    Slot& slot = TheTable().slots[type];
    slot.name = name;
    slot.factory = std::move(factory);
}

void ServiceLocator::SetTeardownOrder(std::vector<std::string> names) {
    ScopedLock guard(LocatorLock());
    TheTable().teardownOrder = std::move(names);
}

void ServiceLocator::SetTeardownObserver(std::function<void(const char*)> observer) {
    ScopedLock guard(LocatorLock());
    TheTable().observer = std::move(observer);
}

void ServiceLocator::Teardown() {
    ScopedLock guard(LocatorLock());
    Table& table = TheTable();
    auto destroy = [&](Slot& slot) {
        if (!slot.object) return;
        if (table.observer) table.observer(slot.name.c_str());
        slot.object.reset();
    };
    for (const std::string& name : table.teardownOrder)
        for (auto& [type, slot] : table.slots)
            if (slot.name == name) destroy(slot);
    std::vector<Slot*> rest;
    for (auto& [type, slot] : table.slots)
        if (slot.object) rest.push_back(&slot);
    std::sort(rest.begin(), rest.end(), [](const Slot* a, const Slot* b) { return a->creation > b->creation; });
    for (Slot* slot : rest) destroy(*slot);
}

} // namespace Core
