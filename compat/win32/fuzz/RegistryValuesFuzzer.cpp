// A registry value of any type and size, read back by the layer's own
// readers: the user's nation (GetUserGeoID reads it from the user's hive),
// and every reading form the programs use on any value: RegQueryValueExW
// and its narrow form (which converts texts), RegGetValueW and RegGetValueA
// with each type restriction (which check and terminate texts), with
// buffers too small, exact and large, and the enumeration of the key's
// values. Input: the type (one byte), then the value's bytes.
#include <cstdint>
#include <vector>
#include <windows.h>

namespace {

const char16_t kGeoKey[] = u"Control Panel\\International\\Geo";

void QueryAllWays(HKEY key) {
    for (DWORD room : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 64u, 4096u}) {
        std::vector<BYTE> buffer(room ? room : 1);
        DWORD type = 0;
        DWORD bytes = room;
        RegQueryValueExW(key, u"Nation", nullptr, &type, room ? buffer.data() : nullptr, &bytes);
        bytes = room;
        RegQueryValueExA(key, "Nation", nullptr, &type, room ? buffer.data() : nullptr, &bytes);
        for (DWORD flags : {RRF_RT_ANY, RRF_RT_REG_SZ, RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, RRF_RT_REG_MULTI_SZ,
                            RRF_RT_DWORD, RRF_RT_QWORD, RRF_RT_REG_BINARY | RRF_ZEROONFAILURE}) {
            bytes = room;
            RegGetValueW(key, nullptr, u"Nation", flags, &type, room ? buffer.data() : nullptr, &bytes);
            bytes = room;
            RegGetValueA(key, nullptr, "Nation", flags, &type, room ? buffer.data() : nullptr, &bytes);
        }
    }
    WCHAR name[32];
    char narrow[32];
    BYTE data[256];
    for (DWORD i = 0;; ++i) {
        DWORD chars = 32, type = 0, bytes = sizeof data;
        if (RegEnumValueW(key, i, name, &chars, nullptr, &type, data, &bytes) != ERROR_SUCCESS) break;
        chars = 32;
        bytes = sizeof data;
        RegEnumValueA(key, i, narrow, &chars, nullptr, &type, data, &bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kGeoKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 0;
    if (RegSetValueExW(key, u"Nation", 0, data[0] % 12, data + 1, static_cast<DWORD>(size - 1)) == ERROR_SUCCESS) {
        GetUserGeoID(GEOCLASS_NATION);
        QueryAllWays(key);
    }
    RegCloseKey(key);
    return 0;
}
