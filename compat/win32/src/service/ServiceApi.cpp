// The service control manager's read side over the services of machine.json.
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/Wide.h"
#include "kernel/HandleTable.h"
#include "machine/MachineJson.h"
#include "win32/service.h"

namespace {

using nlohmann::json;
using win32::HandleTable;

class ServiceManager : public win32::Object {
public:
    ServiceManager() : Object(win32::ObjectType::Other) {}
};

class Service : public win32::Object {
public:
    explicit Service(std::string name) : Object(win32::ObjectType::Other), name(std::move(name)) {}
    const std::string name; // as machine.json spells it
};

struct StateName {
    const char* text;
    DWORD state;
};
constexpr StateName kStates[] = {
    {"stopped", SERVICE_STOPPED},
    {"start-pending", SERVICE_START_PENDING},
    {"stop-pending", SERVICE_STOP_PENDING},
    {"running", SERVICE_RUNNING},
    {"continue-pending", SERVICE_CONTINUE_PENDING},
    {"pause-pending", SERVICE_PAUSE_PENDING},
    {"paused", SERVICE_PAUSED},
};

json Services() {
    const json doc = valtor::machine::ReadMachineJson();
    if (!doc.is_object()) return json::object();
    auto it = doc.find("services");
    return it != doc.end() && it->is_object() ? *it : json::object();
}

// The entry whose name matches without regard to case; null when none does.
const json* FindService(const json& services, std::u16string_view name, std::string* spelled) {
    for (auto it = services.begin(); it != services.end(); ++it) {
        if (it.value().is_object() && win32::EqualsNoCase(win32::Widen(it.key()), name)) {
            *spelled = it.key();
            return &it.value();
        }
    }
    return nullptr;
}

// A state the file does not name (or misspells) reads as stopped: a service
// that cannot be told to run does not run.
DWORD StateOf(const json& entry) {
    auto it = entry.find("state");
    if (it == entry.end() || !it->is_string()) return SERVICE_STOPPED;
    for (const StateName& s : kStates)
        if (*it == s.text) return s.state;
    return SERVICE_STOPPED;
}

DWORD ProcessIdOf(const json& entry, DWORD state) {
    if (state == SERVICE_STOPPED) return 0;
    auto it = entry.find("pid");
    if (it == entry.end() || !it->is_number_integer()) return 0;
    const auto pid = it->get<int64_t>();
    return pid > 0 && pid <= 0xFFFFFFFFll ? static_cast<DWORD>(pid) : 0;
}

SC_HANDLE ToServiceHandle(HANDLE handle) { return reinterpret_cast<SC_HANDLE>(handle); }
HANDLE FromServiceHandle(SC_HANDLE handle) { return reinterpret_cast<HANDLE>(handle); }

} // namespace

extern "C" {

SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD dwDesiredAccess) {
    (void)dwDesiredAccess; // every user may connect and read states
    if (lpMachineName && *lpMachineName) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    if (lpDatabaseName && !win32::EqualsNoCase(win32::WView(lpDatabaseName), u"ServicesActive")) {
        SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
        return nullptr;
    }
    return ToServiceHandle(HandleTable::Instance().Insert(std::make_shared<ServiceManager>(), dwDesiredAccess));
}

SC_HANDLE WINAPI OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess) {
    if (!HandleTable::Instance().Get<ServiceManager>(FromServiceHandle(hSCManager))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!lpServiceName || !*lpServiceName) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::string spelled;
    if (!FindService(Services(), win32::WView(lpServiceName), &spelled)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    return ToServiceHandle(HandleTable::Instance().Insert(std::make_shared<Service>(spelled), dwDesiredAccess));
}

BOOL WINAPI QueryServiceStatusEx(SC_HANDLE hService, SC_STATUS_TYPE InfoLevel, LPBYTE lpBuffer, DWORD cbBufSize,
                                 LPDWORD pcbBytesNeeded) {
    uint32_t access = 0;
    auto service = HandleTable::Instance().Get<Service>(FromServiceHandle(hService), &access);
    if (!service) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (InfoLevel != SC_STATUS_PROCESS_INFO) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (!(access & SERVICE_QUERY_STATUS)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!pcbBytesNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcbBytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
    if (!lpBuffer || cbBufSize < sizeof(SERVICE_STATUS_PROCESS)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    SERVICE_STATUS_PROCESS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_STOPPED;
    const json services = Services();
    std::string spelled;
    if (const json* entry = FindService(services, win32::Widen(service->name), &spelled)) {
        status.dwCurrentState = StateOf(*entry);
        status.dwProcessId = ProcessIdOf(*entry, status.dwCurrentState);
    }
    if (status.dwCurrentState == SERVICE_RUNNING) status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    std::memcpy(lpBuffer, &status, sizeof status);
    return TRUE;
}

BOOL WINAPI CloseServiceHandle(SC_HANDLE hSCObject) {
    const HANDLE handle = FromServiceHandle(hSCObject);
    auto& table = HandleTable::Instance();
    if ((!table.Get<ServiceManager>(handle) && !table.Get<Service>(handle)) || !table.Close(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
