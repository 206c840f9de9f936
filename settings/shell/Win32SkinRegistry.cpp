#include "Win32SkinRegistry.h"

#include <windows.h>

#include <vector>

namespace Branding {

namespace {

// No skin value comes near this; a larger one is treated as unreadable rather
// than allocated.
constexpr DWORD kMaxStringBytes = 1u << 20;
// Key names are at most 255 characters.
constexpr DWORD kMaxKeyNameChars = 256;

LPCWSTR Wide(const QString& text) { return reinterpret_cast<LPCWSTR>(text.utf16()); }

class Key {
public:
    Key() = default;
    ~Key() {
        if (m_key) RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    bool Open(HKEY hive, const QString& path, REGSAM access) {
        return RegOpenKeyExW(hive, Wide(path), 0, access, &m_key) == ERROR_SUCCESS;
    }
    bool Create(HKEY hive, const QString& path, REGSAM access) {
        return RegCreateKeyExW(hive, Wide(path), 0, nullptr, 0, access, nullptr, &m_key, nullptr) == ERROR_SUCCESS;
    }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// A string value of an open key: REG_SZ, and REG_EXPAND_SZ when allowed
// (kept as stored). Trailing terminators are dropped.
bool QueryString(HKEY key, const QString& name, bool allowExpand, QString& value) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key, Wide(name), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && !(allowExpand && type == REG_EXPAND_SZ)) return false;
    if (size > kMaxStringBytes) return false;
    std::vector<WCHAR> buffer(size / sizeof(WCHAR) + 1, 0);
    DWORD read = static_cast<DWORD>(buffer.size() * sizeof(WCHAR));
    if (RegQueryValueExW(key, Wide(name), nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &read) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && !(allowExpand && type == REG_EXPAND_SZ)))
        return false;
    size_t length = read / sizeof(WCHAR);
    while (length > 0 && buffer[length - 1] == 0) --length;
    value = QString::fromUtf16(buffer.data(), static_cast<int>(length));
    return true;
}

bool ReadString(HKEY hive, const QString& path, const QString& name, bool allowExpand, QString& value) {
    Key key;
    return key.Open(hive, path, KEY_QUERY_VALUE) && QueryString(key.get(), name, allowExpand, value);
}

} // namespace

Win32SkinRegistry::Win32SkinRegistry(const QString& driverKey) : m_driverKey(driverKey) {}

bool Win32SkinRegistry::ReadStringUser(const QString& key, const QString& name, QString& value) {
    return ReadString(HKEY_CURRENT_USER, key, name, false, value);
}

bool Win32SkinRegistry::ReadStringMachine(const QString& key, const QString& name, QString& value) {
    return ReadString(HKEY_LOCAL_MACHINE, key, name, true, value);
}

void Win32SkinRegistry::ReadValues(const QString& key, QHash<QString, QString>& values) {
    Key machine;
    if (!machine.Open(HKEY_LOCAL_MACHINE, key, KEY_QUERY_VALUE)) return;
    Key user;
    const bool hasUser = user.Open(HKEY_CURRENT_USER, key, KEY_QUERY_VALUE);
    Key driver;
    const bool hasDriver = !m_driverKey.isEmpty() && driver.Open(HKEY_LOCAL_MACHINE, m_driverKey, KEY_QUERY_VALUE);

    // Value names are at most 16383 characters.
    std::vector<WCHAR> nameBuffer(16384, 0);
    for (DWORD index = 0;; ++index) {
        DWORD nameChars = static_cast<DWORD>(nameBuffer.size());
        const LSTATUS status =
            RegEnumValueW(machine.get(), index, nameBuffer.data(), &nameChars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) continue;
        const QString name = QString::fromUtf16(nameBuffer.data(), static_cast<int>(nameChars));
        QString data;
        if (!(hasUser && QueryString(user.get(), name, false, data) && !data.isEmpty())) {
            data.clear();
            if (!QueryString(machine.get(), name, true, data) || data.isEmpty()) {
                data.clear();
                if (hasDriver) QueryString(driver.get(), name, true, data);
            }
        }
        if (!data.isEmpty()) values.insert(name.toLower(), data);
    }
}

bool Win32SkinRegistry::EnumSubKeys(const QString& key, QStringList& names) {
    Key parent;
    if (!parent.Open(HKEY_LOCAL_MACHINE, key, KEY_ENUMERATE_SUB_KEYS)) return false;
    WCHAR name[kMaxKeyNameChars];
    for (DWORD index = 0;; ++index) {
        DWORD chars = kMaxKeyNameChars;
        const LSTATUS status = RegEnumKeyExW(parent.get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return true;
        if (status != ERROR_SUCCESS) return false;
        names.append(QString::fromUtf16(name, static_cast<int>(chars)));
    }
}

bool Win32SkinRegistry::WriteStringUser(const QString& key, const QString& name, const QString& value) {
    Key user;
    if (!user.Create(HKEY_CURRENT_USER, key, KEY_SET_VALUE)) return false;
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR));
    return RegSetValueExW(user.get(), Wide(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.utf16()), bytes) ==
           ERROR_SUCCESS;
}

bool Win32SkinRegistry::DeleteValueUser(const QString& key, const QString& name) {
    Key user;
    return user.Open(HKEY_CURRENT_USER, key, KEY_SET_VALUE) && RegDeleteValueW(user.get(), Wide(name)) == ERROR_SUCCESS;
}

} // namespace Branding
