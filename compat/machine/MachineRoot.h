#pragma once
// The machine root: the one folder that holds everything the stand-in layers
// keep (registry hives, kernel-object and window directories, the user's
// folders, machine.json). VALTOR_ROOT names it; unset, it is
// $XDG_STATE_HOME/valtor (~/.local/state/valtor). Everything in it is created
// readable by the user alone.
#include <filesystem>
#include <string>
#include <string_view>

namespace valtor::machine {

// The root folder, created (with a default machine.json) on first use. The
// environment is read once per process.
const std::filesystem::path& Root();

// The root a process without VALTOR_ROOT uses, from this process's
// environment; neither created nor cached.
std::filesystem::path DefaultRoot();

// A folder under the root given by a relative path ("registry", "kobj",
// "user/AppData/Local"), created with user-only permissions if missing.
std::filesystem::path Folder(std::string_view relative);

// Creates a folder and every missing folder above it readable by the user
// alone, whatever the umask; folders that exist are left as they are. True
// when the folder exists afterwards.
bool CreateUserOnlyFolders(const std::filesystem::path& dir);

// The description of the simulated hardware; see DefaultMachineJson().
std::filesystem::path MachineJsonPath();

// The machine.json written on first use: one newest-generation GPU and two
// displays.
std::string_view DefaultMachineJson();

// Writes a file atomically (temporary file, flush, rename) with user-only
// permissions. Returns false and leaves the old file in place on failure.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace valtor::machine
