// The wide registry functions. Each resolves its handle, checks the rights
// the handle was opened with, lets the hive do the work and, after a write
// committed, tells the watchers of every process what changed.
#include <cstring>
#include <vector>

#include "core/Wide.h"
#include "registry/ClassText.h"
#include "registry/Hive.h"
#include "registry/KeyPath.h"
#include "registry/KeyTable.h"
#include "registry/ValueShape.h"
#include "registry/WatchList.h"
#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/registry.h"

using namespace win32;
using namespace win32::registry;

namespace {

bool Has(const OpenKey& key, uint32_t rights) { return (key.access & rights) == rights; }

LONG ResolveWith(HKEY handle, uint32_t rights, OpenKey* key) {
    if (LONG r = KeyTable::Instance().Resolve(handle, key)) return r;
    return Has(*key, rights) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG Announce(LONG result, HiveId hive, const std::vector<KeyChange>& changes) {
    if (result == ERROR_SUCCESS && !changes.empty()) AnnounceChanges(hive, changes);
    return result;
}

// Opens (or with `create`, creates) a subkey for a call that names one;
// an empty subkey is the key itself.
LONG SubKey(const OpenKey& parent, const WCHAR* subKey, bool create, KeyId* id) {
    std::vector<std::u16string> path;
    if (LONG r = SplitKeyPath(WView(subKey), &path)) return r;
    if (path.empty()) {
        *id = parent.id;
        return ERROR_SUCCESS;
    }
    Hive& hive = Hive::Get(parent.hive);
    if (!create) return hive.Open(parent.id, path, id);
    LONG r = hive.Open(parent.id, path, id);
    if (r != ERROR_FILE_NOT_FOUND) return r;
    std::vector<KeyChange> changes;
    bool created = false;
    return Announce(hive.Create(parent.id, path, u"", id, &created, &changes), parent.hive, changes);
}

// A key found by path in this call and deleted by another process before
// the call got to it was, as far as the caller can tell, never there.
LONG ByPath(bool byPath, LONG result) { return byPath && result == ERROR_KEY_DELETED ? ERROR_FILE_NOT_FOUND : result; }

LONG CopyName(const std::u16string& name, WCHAR* buffer, DWORD* chars) {
    if (name.size() + 1 > *chars) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size() * sizeof(WCHAR));
    buffer[name.size()] = u'\0';
    *chars = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

void WriteFileTime(uint64_t ticks, FILETIME* out) {
    out->dwLowDateTime = static_cast<DWORD>(ticks);
    out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

} // namespace

extern "C" {

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                               const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    // Links would need a target resolution nothing here asks for.
    if (dwOptions & REG_OPTION_CREATE_LINK) return ERROR_NOT_SUPPORTED;
    OpenKey parent;
    if (LONG r = KeyTable::Instance().Resolve(hKey, &parent)) return r;
    std::vector<std::u16string> path;
    if (!lpSubKey || !*lpSubKey) {
        // Nothing to create: a second handle to the same key.
    } else if (lpSubKey[0] == u'\\') {
        return ERROR_BAD_PATHNAME;
    } else if (LONG r = SplitKeyPath(WView(lpSubKey), &path)) {
        return r;
    }
    Hive& hive = Hive::Get(parent.hive);
    KeyId id = parent.id;
    bool created = false;
    // The rights of the parent handle are not asked: the system creates
    // through it whatever it was opened with.
    std::vector<KeyChange> changes;
    if (LONG r = Announce(hive.Create(parent.id, path, WView(lpClass), &id, &created, &changes,
                                      (dwOptions & REG_OPTION_VOLATILE) != 0),
                          parent.hive, changes))
        return r;
    HKEY handle = KeyTable::Instance().Insert({parent.hive, id, KeyAccess(samDesired), 0});
    if (!handle) return ERROR_NOT_ENOUGH_MEMORY;
    *phkResult = handle;
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    // The classes root opened as itself stays the predefined handle.
    if (KeyTable::Predefined(hKey) == HKEY_CLASSES_ROOT && (!lpSubKey || !*lpSubKey)) {
        *phkResult = HKEY_CLASSES_ROOT;
        return ERROR_SUCCESS;
    }
    *phkResult = nullptr;
    OpenKey parent;
    if (LONG r = KeyTable::Instance().Resolve(hKey, &parent)) return r;
    if (lpSubKey && lpSubKey[0] == u'\\') return ERROR_BAD_PATHNAME;
    std::vector<std::u16string> path;
    if (LONG r = SplitKeyPath(WView(lpSubKey), &path)) return r;
    KeyId id = 0;
    if (LONG r = Hive::Get(parent.hive).Open(parent.id, path, &id)) return r;
    HKEY handle = KeyTable::Instance().Insert({parent.hive, id, KeyAccess(samDesired), 0});
    if (!handle) return ERROR_NOT_ENOUGH_MEMORY;
    *phkResult = handle;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
    if (KeyTable::IsPredefined(hKey)) return ERROR_SUCCESS;
    OpenKey key;
    if (!KeyTable::Instance().Remove(hKey, &key)) return ERROR_INVALID_HANDLE;
    EndWatches(key.serial);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LONG r = ResolveWith(hKey, KEY_QUERY_VALUE, &key)) return r;
    // One DWORD may be passed for both type and size: the size is read first
    // and written last.
    const DWORD capacity = lpcbData ? *lpcbData : 0;
    DWORD type = 0, size = capacity;
    LONG r = Hive::Get(key.hive).QueryValue(key.id, WView(lpValueName), &type, lpData, &size);
    if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA) return r;
    if (r == ERROR_SUCCESS) TerminateIfRoom(type, lpData, size, capacity, sizeof(WCHAR));
    if (lpType) *lpType = type;
    if (lpcbData) *lpcbData = size;
    return r;
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData) return ERROR_NOACCESS;
    if (WLen(lpValueName) > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LONG r = ResolveWith(hKey, KEY_SET_VALUE, &key)) return r;
    std::vector<KeyChange> changes;
    return Announce(Hive::Get(key.hive).SetValue(key.id, WView(lpValueName), dwType, lpData, cbData, &changes),
                    key.hive, changes);
}

