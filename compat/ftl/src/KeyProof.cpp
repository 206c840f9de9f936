/*
 * Converts between bytes and hex text and computes the proof sent for a stream key. The control
 * channel's challenge passes through FromHexText into KeyProof, whose digest HexText turns back
 * into text.
 */
#include "KeyProof.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace ftl {

std::string HexText(const uint8_t* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

bool FromHexText(const std::string& text, std::vector<uint8_t>* bytes) {
    if (text.empty() || text.size() % 2 != 0) return false;
    auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Cleared only after the length test; a bad digit further on leaves the bytes decoded so far.
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]), low = value(text[i + 1]);
        if (high < 0 || low < 0) return false;
        // "a7" gives 10 * 16 + 7 = 167.
        bytes->push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

std::string KeyProof(const std::string& secret, const uint8_t* challenge, size_t length) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!HMAC(EVP_sha512(), secret.data(), static_cast<int>(secret.size()), challenge, length, digest, &digestLength))
        return {};
    // SHA-512 yields 64 bytes, hence 128 characters.
    return HexText(digest, digestLength);
}

} // namespace ftl
