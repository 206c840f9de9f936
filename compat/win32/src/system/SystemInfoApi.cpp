// Processor, memory and system-folder facts of the running machine. A 32-bit
// process here runs the way a 32-bit program runs on 64-bit Windows: it sees
// an x86 processor and a 4 GB address space, and IsWow64Process says so.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Wide.h"
#include "machine/MachineRoot.h"
#include "win32/errors.h"
#include "win32/process.h"
#include "win32/system.h"

namespace {

constexpr bool kIs32BitProcess = sizeof(void*) == 4;
constexpr DWORD kPageSize = 4096;
constexpr DWORD kAllocationGranularity = 65536;
constexpr ULONGLONG kUserSpace64 = 0x7FFFFFFE0000ull;
constexpr ULONGLONG kUserSpace32 = 0xFFFE0000ull;

DWORD ProcessorCount() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<DWORD>(n) : 1;
}

// "cpu family" and "model"/"stepping" of the first processor, as the system
// reports them in wProcessorLevel and wProcessorRevision.
void ProcessorIdentity(WORD* level, WORD* revision) {
    *level = 6;
    *revision = 0;
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    unsigned model = 0, stepping = 0;
    bool haveFamily = false, haveModel = false, haveStepping = false;
    while (std::getline(in, line) && !(haveFamily && haveModel && haveStepping)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        const unsigned value = static_cast<unsigned>(std::strtoul(line.c_str() + colon + 1, nullptr, 10));
        if (key == "cpu family" && !haveFamily)
            *level = static_cast<WORD>(value), haveFamily = true;
        else if (key == "model" && !haveModel)
            model = value, haveModel = true;
        else if (key == "stepping" && !haveStepping)
            stepping = value, haveStepping = true;
    }
    *revision = static_cast<WORD>(((model & 0xFF) << 8) | (stepping & 0xFF));
}

void FillSystemInfo(LPSYSTEM_INFO info, bool native) {
    if (!info) return;
    std::memset(info, 0, sizeof(*info));
    const bool x86 = kIs32BitProcess && !native;
    info->wProcessorArchitecture = x86 ? PROCESSOR_ARCHITECTURE_INTEL : PROCESSOR_ARCHITECTURE_AMD64;
    info->dwProcessorType = x86 ? PROCESSOR_INTEL_PENTIUM : PROCESSOR_AMD_X8664;
    info->dwPageSize = kPageSize;
    info->dwAllocationGranularity = kAllocationGranularity;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x10000});
    info->lpMaximumApplicationAddress =
        reinterpret_cast<LPVOID>(static_cast<uintptr_t>((kIs32BitProcess ? kUserSpace32 : kUserSpace64) + 0xFFFF));
    const DWORD count = ProcessorCount();
    info->dwNumberOfProcessors = count;
    constexpr DWORD kMaskBits = sizeof(DWORD_PTR) * 8;
    info->dwActiveProcessorMask = count >= kMaskBits ? ~DWORD_PTR{0} : ((DWORD_PTR{1} << count) - 1);
    ProcessorIdentity(&info->wProcessorLevel, &info->wProcessorRevision);
}

// Values of /proc/meminfo in kB; false when the file or a needed line is
// missing.
struct MemInfo {
    ULONGLONG totalKb = 0, availableKb = 0, swapTotalKb = 0, swapFreeKb = 0;
};

bool ReadMemInfo(MemInfo* out) {
    std::ifstream in("/proc/meminfo");
    std::string key;
    ULONGLONG value = 0;
    bool total = false, available = false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (!(fields >> key >> value)) continue;
        if (key == "MemTotal:")
            out->totalKb = value, total = true;
        else if (key == "MemAvailable:")
            out->availableKb = value, available = true;
        else if (key == "SwapTotal:")
            out->swapTotalKb = value;
        else if (key == "SwapFree:")
            out->swapFreeKb = value;
    }
    return total && available;
}

// The process's own address-space use (VmSize of /proc/self/status), in bytes.
ULONGLONG AddressSpaceInUse() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    }
    return 0;
}

// A 32-bit process may be run by an emulator; its executable then is the
// emulator, and the program's bitness is the emulator's target.
bool IsWow64Pid(DWORD pid, bool* wow64) {
    const std::string base = "/proc/" + std::to_string(pid);
    char target[4096];
    const ssize_t n = readlink((base + "/exe").c_str(), target, sizeof(target) - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    std::string exe(target);
    if (exe.find("qemu-i386") != std::string::npos) {
        *wow64 = true;
        return true;
    }
    std::ifstream in(base + "/exe", std::ios::binary);
    unsigned char ident[5] = {};
    if (!in.read(reinterpret_cast<char*>(ident), sizeof(ident))) return false;
    if (std::memcmp(ident,
                    "\x7f"
                    "ELF",
                    4) != 0)
        return false;
    *wow64 = ident[4] == 1; // ELFCLASS32
    return true;
}

} // namespace

extern "C" {

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) { FillSystemInfo(info, false); }

void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO info) { FillSystemInfo(info, true); }

BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64) {
    if (!wow64) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    if (process == GetCurrentProcess()) {
        *wow64 = kIs32BitProcess ? TRUE : FALSE;
        return TRUE;
    }
    const DWORD pid = GetProcessId(process);
    if (pid == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (pid == static_cast<DWORD>(getpid())) {
        *wow64 = kIs32BitProcess ? TRUE : FALSE;
        return TRUE;
    }
    bool answer = false;
    if (!IsWow64Pid(pid, &answer)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *wow64 = answer ? TRUE : FALSE;
    return TRUE;
}

BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    MemInfo mem;
    if (!ReadMemInfo(&mem)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    status->ullTotalPhys = mem.totalKb * 1024;
    status->ullAvailPhys = std::min(mem.availableKb, mem.totalKb) * 1024;
    status->dwMemoryLoad =
        mem.totalKb ? static_cast<DWORD>(100 - (status->ullAvailPhys / 1024) * 100 / mem.totalKb) : 0;
    status->ullTotalPageFile = (mem.totalKb + mem.swapTotalKb) * 1024;
    status->ullAvailPageFile = status->ullAvailPhys + std::min(mem.swapFreeKb, mem.swapTotalKb) * 1024;
    status->ullTotalVirtual = kIs32BitProcess ? kUserSpace32 : kUserSpace64;
    const ULONGLONG used = AddressSpaceInUse();
    status->ullAvailVirtual = used < status->ullTotalVirtual ? status->ullTotalVirtual - used : 0;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

BOOL WINAPI GetPhysicallyInstalledSystemMemory(PULONGLONG totalKb) {
    if (!totalKb) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    MemInfo mem;
    if (!ReadMemInfo(&mem)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    *totalKb = mem.totalKb;
    return TRUE;
}

UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size) {
    const std::u16string path = win32::Widen(valtor::machine::Folder("Windows/System32").string());
    const UINT needed = static_cast<UINT>(path.size() + 1);
    if (!buffer || size < needed) return needed;
    std::memcpy(buffer, path.c_str(), needed * sizeof(WCHAR));
    return needed - 1;
}

} // extern "C"
