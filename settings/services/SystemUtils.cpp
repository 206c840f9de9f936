/*
 * Answers questions about the running system and process through Win32, performance counters and
 * Qt, and builds small values for web requests and the display. Most functions stand alone and
 * report failure through their return value, such as zero, false or an empty result. A few build
 * on each other: the URL name uses the build number, the 64-bit test falls back on the WOW64 test,
 * and the device id parser uses the single-field lookup. The cached memory size is the one piece
 * of state that outlives a call.
 */
#include "SystemUtils.h"

#include <QUrl>

#include "ComponentId.h"
#include "Logger.h"

#include <windows.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <atomic>
#include <random>

namespace Utilities {

namespace {

// Zero means not read yet. Threads that race on the first read each query the system and store the
// same total, so no lock is needed.
std::atomic<uint64_t> g_totalPhysicalMemory{0};
constexpr GEOID kChina = 45;

// The counter instance of this program: its file name without the
// extension, whatever the program is called. The resident instance is the
// one long-running process of its program, so the first instance is it.
std::u16string OwnCounterInstance() {
    WCHAR path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result equal to the buffer size means the path was cut off, and a name taken from it could
    // be wrong.
    if (n == 0 || n >= MAX_PATH) return std::u16string();
    std::u16string_view name(path, n);
    const size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
    const size_t dot = name.rfind(u'.');
    // Cuts at the last dot only, so C:\\apps\\tool.x.exe gives tool.x. A name whose sole dot comes
    // first is kept whole.
    if (dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::u16string(name);
}

} // namespace

bool IsRecordingHostRunning() {
    // Existence of the named event is the whole test; its signalled state is not looked at. The
    // handle is closed at once because an open one would keep the event alive after its owner has
    // gone, and later calls would still answer true.
    HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, u"DVRSafeExit");
    if (!h) return false;
    CloseHandle(h);
    return true;
}

bool StartDetachedProcess(const QString& program, const QString& argument) {
    // The argument is passed as one list element, so spaces in it do not split it into several
    // arguments.
    return QProcess::startDetached(program, QStringList{argument});
}

bool FileExists(const QString& path) { return QFile::exists(path); }

bool IsWow64() {
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    // GetModuleHandleW adds no reference to the module, so there is nothing to release. A missing
    // function counts as not running under WOW64.
    HMODULE kernel32 = GetModuleHandleW(u"kernel32");
    auto fn = kernel32 ? reinterpret_cast<IsWow64ProcessFn>(
                             reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "IsWow64Process")))
                       : nullptr;
    BOOL wow64 = FALSE;
    return fn && fn(GetCurrentProcess(), &wow64) && wow64;
}

bool Is64BitWindows() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    if (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
        info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64)
        return true;
    // Under WOW64, GetSystemInfo describes the emulated 32-bit processor, so a 32-bit process on
    // 64-bit Windows gets past the test above and is recognised here.
    return IsWow64();
}

