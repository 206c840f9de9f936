// Protected blocks are sealed with AES-256-GCM under the scope's key. The
// optional entropy and the block's header are authenticated with it, so a
// block opens only with the same entropy, under the same key, unchanged.
//
// Block layout (little-endian):
//   0  "VDP1"
//   4  scope (0 user, 1 machine)
//   8  nonce (12 bytes)
//  20  tag (16 bytes)
//  36  sealed: description length in bytes (4), description (UTF-16), data
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/Wide.h"
#include "dpapi/ProtectionKey.h"
#include "win32/dpapi.h"
#include "win32/errors.h"
#include "win32/kernel.h"

using win32::dpapi::Key;
using win32::dpapi::KeyScope;

namespace {

constexpr uint8_t kMagic[4] = {'V', 'D', 'P', '1'};
constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;
// 8 + 12 + 16 = 36 bytes, the offset at which the sealed part starts.
constexpr size_t kHeader = 8 + kNonce + kTag;

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

// Returns false so that a caller can set the error and leave in one statement; it converts to
// FALSE in the exported functions.
bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// An empty blob may have a null pointer, but a null blob is refused. The entropy is optional, so
// callers test it for null themselves.
bool BlobValid(const DATA_BLOB* b) { return b && (b->cbData == 0 || b->pbData); }

// Copies bytes into a LocalAlloc'd block as the caller will free it.
bool HandOut(const uint8_t* bytes, size_t n, DATA_BLOB* out) {
    // At least one byte is allocated, so an empty result still has a pointer the caller can pass
    // to LocalFree.
    void* mem = LocalAlloc(LMEM_FIXED, n ? n : 1);
    if (!mem) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (n) std::memcpy(mem, bytes, n);
    out->cbData = static_cast<DWORD>(n);
    out->pbData = static_cast<BYTE*>(mem);
    return true;
}

// A null output buffer makes the cipher authenticate bytes without encrypting them. Only the magic
// and scope are fed from the header; the nonce enters through the cipher's setup, and the tag
// doesn't exist yet. Both directions must feed the same bytes in the same order. Empty entropy
// counts the same as none.
bool Aad(EVP_CIPHER_CTX* c, const uint8_t* header, const DATA_BLOB* entropy, bool encrypt) {
    int len = 0;
    auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
    if (update(c, nullptr, &len, header, 8) != 1) return false;
    if (entropy && entropy->cbData && update(c, nullptr, &len, entropy->pbData, static_cast<int>(entropy->cbData)) != 1)
        return false;
    return true;
}

KeyScope ScopeOf(DWORD flags) { return (flags & CRYPTPROTECT_LOCAL_MACHINE) ? KeyScope::Machine : KeyScope::User; }

} // namespace

extern "C" BOOL WINAPI CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy, PVOID,
                                        CRYPTPROTECT_PROMPTSTRUCT*, DWORD dwFlags, DATA_BLOB* pDataOut) {
    if (!BlobValid(pDataIn) || !pDataOut || (pOptionalEntropy && !BlobValid(pOptionalEntropy)))
        return Fail(ERROR_INVALID_PARAMETER);
    const KeyScope scope = ScopeOf(dwFlags);
    Key key;
    // LoadKey returns 0 on success, otherwise the error code to pass on.
    if (DWORD rc = win32::dpapi::LoadKey(scope, &key)) return Fail(rc);

    const size_t descBytes = szDataDescr ? win32::WLen(szDataDescr) * 2 : 0;
    // The description is stored without its terminator. With "ab" and 5 data bytes the plain text
    // is 4 + 4 + 5 = 13 bytes and the block 49.
    std::vector<uint8_t> plain(4 + descBytes + pDataIn->cbData);
    const uint32_t d = static_cast<uint32_t>(descBytes);
    std::memcpy(plain.data(), &d, 4);
    if (descBytes) std::memcpy(plain.data() + 4, szDataDescr, descBytes);
    if (pDataIn->cbData) std::memcpy(plain.data() + 4 + descBytes, pDataIn->pbData, pDataIn->cbData);

    std::vector<uint8_t> block(kHeader + plain.size());
    // Magic and scope must be in place before Aad reads them from the block.
    std::memcpy(block.data(), kMagic, 4);
    const uint32_t s = static_cast<uint32_t>(scope);
    std::memcpy(block.data() + 4, &s, 4);
    // Each block needs a fresh nonce, since repeating one under the same key breaks GCM's secrecy
    // and authentication.
    if (RAND_bytes(block.data() + 8, kNonce) != 1) return Fail(ERROR_NOT_ENOUGH_MEMORY);

    Cipher c(EVP_CIPHER_CTX_new());
    int len = 0;
    // GCM fixes this order: key and nonce, then the authenticated bytes, then the data, and the
    // tag only after the final step.
    bool ok =
        c && EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key.data(), block.data() + 8) == 1 &&
        Aad(c.get(), block.data(), pOptionalEntropy, true) &&
        EVP_EncryptUpdate(c.get(), block.data() + kHeader, &len, plain.data(), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(c.get(), block.data() + kHeader + len, &len) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, kTag, block.data() + 8 + kNonce) == 1;
    // The key and the assembled plain text are wiped before the result is checked, so a failed
    // encryption clears them too.
    OPENSSL_cleanse(plain.data(), plain.size());
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    return HandOut(block.data(), block.size(), pDataOut);
}

