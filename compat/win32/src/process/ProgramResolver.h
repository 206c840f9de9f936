#pragma once
// How a program named the platform's way ("qvxdvr.exe", "C:\\...\\x.exe",
// "tools/kinrecctl.exe") is found here: the path as given if it is an
// executable file, else the same path without ".exe"; a bare name is looked
// up beside the calling program first, then on PATH.
#include <filesystem>
#include <optional>
#include <string>

namespace win32 {

std::optional<std::filesystem::path> ResolveProgram(const std::string& name, const std::filesystem::path& workDir);
std::filesystem::path CallingProgramFolder();

} // namespace win32