int GetWindowsBuildNumber() {
    WCHAR text[130] = {};
    DWORD bytes = sizeof text;
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return -1;
    LSTATUS s = RegQueryValueExW(key, u"CurrentBuildNumber", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
    RegCloseKey(key);
    if (s != ERROR_SUCCESS || type != REG_SZ) return -1;
    // Registry strings need not be stored with a terminating zero. The buffer starts zeroed and
    // its last element is forced to zero, so the conversion below stops inside it even for a value
    // that fills it.
    text[129] = 0;
    bool ok = false;
    int build = QString::fromStdU16String(text).toInt(&ok, 10);
    return ok ? build : 0;
}

uint64_t GetTotalPhysicalMemory() {
    uint64_t total = g_totalPhysicalMemory.load();
    if (total == 0) {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        // A failed query stores nothing, so the caller gets 0 and the next call tries again.
        if (GlobalMemoryStatusEx(&status)) {
            total = status.ullTotalPhys;
            g_totalPhysicalMemory.store(total);
        }
    }
    return total;
}

QString GetOSNameForUrl(int osType) {
    QString name;
    switch (osType) {
    case 1: name = QStringLiteral("Windows7"); break;
    case 2: name = QStringLiteral("Windows8"); break;
    case 3: name = QStringLiteral("Windows8.1"); break;
    // Build 14392 itself still gives Windows10 and 14393 gives WindowsRS. An unreadable build
    // number is -1 or 0 and therefore also ends up as Windows10.
    case 4: name = GetWindowsBuildNumber() > 14392 ? QStringLiteral("WindowsRS") : QStringLiteral("Windows10"); break;
    default: name = QStringLiteral("OLD"); break;
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

long GetUserGeoId() { return GetUserGeoID(GEOCLASS_NATION); }

bool IsUserLocationChina() { return GetUserGeoId() == kChina; }

uint64_t GetPrivateWorkingSet() {
    const std::u16string instance = OwnCounterInstance();
    if (instance.empty()) return 0;
    const std::u16string path = u"\\Process(" + instance + u")\\Working Set - Private";
    PDH_HQUERY query = nullptr;
    if (PdhOpenQueryW(nullptr, 0, &query) != ERROR_SUCCESS) return 0;
    uint64_t bytes = 0;
    PDH_HCOUNTER counter = nullptr;
    if (PdhAddCounterW(query, path.c_str(), 0, &counter) == ERROR_SUCCESS) {
        PDH_FMT_COUNTERVALUE value{};
        // One sample is enough because this counter is a plain amount, not a rate computed from
        // two samples. A failure at any step leaves bytes at 0, and the query is still closed
        // below.
        if (PdhCollectQueryData(query) == ERROR_SUCCESS &&
            PdhGetFormattedCounterValue(counter, PDH_FMT_LARGE, nullptr, &value) == ERROR_SUCCESS &&
            value.largeValue > 0) {
            bytes = static_cast<uint64_t>(value.largeValue);
        }
        PdhRemoveCounter(counter);
    }
    PdhCloseQuery(query);
    return bytes;
}

bool RestartSystem() {
    Core::Logger::LogError(Core::utilities_component, L"RestartSystem function is called");
    HANDLE token = nullptr;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        if (LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        // AdjustTokenPrivileges can return success without enabling the privilege and then reports
        // ERROR_NOT_ALL_ASSIGNED only through the last error. The code is saved here because
        // CloseHandle may change it before the test below.
        const DWORD error = GetLastError();
        CloseHandle(token);
        SetLastError(error);
    }
    // Also reached when the token or the privilege could not be had: those
    // calls leave their error behind.
    if (GetLastError() != ERROR_SUCCESS) {
        Core::Logger::LogError(Core::utilities_component, L"AdjustTokenPrivileges enable failed.");
        return false;
    }
    return InitiateShutdownW(nullptr, nullptr, 0, SHUTDOWN_RESTART, 0) == ERROR_SUCCESS;
}

bool IsProcessRunning(const std::u16string& prefix) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure size is set beforehand.
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        entry.szExeFile[MAX_PATH - 1] = 0;
        // The comparison is case-sensitive. A name shorter than the prefix yields a shorter piece
        // and does not match, while an empty prefix matches the first process listed.
        found = std::u16string_view(entry.szExeFile).substr(0, prefix.size()) == prefix;
    }
    CloseHandle(snapshot);
    return found;
}

int64_t GenerateCacheBuster() {
    std::random_device device;
    std::mt19937 generator(device());
    // Both bounds are inclusive: they are the smallest and the largest number with ten digits.
    std::uniform_int_distribution<int64_t> ten_digits(1000000000LL, 9999999999LL);
    return ten_digits(generator);
}

QString GetGraphColor(int index) {
    static const char* const kColors[] = {"#e84033", "#f7c53a", "#ad4499", "#ff7606", "#69bd45",
                                          "#08f3ff", "#413856", "#6c2f2b", "#081aff"};
    if (index < 0 || index >= static_cast<int>(sizeof kColors / sizeof kColors[0])) return QString();
    return QString::fromLatin1(kColors[index]);
}

// Splits the id at backslashes and searches the second part. For PCI\\VEN_1234&DEV_5678&REV_A1\\0
// the name DEV gives 5678. Names are compared case-sensitively, the value ends at a further
// underscore, and the last match wins when a name is repeated.
std::optional<QString> PnpDeviceIdField(const QString& id, const QString& name) {
    const QStringList parts = id.split(QLatin1Char('\\'));
    if (parts.size() < 2) return std::nullopt;
    std::optional<QString> value;
    for (const QString& piece : parts[1].split(QLatin1Char('&'))) {
        const QStringList fields = piece.split(QLatin1Char('_'));
        if (fields.size() >= 2 && fields[0] == name) value = fields[1];
    }
    return value;
}

// Either pointer may be null when the caller does not want that field.
void ParsePnpDeviceId(const QString& id, QString* device, QString* revision) {
    if (device) {
        if (std::optional<QString> v = PnpDeviceIdField(id, QStringLiteral("DEV"))) *device = *v;
    }
    if (revision) {
        if (std::optional<QString> v = PnpDeviceIdField(id, QStringLiteral("REV"))) *revision = *v;
    }
}

} // namespace Utilities
