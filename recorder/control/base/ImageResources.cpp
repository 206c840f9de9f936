#include "control/base/ImageResources.h"

#include <windows.h>

#include <filesystem>

#include "core/Configurations.h"
#include "core/ServiceLocator.h"

PngResource LoadPngResource(uint16_t id) {
    Core::Configurations* configurations = Core::ServiceLocator::GetConfigurations();
    return LoadPngResource(id, configurations ? configurations->GetQkBrandingInstallDir() : std::u16string());
}

PngResource LoadPngResource(uint16_t id, const std::u16string& installFolder) {
    PngResource pair;
    HMODULE library = nullptr;
    if (!installFolder.empty()) {
        const std::u16string path = (std::filesystem::path(installFolder) / "kinrecres_image.dll").u16string();
        library =
            LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE);
    }
    // No fallback per id: a library that lacks one gives no picture.
    HMODULE module = library ? library : GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), u"PNG");
    const void* bytes = found ? LockResource(LoadResource(module, found)) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    if (bytes && size > 0) pair.stream = SHCreateMemStream(static_cast<const BYTE*>(bytes), UINT(size));
    if (pair.stream) {
        pair.bitmap = Gdiplus::Bitmap::FromStream(pair.stream);
        if (!pair.bitmap || pair.bitmap->GetLastStatus() == Gdiplus::Ok) {
            pair.stream->Release();
            pair.stream = nullptr;
        }
    }
    if (library) FreeLibrary(library);
    return pair;
}
