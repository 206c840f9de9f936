#include "trust/TrustedPackages.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "machine/MachineJson.h"

namespace win32::trust {

std::optional<std::string> FileDigest(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(in.gcount())) != 1)
            return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) return std::nullopt;
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

bool IsTrustedDigest(const std::string& digest) {
    const nlohmann::json machine = valtor::machine::ReadMachineJson();
    if (!machine.is_object()) return false;
    const auto list = machine.find("trustedPackages");
    if (list == machine.end() || !list->is_array()) return false;
    for (const auto& entry : *list) {
        if (!entry.is_string()) continue;
        std::string listed = entry.get<std::string>();
        std::transform(listed.begin(), listed.end(), listed.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (listed == digest) return true;
    }
    return false;
}

} // namespace win32::trust
