// New GUIDs from the system's random source, and their text.
#include <sys/random.h>

#include <cstdio>

#include "win32/guid.h"

extern "C" HRESULT WINAPI CoCreateGuid(GUID* guid) {
    if (!guid) return E_INVALIDARG;
    uint8_t bytes[16];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n <= 0) return E_FAIL;
        got += static_cast<size_t>(n);
    }
    guid->Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                  static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    guid->Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    guid->Data3 = static_cast<uint16_t>(((bytes[6] << 8) | bytes[7]) & 0x0FFF) | 0x4000;
    for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
    guid->Data4[0] = static_cast<uint8_t>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

extern "C" int WINAPI StringFromGUID2(REFGUID guid, LPWSTR text, int size) {
    constexpr int kLength = 39;
    if (!text || size < kLength) return 0;
    char narrow[kLength + 1];
    std::snprintf(narrow, sizeof(narrow), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    for (int i = 0; i < kLength; ++i) text[i] = static_cast<WCHAR>(narrow[i]);
    return kLength;
}
