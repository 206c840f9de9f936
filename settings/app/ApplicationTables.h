#pragma once
// What the application is made of: the runtimes, shell UIs and application
// UIs in the order the lifecycle registers them, each with its component id,
// the runtimes it needs and how it is made, and the other singletons the
// service locator provides. A feature adds its own files and one row here.
#include <functional>
#include <vector>

#include "IRuntimeLifecycleParticipant.h"
#include "IUIApplicationLifecycleParticipant.h"
#include "IUIShellLifecycleParticipant.h"

namespace Core {

struct ApplicationContext;

template <typename Participant> struct ComponentRow {
    int id;
    // Runtimes registered before this one that it needs initialised first.
    std::vector<int> prerequisites;
    // Gives the service locator the factory of a participant it holds; empty
    // for one the application object owns.
    std::function<void()> provide;
    // Makes the participant (or finds the one the locator holds); the context
    // owns what the locator does not.
    std::function<Participant*(ApplicationContext&)> make;
};

using RuntimeRow = ComponentRow<Foundations::IRuntimeLifecycleParticipant>;
using ShellUIRow = ComponentRow<Foundations::IUIShellLifecycleParticipant>;
using ApplicationUIRow = ComponentRow<Foundations::IUIApplicationLifecycleParticipant>;

const std::vector<RuntimeRow>& RuntimeTable();
const std::vector<ShellUIRow>& ShellUITable();
const std::vector<ApplicationUIRow>& ApplicationUITable();

// Gives the service locator the factory of every singleton above the core
// and the order of the teardown. Repeating it changes nothing.
void ProvideApplicationSingletons();

} // namespace Core
