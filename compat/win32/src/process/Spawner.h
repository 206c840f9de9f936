#pragma once
// Starts a program with an argument vector (never through a shell, so no
// argument can become a command) and reaps it when it ends, keeping its exit
// code for the process handles that ask.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace win32 {

struct SpawnRequest {
    std::filesystem::path program;
    std::vector<std::string> args; // argv[0] included
    std::filesystem::path workDir; // empty: the caller's
    // "NAME=value"; none: the caller's. A block without VALTOR_ROOT gets the
    // caller's, so the child stays on the caller's machine root.
    std::optional<std::vector<std::string>> environment;
};

// Returns the child's pid, or nullopt with errno-like reason in *error.
std::optional<uint32_t> Spawn(const SpawnRequest& request, int* error);

// Exit code of a child started by Spawn once it has ended, else nullopt.
// Also answers for other processes, without an exit code (0) once gone.
std::optional<uint32_t> ExitCodeOf(uint32_t pid, uint64_t startTime);

} // namespace win32
