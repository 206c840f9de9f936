// Bytes as an icon file, loaded as the programs load their icons: from the
// file at several sizes, and as a module's icon resource. A file that is
// not a well-formed icon gives ERROR_BAD_FORMAT; nothing reads past the file,
// nor past the image when its pixels are read.
#include <cstdint>
#include <fstream>
#include <string>
#include <windows.h>

#include "machine/MachineRoot.h"

namespace {

std::u16string g_file;
std::string g_path;
std::string g_resource;
HMODULE g_module = nullptr;

void ReadAndDestroy(HANDLE icon) {
    ICONINFO info{};
    if (GetIconInfo(static_cast<HICON>(icon), &info)) {
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    DestroyIcon(static_cast<HICON>(icon));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto folder = valtor::machine::Folder("icons");
    g_path = (folder / "app.ico").string();
    g_file.assign(g_path.begin(), g_path.end());
    const std::string library = (folder / "app.dll").string();
    std::ofstream(library, std::ios::binary) << "app";
    valtor::machine::Folder("icons/app.dll.rsrc");
    g_resource = (folder / "app.dll.rsrc" / "icon-1.ico").string();
    const std::u16string wide(library.begin(), library.end());
    g_module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const std::string& path : {g_path, g_resource}) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    static const int kSizes[][2] = {{0, 0}, {16, 16}, {32, 32}, {48, 24}};
    for (const auto& size : kSizes) {
        if (HANDLE icon = LoadImageW(nullptr, g_file.c_str(), IMAGE_ICON, size[0], size[1],
                                     LR_LOADFROMFILE | (size[0] ? 0 : LR_DEFAULTSIZE)))
            ReadAndDestroy(icon);
    }
    if (g_module) {
        if (HANDLE icon = LoadImageW(g_module, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE))
            ReadAndDestroy(icon);
    }
    return 0;
}
