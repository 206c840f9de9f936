// The operating-system version, as machine.json describes the simulated
// system. Programs that are told their true version (their manifest lists the
// system) see it unchanged, which is how the product is shipped.
#include <cstring>

#include "system/MachineFacts.h"
#include "win32/errors.h"
#include "win32/system.h"

namespace {

constexpr int kConditionBits = 3;
constexpr DWORD kConditionMaskOfField = 0x7;

// Bit index of a VER_* type flag; the condition of flag i sits at bits 3i..3i+2.
int IndexOf(DWORD typeFlag) {
    for (int i = 0; i < 8; ++i) {
        if (typeFlag == (1u << i)) return i;
    }
    return -1;
}

BYTE ConditionOf(DWORDLONG mask, DWORD typeFlag) {
    return static_cast<BYTE>((mask >> (IndexOf(typeFlag) * kConditionBits)) & kConditionMaskOfField);
}

bool Compare(uint64_t actual, uint64_t wanted, BYTE condition) {
    switch (condition) {
    case VER_EQUAL: return actual == wanted;
    case VER_GREATER: return actual > wanted;
    case VER_GREATER_EQUAL: return actual >= wanted;
    case VER_LESS: return actual < wanted;
    case VER_LESS_EQUAL: return actual <= wanted;
    default: return false;
    }
}

OSVERSIONINFOEXW CurrentVersion() {
    const auto os = win32::system::ReadOsFacts();
    OSVERSIONINFOEXW info;
    std::memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = os.major;
    info.dwMinorVersion = os.minor;
    info.dwBuildNumber = os.build;
    info.dwPlatformId = VER_PLATFORM_WIN32_NT;
    info.wSuiteMask = VER_SUITE_SINGLEUSERTS;
    info.wProductType = os.productType;
    info.wServicePackMajor = os.servicePackMajor;
    return info;
}

// Major, minor, service-pack major and minor form one version number: they
// are compared in that order, with the condition of the first one asked for,
// so "at least 6.2" holds on 10.0 although 0 < 2.
bool VersionHolds(const OSVERSIONINFOEXW& have, const OSVERSIONINFOEXW& want, DWORD typeMask, DWORDLONG mask) {
    const struct {
        DWORD flag;
        uint64_t have, want;
    } parts[] = {
        {VER_MAJORVERSION, have.dwMajorVersion, want.dwMajorVersion},
        {VER_MINORVERSION, have.dwMinorVersion, want.dwMinorVersion},
        {VER_SERVICEPACKMAJOR, have.wServicePackMajor, want.wServicePackMajor},
        {VER_SERVICEPACKMINOR, have.wServicePackMinor, want.wServicePackMinor},
    };
    BYTE condition = 0;
    for (const auto& part : parts) {
        if (!(typeMask & part.flag)) continue;
        if (condition == 0) condition = ConditionOf(mask, part.flag);
        if (part.have != part.want) return Compare(part.have, part.want, condition);
    }
    // All parts asked for are equal.
    return condition == 0 || Compare(0, 0, condition);
}

} // namespace

extern "C" {

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
    if (!info) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    const DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const OSVERSIONINFOEXW current = CurrentVersion();
    std::memcpy(info, &current, size);
    info->dwOSVersionInfoSize = size;
    return TRUE;
}

ULONGLONG WINAPI VerSetConditionMask(ULONGLONG mask, DWORD typeMask, BYTE condition) {
    condition &= kConditionMaskOfField;
    if (condition == 0) return mask;
    for (int i = 0; i < 8; ++i) {
        if (typeMask & (1u << i)) {
            mask &= ~(ULONGLONG{kConditionMaskOfField} << (i * kConditionBits));
            mask |= ULONGLONG{condition} << (i * kConditionBits);
        }
    }
    return mask;
}

BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW want, DWORD typeMask, DWORDLONG mask) {
    if (!want || typeMask == 0 || mask == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Every field asked for needs a condition; suite masks take AND/OR, the
    // numbers take the comparisons. Of major, minor and the service-pack
    // numbers only the first asked for needs one, as they are compared as one.
    bool versionSeen = false;
    for (int i = 0; i < 8; ++i) {
        const DWORD flag = 1u << i;
        if (!(typeMask & flag)) continue;
        const bool versionPart = flag == VER_MAJORVERSION || flag == VER_MINORVERSION || flag == VER_SERVICEPACKMAJOR ||
                                 flag == VER_SERVICEPACKMINOR;
        if (versionPart) continue;
        const BYTE condition = ConditionOf(mask, flag);
        const bool valid = flag == VER_SUITENAME ? (condition == VER_AND || condition == VER_OR)
                                                 : (condition >= VER_EQUAL && condition <= VER_LESS_EQUAL);
        if (!valid) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    for (DWORD flag : {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR, VER_SERVICEPACKMINOR}) {
        if (!(typeMask & flag) || versionSeen) continue;
        versionSeen = true;
        const BYTE condition = ConditionOf(mask, flag);
        if (condition < VER_EQUAL || condition > VER_LESS_EQUAL) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    const OSVERSIONINFOEXW have = CurrentVersion();
    bool holds = VersionHolds(have, *want, typeMask, mask);
    if (holds && (typeMask & VER_BUILDNUMBER)) {
        holds = Compare(have.dwBuildNumber, want->dwBuildNumber, ConditionOf(mask, VER_BUILDNUMBER));
    }
    if (holds && (typeMask & VER_PLATFORMID)) {
        holds = Compare(have.dwPlatformId, want->dwPlatformId, ConditionOf(mask, VER_PLATFORMID));
    }
    if (holds && (typeMask & VER_PRODUCT_TYPE)) {
        holds = Compare(have.wProductType, want->wProductType, ConditionOf(mask, VER_PRODUCT_TYPE));
    }
    if (holds && (typeMask & VER_SUITENAME)) {
        const WORD common = have.wSuiteMask & want->wSuiteMask;
        holds = ConditionOf(mask, VER_SUITENAME) == VER_AND ? common == want->wSuiteMask : common != 0;
    }
    if (!holds) {
        SetLastError(ERROR_OLD_WIN_VERSION);
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
