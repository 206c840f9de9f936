#include "ProtectedString.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "TextConvert.h"

namespace Utilities {

namespace {

// Four little-endian words; the recording host uses the same bytes.
const uint32_t kEntropyWords[4] = {0x5176584B, 0x9E3779B9, 0x2545F491, 0x61C88647};

std::vector<BYTE> Entropy() {
    std::vector<BYTE> bytes(sizeof kEntropyWords);
    for (size_t i = 0; i < 4; ++i)
        for (size_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<BYTE>(kEntropyWords[i] >> (8 * b));
    return bytes;
}

// Plain data is wiped before it is released.
void Wipe(std::vector<char16_t>& plain) {
    volatile char16_t* p = plain.data();
    for (size_t i = 0; i < plain.size(); ++i) p[i] = 0;
}

} // namespace

bool ProtectStringData(std::wstring text, uint8_t** block, uint32_t* blockSize) {
    bool ok = false;
    if (block && blockSize) {
        // The text as UTF-16 code units, the final zero included.
        std::u16string units = WideToUtf16(text);
        std::vector<char16_t> plain(units.begin(), units.end());
        plain.push_back(0);
        std::fill(units.begin(), units.end(), u'\0');
        std::vector<BYTE> entropy = Entropy();
        DATA_BLOB in{static_cast<DWORD>(plain.size() * sizeof(char16_t)), reinterpret_cast<BYTE*>(plain.data())};
        DATA_BLOB extra{static_cast<DWORD>(entropy.size()), entropy.data()};
        DATA_BLOB out{0, nullptr};
        if (CryptProtectData(&in, u"qvx", &extra, nullptr, nullptr, 0, &out)) {
            *blockSize = out.cbData;
            *block = static_cast<uint8_t*>(std::malloc(out.cbData ? out.cbData : 1));
            if (*block) std::memcpy(*block, out.pbData, out.cbData);
            ok = *block != nullptr;
            LocalFree(out.pbData);
        }
        Wipe(plain);
    }
    std::fill(text.begin(), text.end(), L'\0');
    text.clear();
    return ok;
}

bool UnprotectStringData(const uint8_t* block, uint32_t blockSize, std::u16string* text) {
    if (!block || !text) return false;
    std::vector<BYTE> entropy = Entropy();
    DATA_BLOB in{blockSize, const_cast<BYTE*>(block)};
    DATA_BLOB extra{static_cast<DWORD>(entropy.size()), entropy.data()};
    DATA_BLOB out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, 0, &out)) return false;
    size_t units = out.cbData / sizeof(char16_t);
    std::vector<char16_t> plain(units);
    if (units) std::memcpy(plain.data(), out.pbData, units * sizeof(char16_t));
    std::memset(out.pbData, 0, out.cbData);
    LocalFree(out.pbData);
    // The plain data always ends with its terminating zero.
    bool ok = units > 0 && plain[units - 1] == 0 && out.cbData % sizeof(char16_t) == 0;
    if (ok) text->assign(plain.data());
    Wipe(plain);
    return ok;
}

} // namespace Utilities
