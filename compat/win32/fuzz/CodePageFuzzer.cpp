// Bytes from outside (a file, a registry value, a peer's record) through the
// layer's code-page conversions, both ways, as a program sizes and fills its
// buffers: asking the size first, then converting into exactly that much. Any
// input gives a clear answer, never a read or write past either buffer, and
// the answers agree with each other:
// - the size asked for is the size written, and one unit less is refused
//   with ERROR_INSUFFICIENT_BUFFER;
// - text that went through once (ill-formed pieces replaced) comes back the
//   same after a round trip through the other form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

std::u16string ToWide(const std::string& bytes, DWORD flags, int inputLength) {
    const int needed = MultiByteToWideChar(CP_UTF8, flags, bytes.data(), inputLength, nullptr, 0);
    if (needed == 0) return {};
    std::vector<char16_t> wide(static_cast<size_t>(needed));
    Check(MultiByteToWideChar(CP_UTF8, flags, bytes.data(), inputLength, wide.data(), needed) == needed);
    if (needed > 1) {
        SetLastError(0);
        Check(MultiByteToWideChar(CP_UTF8, flags, bytes.data(), inputLength, wide.data(), needed - 1) == 0);
        Check(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
    }
    return std::u16string(wide.begin(), wide.end());
}

std::string ToBytes(const std::u16string& wide, DWORD flags) {
    const int length = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::vector<char> bytes(static_cast<size_t>(needed));
    Check(WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, bytes.data(), needed, nullptr, nullptr) == needed);
    if (needed > 1) {
        SetLastError(0);
        Check(WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, bytes.data(), needed - 1, nullptr, nullptr) ==
              0);
        Check(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
    }
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const bool strict = data[0] & 1;
    const bool terminated = data[0] & 2;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (bytes.empty()) return 0;

    // Bytes to wide, by length or up to the terminator (the string keeps one).
    const int inputLength = terminated ? -1 : static_cast<int>(bytes.size());
    const std::u16string wide = ToWide(bytes, strict ? MB_ERR_INVALID_CHARS : 0, inputLength);
    if (wide.empty() || terminated) return 0;

    // What came through once survives a round trip unchanged.
    const std::string back = ToBytes(wide, strict ? WC_ERR_INVALID_CHARS : 0);
    Check(!back.empty());
    Check(ToWide(back, 0, static_cast<int>(back.size())) == wide);

    // The same bytes read as wide text (any unit sequence, lone surrogates too).
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    if (!units.empty()) {
        const std::string utf8 = ToBytes(units, 0);
        Check(!utf8.empty());
        const std::u16string again = ToWide(utf8, MB_ERR_INVALID_CHARS, static_cast<int>(utf8.size()));
        Check(ToBytes(again, WC_ERR_INVALID_CHARS) == utf8);
    }
    return 0;
}