extern "C" BOOL WINAPI CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy, PVOID,
                                          CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB* pDataOut) {
    if (!BlobValid(pDataIn) || !pDataOut || (pOptionalEntropy && !BlobValid(pOptionalEntropy)))
        return Fail(ERROR_INVALID_PARAMETER);
    const uint8_t* in = pDataIn->pbData;
    uint32_t scope = 0;
    // The size test comes first, so an empty blob's null pointer is never read. It also guarantees
    // at least the 4 length bytes in the sealed part.
    if (pDataIn->cbData < kHeader + 4 || std::memcmp(in, kMagic, 4) != 0) return Fail(ERROR_INVALID_DATA);
    std::memcpy(&scope, in + 4, 4);
    // The scope comes from the block, not from the caller's flags, and is range checked before the
    // cast to KeyScope.
    if (scope > static_cast<uint32_t>(KeyScope::Machine)) return Fail(ERROR_INVALID_DATA);
    Key key;
    if (DWORD rc = win32::dpapi::LoadKey(static_cast<KeyScope>(scope), &key)) return Fail(rc);

    const size_t sealed = pDataIn->cbData - kHeader;
    std::vector<uint8_t> plain(sealed);
    uint8_t tag[kTag];
    std::memcpy(tag, in + 8 + kNonce, kTag);
    Cipher c(EVP_CIPHER_CTX_new());
    int len = 0;
    // The final call compares the tag, so the tag must be set before it. Until it succeeds, the
    // decrypted bytes are unverified and aren't interpreted; wrong entropy or a changed header
    // fails here.
    bool ok = c && EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key.data(), in + 8) == 1 &&
              Aad(c.get(), in, pOptionalEntropy, false) &&
              EVP_DecryptUpdate(c.get(), plain.data(), &len, in + kHeader, static_cast<int>(sealed)) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag) == 1 &&
              EVP_DecryptFinal_ex(c.get(), plain.data() + len, &len) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    uint32_t descBytes = 0;
    if (ok) std::memcpy(&descBytes, plain.data(), 4);
    // An odd length can't be UTF-16, and a length beyond the sealed part would read past the
    // buffer. The subtraction can't wrap, because the size test above ensured 4 bytes.
    if (!ok || descBytes % 2 || descBytes > sealed - 4) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return Fail(ERROR_INVALID_DATA);
    }
    if (ppszDataDescr) {
        // Two extra bytes hold the terminator, which the block doesn't store; an absent
        // description comes back as an empty string.
        auto* desc = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, descBytes + 2));
        if (!desc) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        std::memcpy(desc, plain.data() + 4, descBytes);
        desc[descBytes / 2] = 0;
        *ppszDataDescr = desc;
    }
    // For the 49-byte block above, sealed is 13 and descBytes 4, which leaves the 5 data bytes
    // starting at offset 8.
    const bool handed = HandOut(plain.data() + 4 + descBytes, sealed - 4 - descBytes, pDataOut);
    OPENSSL_cleanse(plain.data(), plain.size());
    // The caller gets both results or neither, so the description is taken back if the data
    // couldn't be handed out.
    if (!handed && ppszDataDescr) {
        LocalFree(*ppszDataDescr);
        *ppszDataDescr = nullptr;
    }
    return handed;
}
