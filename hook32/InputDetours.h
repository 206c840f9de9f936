#pragma once
// The replacements of GetRawInputData and GetRawInputBuffer that withhold the
// game's mouse while blocking is set, and their attach and detach.
namespace hook {

// Attaches both replacements unless they are attached already; on a failed
// commit both real-function pointers stay null.
void InstallInputDetours();
// Detaches whichever is attached; clears the pointers when the commit
// succeeds. Returns false when the replacements stay attached.
bool RemoveInputDetours();

} // namespace hook
