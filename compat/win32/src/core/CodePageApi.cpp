// Conversions between the code pages (all UTF-8 here) and UTF-16.
#include <cstring>
#include <string>
#include <string_view>

#include "core/Utf.h"
#include "win32/codepage.h"

namespace {

bool IsUtf8Page(UINT codePage) {
    return codePage == CP_UTF8 || codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP;
}

// The input as a view, per the length rule; false when it is not usable.
template <typename Unit> bool InputView(const Unit* text, int length, std::basic_string_view<Unit>* view) {
    if (!text || length == 0 || length < -1) return false;
    if (length == -1) {
        size_t n = 0;
        while (text[n]) ++n;
        *view = std::basic_string_view<Unit>(text, n + 1);
    } else {
        *view = std::basic_string_view<Unit>(text, static_cast<size_t>(length));
    }
    return true;
}

template <typename In, typename Out> bool Overlaps(const In* in, size_t inUnits, const Out* out, int outUnits) {
    if (!out || outUnits <= 0) return false;
    const char* a = reinterpret_cast<const char*>(in);
    const char* b = reinterpret_cast<const char*>(out);
    return a < b + static_cast<size_t>(outUnits) * sizeof(Out) && b < a + inUnits * sizeof(In);
}

// The size query or the copy into the caller's buffer, with the errors both
// directions share.
template <typename Unit> int Deliver(const std::basic_string<Unit>& converted, Unit* out, int outUnits) {
    if (converted.size() > static_cast<size_t>(INT32_MAX)) {
        SetLastError(ERROR_ARITHMETIC_OVERFLOW);
        return 0;
    }
    const int needed = static_cast<int>(converted.size());
    if (outUnits == 0) return needed;
    if (needed > outUnits) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, converted.data(), converted.size() * sizeof(Unit));
    return needed;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

} // namespace

extern "C" {

UINT WINAPI GetACP(void) { return CP_UTF8; }
UINT WINAPI GetOEMCP(void) { return CP_UTF8; }

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength, LPWSTR wide,
                               int wideLength) {
    std::string_view in;
    if (!IsUtf8Page(codePage) || !InputView(multiByte, multiByteLength, &in) || wideLength < 0 ||
        (wideLength > 0 && !wide) || Overlaps(in.data(), in.size(), wide, wideLength)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if ((flags & ~MB_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
    std::u16string converted;
    if (!win32::utf::DecodeUtf8(in, &converted) && (flags & MB_ERR_INVALID_CHARS)) {
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    return Deliver(converted, wide, wideLength);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multiByte,
                               int multiByteLength, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    std::u16string_view in;
    if (!IsUtf8Page(codePage) || !InputView(wide, wideLength, &in) || multiByteLength < 0 ||
        (multiByteLength > 0 && !multiByte) || Overlaps(in.data(), in.size(), multiByte, multiByteLength)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if ((flags & ~WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
    // UTF-8 can write every character, so it takes no default character.
    if (defaultChar || usedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
    std::string converted;
    if (!win32::utf::EncodeUtf8(in, &converted) && (flags & WC_ERR_INVALID_CHARS)) {
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    return Deliver(converted, multiByte, multiByteLength);
}

} // extern "C"
