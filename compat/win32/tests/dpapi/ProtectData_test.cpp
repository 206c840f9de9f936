#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/MachineRoot.h"

namespace {

struct Sealed {
    std::vector<uint8_t> bytes;
};

DATA_BLOB Blob(const void* p, size_t n) { return DATA_BLOB{static_cast<DWORD>(n), (BYTE*)p}; }

Sealed Protect(const std::u16string& text, const char* entropy, DWORD flags = 0, const WCHAR* desc = u"qvx") {
    DATA_BLOB in = Blob(text.c_str(), (text.size() + 1) * 2), out{};
    DATA_BLOB ent = Blob(entropy, entropy ? std::strlen(entropy) : 0);
    EXPECT_TRUE(CryptProtectData(&in, desc, entropy ? &ent : nullptr, nullptr, nullptr, flags, &out));
    Sealed s{std::vector<uint8_t>(out.pbData, out.pbData + out.cbData)};
    LocalFree(out.pbData);
    return s;
}

// Returns the plain bytes, or the error when the block does not open.
bool Unprotect(const Sealed& s, const char* entropy, std::vector<uint8_t>* plain, DWORD* error,
               std::u16string* desc = nullptr) {
    DATA_BLOB in = Blob(s.bytes.data(), s.bytes.size()), out{};
    DATA_BLOB ent = Blob(entropy, entropy ? std::strlen(entropy) : 0);
    LPWSTR d = nullptr;
    if (!CryptUnprotectData(&in, desc ? &d : nullptr, entropy ? &ent : nullptr, nullptr, nullptr, 0, &out)) {
        *error = GetLastError();
        return false;
    }
    plain->assign(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    if (desc) {
        *desc = d;
        LocalFree(d);
    }
    return true;
}

TEST(ProtectData, RoundTripKeepsDataAndDescriptionAndNeverStoresTheClearText) {
    const std::u16string secret = u"live_0123456789_streamkey";
    for (DWORD flags : {DWORD{0}, DWORD{CRYPTPROTECT_UI_FORBIDDEN}, DWORD{CRYPTPROTECT_LOCAL_MACHINE}}) {
        Sealed s = Protect(secret, "0123456789abcdef", flags);
        const std::string sealed(s.bytes.begin(), s.bytes.end());
        const std::string clear(reinterpret_cast<const char*>(secret.data()), secret.size() * 2);
        EXPECT_EQ(sealed.find(clear), std::string::npos);
        std::vector<uint8_t> plain;
        DWORD err = 0;
        std::u16string desc;
        ASSERT_TRUE(Unprotect(s, "0123456789abcdef", &plain, &err, &desc)) << err;
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(plain.data())), secret);
        EXPECT_EQ(plain.size(), (secret.size() + 1) * 2);
        EXPECT_EQ(desc, u"qvx");
    }
    // The same data twice gives two different blocks (fresh nonce each time).
    EXPECT_NE(Protect(secret, nullptr).bytes, Protect(secret, nullptr).bytes);
}

TEST(ProtectData, BlocksThatMustNotOpen) {
    Sealed good = Protect(u"secret", "entropy-A");
    struct Case {
        const char* name;
        Sealed block;
        const char* entropy;
    };
    std::vector<Case> cases = {{"other entropy", good, "entropy-B"}, {"missing entropy", good, nullptr}};
    for (size_t at : {size_t{0}, size_t{5}, size_t{10}, size_t{25}, good.bytes.size() - 1}) {
        Case c{"flipped bit", good, "entropy-A"};
        c.block.bytes[at] ^= 0x01;
        cases.push_back(c);
    }
    cases.push_back(
        {"truncated", Sealed{std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 30)}, "entropy-A"});
    cases.push_back({"empty", Sealed{}, "entropy-A"});
    for (const auto& c : cases) {
        std::vector<uint8_t> plain;
        DWORD err = 0;
        EXPECT_FALSE(Unprotect(c.block, c.entropy, &plain, &err)) << c.name;
        EXPECT_EQ(err, static_cast<DWORD>(ERROR_INVALID_DATA)) << c.name;
    }
}

TEST(ProtectData, NullArgumentsAreRefused) {
    DATA_BLOB out{}, bad{4, nullptr};
    EXPECT_FALSE(CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(CryptProtectData(&bad, nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_FALSE(CryptUnprotectData(&bad, nullptr, nullptr, nullptr, nullptr, 0, &out));
    DATA_BLOB empty{0, nullptr};
    EXPECT_FALSE(CryptProtectData(&empty, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
}

TEST(ProtectData, KeyFileIsPrivateSharedByProcessesAndNeverReplaced) {
    Sealed s = Protect(u"shared", nullptr);
    const auto key = valtor::machine::Folder("protect") / "user.key";
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    // Another process of the same root opens what this one sealed.
    pid_t child = fork();
    if (child == 0) {
        std::vector<uint8_t> plain;
        DWORD err = 0;
        _exit(Unprotect(s, nullptr, &plain, &err) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // A key readable by others is refused in a fresh process, and left as it is.
    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
    child = fork();
    if (child == 0) {
        std::vector<uint8_t> plain;
        DWORD err = 0;
        _exit(!Unprotect(s, nullptr, &plain, &err) && err == ERROR_ACCESS_DENIED ? 0 : 1);
    }
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 32);
}

} // namespace
