// Version information of files, from the version resource beside them.
#include <cstring>
#include <vector>

#include "core/Wide.h"
#include "machine/MachineRoot.h"
#include "resource/ResourceFolder.h"
#include "resource/VersionBlock.h"
#include "win32/errors.h"
#include "win32/version.h"

using namespace win32;
using namespace win32::resource;

namespace {

constexpr char kVersionResource[] = "version";
// A node's length is 16 bits, so a well-formed block is never larger.
constexpr size_t kMaxBlock = 0xFFFF;

// The file's block when it is well formed; last error set otherwise.
std::optional<std::string> ReadBlock(LPCWSTR file) {
    std::optional<std::string> bytes = ReadResource(file, kVersionResource, kMaxBlock);
    if (!bytes) return std::nullopt;
    if (!IsWellFormedVersionBlock(*bytes)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return std::nullopt;
    }
    // The root's own length is what readers go by; trailing bytes are dropped.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes->data());
    bytes->resize(static_cast<size_t>(p[0] | (p[1] << 8)));
    return bytes;
}

} // namespace

extern "C" {

DWORD WINAPI GetFileVersionInfoSizeExW(DWORD, LPCWSTR file, LPDWORD handle) {
    if (handle) *handle = 0;
    std::optional<std::string> block = ReadBlock(file);
    if (!block) return 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(block->size());
}

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) {
    return GetFileVersionInfoSizeExW(FILE_VER_GET_LOCALISED, file, handle);
}

BOOL WINAPI GetFileVersionInfoExW(DWORD, LPCWSTR file, DWORD, DWORD length, LPVOID data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<std::string> block = ReadBlock(file);
    if (!block) return FALSE;
    if (length < block->size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, block->data(), block->size());
    return TRUE;
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD length, LPVOID data) {
    return GetFileVersionInfoExW(FILE_VER_GET_LOCALISED, file, handle, length, data);
}

BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) {
    if (length) *length = 0;
    if (!block || !subBlock || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<VersionValue> value = QueryVersionBlock(block, WView(subBlock));
    if (!value) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    *buffer = const_cast<void*>(value->data);
    if (length) *length = value->length;
    return TRUE;
}

BOOL WINAPI ValtorWriteVersionResource(LPCWSTR file, const VS_FIXEDFILEINFO* fixed, const DWORD* translations,
                                       UINT translationCount, const VALTOR_VERSION_STRING* strings, UINT stringCount) {
    if (!file || !*file || !fixed || (translationCount && !translations) || (stringCount && !strings)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (UINT i = 0; i < stringCount; ++i) {
        if (!strings[i].name || !strings[i].value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    std::optional<std::string> block =
        BuildVersionBlock(*fixed, std::vector<DWORD>(translations, translations + translationCount),
                          std::vector<VALTOR_VERSION_STRING>(strings, strings + stringCount));
    if (!block) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::filesystem::path path = ResourcePath(file, kVersionResource);
    valtor::machine::CreateUserOnlyFolders(path.parent_path());
    if (!valtor::machine::WriteFileAtomically(path, *block)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
