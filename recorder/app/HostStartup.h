#pragma once
// The host's start before its event loop runs.

namespace Core {

// Binds the display library, starts the logger with its settings, logs a
// failed binding, then makes the core services in the entry's order: event
// manager, hotkey manager, settings store. Returns whether the display
// library is bound.
bool StartCoreServices();

} // namespace Core
