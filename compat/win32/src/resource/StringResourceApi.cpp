// LoadStringW over resource libraries loaded as data files, and the writer
// of such files for tests and tools.
#include <cstring>
#include <filesystem>
#include <map>

#include "machine/MachineRoot.h"
#include "core/Wide.h"
#include "resource/DataModule.h"
#include "resource/StringTable.h"
#include "win32/errors.h"
#include "win32/process.h"
#include "win32/stringresources.h"

using namespace win32;

extern "C" {

int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    if (!buffer || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!resource::IsDataModuleHandle(instance)) {
        // Loaded code carries no string tables on this platform.
        if (bufferMax > 0) buffer[0] = 0;
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    int copied = 0;
    bool found = false;
    bool live = resource::WithStringTable(instance, [&](const resource::StringTable& table) {
        const std::u16string* text = table.Find(id);
        if (!text) return;
        found = true;
        if (bufferMax == 0) {
            // A zero size asks for a read-only pointer to the text itself.
            *reinterpret_cast<const WCHAR**>(buffer) = text->c_str();
            copied = static_cast<int>(text->size());
            return;
        }
        copied = static_cast<int>(std::min<size_t>(text->size(), static_cast<size_t>(bufferMax - 1)));
        std::memcpy(buffer, text->data(), static_cast<size_t>(copied) * sizeof(WCHAR));
        buffer[copied] = 0;
    });
    if (!live) {
        if (bufferMax > 0) buffer[0] = 0;
        return 0;
    }
    if (!found) {
        if (bufferMax > 0) buffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    return copied;
}

BOOL WINAPI ValtorWriteStringTable(LPCWSTR path, const UINT* ids, const LPCWSTR* texts, UINT count) {
    if (!path || !*path || (count > 0 && (!ids || !texts))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::map<uint32_t, std::u16string> entries;
    for (UINT i = 0; i < count; ++i) entries[ids[i]] = texts[i] ? std::u16string(texts[i]) : std::u16string();
    std::filesystem::path file(Narrow(WView(path)));
    if (file.has_parent_path()) valtor::machine::CreateUserOnlyFolders(file.parent_path());
    if (!valtor::machine::WriteFileAtomically(file, resource::StringTable::Serialize(entries))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
