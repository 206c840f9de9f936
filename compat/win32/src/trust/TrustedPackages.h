#pragma once
// The machine's trusted packages: the SHA-256 digests machine.json lists.
#include <filesystem>
#include <optional>
#include <string>

namespace win32::trust {

// Lower-case hex SHA-256 of the file's bytes; nothing when it cannot be read.
std::optional<std::string> FileDigest(const std::filesystem::path& file);
// Whether machine.json's "trustedPackages" lists the digest (case ignored).
bool IsTrustedDigest(const std::string& digest);

} // namespace win32::trust