LSTATUS WINAPI RegSetKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName, DWORD dwType, LPCVOID lpData,
                               DWORD cbData) {
    if (!lpData && cbData) return ERROR_NOACCESS;
    if (WLen(lpValueName) > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    OpenKey parent;
    if (LONG r = KeyTable::Instance().Resolve(hKey, &parent)) return r;
    KeyId id = 0;
    if (!lpSubKey || !*lpSubKey) {
        if (!Has(parent, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
        id = parent.id;
    } else if (LONG r = SubKey(parent, lpSubKey, true, &id)) {
        return r;
    }
    std::vector<KeyChange> changes;
    return Announce(
        Hive::Get(parent.hive)
            .SetValue(id, WView(lpValueName), dwType, static_cast<const uint8_t*>(lpData), cbData, &changes),
        parent.hive, changes);
}

LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                            LPDWORD pcbData) {
    if (pvData && !pcbData) return ERROR_INVALID_PARAMETER;
    const DWORD capacity = pcbData ? *pcbData : 0;
    auto finish = [&](LONG result) {
        if (result != ERROR_SUCCESS && (dwFlags & RRF_ZEROONFAILURE) && pvData) std::memset(pvData, 0, capacity);
        return result;
    };
    if (LONG r = CheckGetValueFlags(dwFlags)) return finish(r);
    OpenKey parent;
    if (LONG r = KeyTable::Instance().Resolve(hkey, &parent)) return finish(r);
    KeyId id = 0;
    if (!lpSubKey || !*lpSubKey) {
        if (!Has(parent, KEY_QUERY_VALUE)) return finish(ERROR_ACCESS_DENIED);
        id = parent.id;
    } else if (LONG r = SubKey(parent, lpSubKey, false, &id)) {
        return finish(r);
    }
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (LONG r = Hive::Get(parent.hive).ReadValue(id, WView(lpValue), &type, &data))
        return finish(ByPath(id != parent.id, r));
    // A value of the wrong type or size still tells its type and size, and is
    // handed out when it fits, as the system reads before it checks.
    const LONG shaped = ShapeValue(dwFlags, &type, &data);
    if (pdwType) *pdwType = type;
    if (pcbData) *pcbData = static_cast<DWORD>(data.size());
    if (!pvData) return finish(shaped);
    if (capacity < data.size()) return finish(shaped ? shaped : ERROR_MORE_DATA);
    if (!data.empty()) std::memcpy(pvData, data.data(), data.size());
    return finish(shaped);
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    OpenKey key;
    if (LONG r = ResolveWith(hKey, KEY_SET_VALUE, &key)) return r;
    std::vector<KeyChange> changes;
    return Announce(Hive::Get(key.hive).DeleteValue(key.id, WView(lpValueName), &changes), key.hive, changes);
}

LSTATUS WINAPI RegDeleteKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName) {
    OpenKey parent;
    if (LONG r = KeyTable::Instance().Resolve(hKey, &parent)) return r;
    KeyId id = 0;
    if (!lpSubKey || !*lpSubKey) {
        if (!Has(parent, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
        id = parent.id;
    } else if (LONG r = SubKey(parent, lpSubKey, false, &id)) {
        return r;
    }
    std::vector<KeyChange> changes;
    return Announce(ByPath(id != parent.id, Hive::Get(parent.hive).DeleteValue(id, WView(lpValueName), &changes)),
                    parent.hive, changes);
}

LSTATUS WINAPI RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM, DWORD) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    OpenKey parent;
    if (LONG r = KeyTable::Instance().Resolve(hKey, &parent)) return r;
    // An empty name deletes the handle's own key whatever rights the handle
    // has, so "delete the children, then the key itself" works on any handle.
    KeyId id = 0;
    if (LONG r = SubKey(parent, lpSubKey, false, &id)) return r;
    std::vector<KeyChange> changes;
    return Announce(ByPath(*lpSubKey != 0, Hive::Get(parent.hive).DeleteKey(id, &changes)), parent.hive, changes);
}

LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) { return RegDeleteKeyExW(hKey, lpSubKey, 0, 0); }

LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
    OpenKey parent;
    if (LONG r = KeyTable::Instance().Resolve(hKey, &parent)) return r;
    const bool self = !lpSubKey || !*lpSubKey;
    if (self && !Has(parent, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    KeyId id = 0;
    if (LONG r = SubKey(parent, lpSubKey, false, &id)) return r;
    std::vector<KeyChange> changes;
    return Announce(ByPath(!self, Hive::Get(parent.hive).DeleteTree(id, !self, &changes)), parent.hive, changes);
}

LSTATUS WINAPI RegRenameKey(HKEY hKey, LPCWSTR lpSubKeyName, LPCWSTR lpNewKeyName) {
    // The new name is one component: a path would move the key, which this
    // call does not do.
    const std::u16string_view name = WView(lpNewKeyName);
    if (name.empty() || name.size() > kMaxKeyNameLength || name.find(u'\\') != std::u16string_view::npos)
        return ERROR_INVALID_PARAMETER;
    OpenKey parent;
    if (LONG r = ResolveWith(hKey, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &parent)) return r;
    const bool self = !lpSubKeyName || !*lpSubKeyName;
    KeyId id = 0;
    if (LONG r = SubKey(parent, lpSubKeyName, false, &id)) return r;
    std::vector<KeyChange> changes;
    return Announce(ByPath(!self, Hive::Get(parent.hive).Rename(id, name, &changes)), parent.hive, changes);
}

LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LONG r = ResolveWith(hKey, KEY_ENUMERATE_SUB_KEYS, &key)) return r;
    EnumeratedKey found;
    if (LONG r = Hive::Get(key.hive).EnumKey(key.id, dwIndex, &found)) return r;
    if (found.name.size() + 1 > *lpcchName || (lpClass && found.className.size() + 1 > *lpcchClass))
        return ERROR_MORE_DATA;
    CopyName(found.name, lpName, lpcchName);
    if (lpClass) CopyName(found.className, lpClass, lpcchClass);
    if (lpftLastWriteTime) WriteFileTime(found.lastWrite, lpftLastWriteTime);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                             LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LONG r = ResolveWith(hKey, KEY_QUERY_VALUE, &key)) return r;
    const DWORD capacity = lpcbData ? *lpcbData : 0;
    EnumeratedValue found;
    if (LONG r = Hive::Get(key.hive).EnumValue(key.id, dwIndex, &found)) return r;
    const auto size = static_cast<DWORD>(found.data.size());
    // Type and size are told even when something does not fit, so the caller
    // can size its buffers; the name is written only with the data.
    if (lpType) *lpType = found.type;
    if (lpcbData) *lpcbData = size;
    if (found.name.size() + 1 > *lpcchValueName || (lpData && capacity < size)) return ERROR_MORE_DATA;
    CopyName(found.name, lpValueName, lpcchValueName);
    if (lpData && size) std::memcpy(lpData, found.data.data(), size);
    TerminateIfRoom(found.type, lpData, size, capacity, sizeof(WCHAR));
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                                LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                PFILETIME lpftLastWriteTime) {
    if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LONG r = ResolveWith(hKey, KEY_QUERY_VALUE, &key)) return r;
    KeyInfo info;
    if (LONG r = Hive::Get(key.hive).QueryInfo(key.id, &info)) return r;
    const LONG result = CopyClassText(info.className, lpClass, lpcchClass);
    if (lpcSubKeys) *lpcSubKeys = info.subKeys;
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = info.maxSubKeyLen;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = info.maxClassLen;
    if (lpcValues) *lpcValues = info.values;
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = info.maxValueNameLen;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = info.maxValueLen;
    // Keys carry no security descriptor of their own: every process of the
    // machine root runs as its one user.
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) WriteFileTime(info.lastWrite, lpftLastWriteTime);
    return result;
}

LSTATUS WINAPI RegFlushKey(HKEY hKey) {
    OpenKey key;
    if (LONG r = KeyTable::Instance().Resolve(hKey, &key)) return r;
    if (LONG r = Hive::Get(key.hive).Exists(key.id)) return r;
    return Hive::Get(key.hive).Flush();
}

LSTATUS WINAPI RegNotifyChangeKeyValue(HKEY hKey, BOOL bWatchSubtree, DWORD dwNotifyFilter, HANDLE hEvent,
                                       BOOL fAsynchronous) {
    if (dwNotifyFilter & ~REG_LEGAL_CHANGE_FILTER) return ERROR_INVALID_PARAMETER;
    if (fAsynchronous && !hEvent) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LONG r = ResolveWith(hKey, KEY_NOTIFY, &key)) return r;
    if (LONG r = Hive::Get(key.hive).Exists(key.id)) return r;
    // A signal left from before the registration is no change of this one: the
    // caller that waits next must not wake for it.
    if (fAsynchronous && !ResetEvent(hEvent)) return ERROR_INVALID_HANDLE;
    return Watch(key.hive, key.id, key.serial, bWatchSubtree != FALSE, dwNotifyFilter,
                 fAsynchronous ? hEvent : nullptr);
}

} // extern "C"
