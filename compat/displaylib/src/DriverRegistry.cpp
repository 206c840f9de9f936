// Integer values of the driver's own registry key (the adapter's driver
// path under HKEY_LOCAL_MACHINE), as the driver keeps its options; they
// persist in the machine root's registry.
#include <windows.h>

#include <cstring>
#include <string>

#include "Context.h"

using oxl::Checked;
using oxl::Context;

namespace {

constexpr size_t kMaxName = 255;

// ASCII text as the registry's wide text; false for other bytes or an
// over-long text.
bool Widen(const char* text, std::u16string* out) {
    const size_t length = strnlen(text, kMaxName + 1);
    if (length > kMaxName) return false;
    out->clear();
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E) return false;
        out->push_back(static_cast<char16_t>(c));
    }
    return true;
}

// A sub-key stays below the driver key: no empty, "." or ".." component.
bool SafeSubKey(const std::u16string& subKey) {
    size_t start = 0;
    while (start <= subKey.size()) {
        const size_t end = std::min(subKey.find(u'\\', start), subKey.size());
        const std::u16string part = subKey.substr(start, end - start);
        if (part.empty() || part == u"." || part == u"..") return false;
        start = end + 1;
    }
    return true;
}

} // namespace

OXL_EXPORT int OXL2_Adapter_RegValueInt_Set(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*driverPathOption*/,
                                            const char* subKey, const char* valueName, int value) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!valueName) return OXL_ERR_NULL_POINTER;
    if (!c->model.GpuOfAdapter(adapterIndex)) return OXL_ERR_INVALID_ADAPTER_INDEX;
    std::u16string path;
    std::u16string name;
    if (!Widen(c->model.driverRegistryPath.c_str(), &path) || path.empty() || !Widen(valueName, &name) ||
        name.empty()) {
        return OXL_ERR_INVALID_PARAM;
    }
    if (subKey && *subKey) {
        std::u16string sub;
        if (!Widen(subKey, &sub) || !SafeSubKey(sub)) return OXL_ERR_INVALID_PARAM;
        path += u"\\" + sub;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return OXL_ERR;
    }
    const DWORD data = static_cast<DWORD>(value);
    const LSTATUS status =
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? OXL_OK : OXL_ERR;
}
