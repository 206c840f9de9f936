#pragma once
// Which processes of the host belong to this process's machine root. A root
// is one simulated machine: the process list, OpenProcess by id and the
// per-process counters show only its processes, so programs (and tests) on
// different roots never see each other.
//
// A process is on the root that VALTOR_ROOT names in the environment it was
// started with (/proc/<pid>/environ, what the exec that started it passed).
// A process whose start-up environment names no root (a fork of a program
// that set the variable itself, as the test runner does, or any other
// program of the host) is on the root of its nearest ancestor that is the
// caller or names a root; with neither, on the default root. The caller is
// always on its own root. A program the layer starts carries the caller's
// VALTOR_ROOT even when given an environment block without it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace win32 {

class RootProcesses {
public:
    // Against this process's root.
    RootProcesses();
    // Against the given root folder (for the layer's tests); `self` counts as
    // a member whatever its environment says.
    RootProcesses(std::string root, uint32_t self);

    // Decisions are kept for the object's life: make one per query.
    bool Includes(uint32_t pid);

private:
    // The root named by the process's start-up environment; nothing when it
    // names none or cannot be read.
    static std::optional<std::string> NamedRoot(uint32_t pid);
    bool SameFolder(const std::string& other) const;

    std::string root_;
    bool rootIsDefault_;
    uint32_t self_;
    std::map<uint32_t, bool> known_;
};

} // namespace win32
