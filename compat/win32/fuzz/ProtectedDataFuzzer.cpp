// Bytes as a protected block (header, nonce, tag, sealed text) through
// CryptUnprotectData, with and without entropy: any block that is not one
// this user's key sealed is refused with an error, never a crash. The run
// keeps fixed keys, so the committed seeds (made with them) unseal and their
// mutations reach past the authentication.
#include <array>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <windows.h>

#include "machine/MachineRoot.h"

namespace {

void InstallKey(const char* file, uint8_t first) {
    std::array<uint8_t, 32> key;
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(first + i);
    const std::string path = (valtor::machine::Folder("protect") / file).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) ::unlink(path.c_str());
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallKey("user.key", 0x00);
    InstallKey("machine.key", 0x40);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DATA_BLOB in{static_cast<DWORD>(size), const_cast<BYTE*>(data)};
    static BYTE entropyBytes[] = {'f', 'u', 'z', 'z'};
    DATA_BLOB entropy{sizeof(entropyBytes), entropyBytes};
    for (DATA_BLOB* extra : {static_cast<DATA_BLOB*>(nullptr), &entropy}) {
        DATA_BLOB out{};
        LPWSTR description = nullptr;
        if (CryptUnprotectData(&in, &description, extra, nullptr, nullptr, 0, &out)) {
            LocalFree(out.pbData);
            LocalFree(description);
        }
    }
    return 0;
}
