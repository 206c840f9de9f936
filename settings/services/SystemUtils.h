#pragma once
// Process, system and web-request helpers of the application. Stateless
// apart from the physical-memory cache.
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace Utilities {

// True while the recording host's resident instance exists.
bool IsRecordingHostRunning();
bool StartDetachedProcess(const QString& program, const QString& argument);
bool FileExists(const QString& path);
bool Is64BitWindows();
bool IsWow64();
// -1 when it cannot be read, 0 when it is not a number.
int GetWindowsBuildNumber();
// Read once and kept for the life of the process.
uint64_t GetTotalPhysicalMemory();
// The user's nation (GEOID_NOT_AVAILABLE when none is set).
long GetUserGeoId();
bool IsUserLocationChina();
// Bytes of this process's private working set from the performance
// counters; 0 when they cannot be read.
uint64_t GetPrivateWorkingSet();
// Whether some running process's executable name starts with the prefix.
bool IsProcessRunning(const std::u16string& prefix);
// Asks the system to restart at once; false (with two log lines) when the
// shutdown privilege cannot be enabled or the request fails.
bool RestartSystem();
// The operating system's name in web requests, from the system services'
// OS type (4 Windows 10 or later, 3 Windows 8.1, 2 Windows 8, 1 Windows 7)
// and the build number; percent-encoded.
QString GetOSNameForUrl(int osType);
// A number of exactly ten digits for web requests that must bypass caches.
int64_t GenerateCacheBuster();
// The colour of graph series `index`; empty outside 0..8.
QString GetGraphColor(int index);
// Device and revision fields of a PCI device instance id; arguments are
// left as they are when the id does not hold them.
void ParsePnpDeviceId(const QString& id, QString* device, QString* revision);
// One "<name>_<value>" field ("VEN", "DEV", "REV", ...) of the second part of
// a PCI device instance id; nothing when absent or without a value.
std::optional<QString> PnpDeviceIdField(const QString& id, const QString& name);

} // namespace Utilities
