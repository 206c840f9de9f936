// The signer of a driver INF, from the record the machine keeps beside it.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "core/Wide.h"
#include "machine/MachineRoot.h"
#include "win32/wintrust.h"

namespace {

namespace fs = std::filesystem;

fs::path InfFile(LPCWSTR name) {
    std::string path = win32::Narrow(win32::WView(name));
    std::replace(path.begin(), path.end(), '\\', '/');
    // A bare name is one of the installed INFs, as the platform looks for it.
    if (path.find('/') == std::string::npos) return valtor::machine::Folder("Windows/INF") / path;
    return path;
}

// Copies a text field, cut to fit with its terminator.
bool CopyText(const nlohmann::json& record, const char* key, WCHAR (&target)[MAX_PATH]) {
    std::memset(target, 0, sizeof target);
    const auto it = record.find(key);
    if (it == record.end()) return true;
    if (!it->is_string()) return false;
    const std::u16string text = win32::Widen(it->get<std::string>()).substr(0, MAX_PATH - 1);
    std::memcpy(target, text.data(), text.size() * sizeof(WCHAR));
    return true;
}

} // namespace

extern "C" BOOL WINAPI SetupVerifyInfFileW(LPCWSTR infName, void* altPlatform, PSP_INF_SIGNER_INFO_V2_W info) {
    if (!infName || !*infName || !info || altPlatform) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (info->cbSize != sizeof(SP_INF_SIGNER_INFO_V1_W) && info->cbSize != sizeof(SP_INF_SIGNER_INFO_V2_W)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    const fs::path inf = InfFile(infName);
    std::error_code ec;
    if (!fs::is_regular_file(inf, ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::ifstream in(inf.string() + ".signer");
    const nlohmann::json record = nlohmann::json::parse(in, nullptr, false);
    SP_INF_SIGNER_INFO_V2_W filled{};
    const bool readable = in.is_open() && record.is_object() && CopyText(record, "catalog", filled.CatalogFile) &&
                          CopyText(record, "signer", filled.DigitalSigner) &&
                          CopyText(record, "signerVersion", filled.DigitalSignerVersion) && filled.DigitalSigner[0];
    if (!readable) {
        SetLastError(static_cast<DWORD>(TRUST_E_NOSIGNATURE));
        return FALSE;
    }
    filled.SignerScore = SIGNERSCORE_UNKNOWN;
    if (const auto score = record.find("score"); score != record.end() && score->is_number_unsigned())
        filled.SignerScore = score->get<DWORD>();
    filled.cbSize = info->cbSize;
    std::memcpy(info, &filled, info->cbSize);
    return TRUE;
}
