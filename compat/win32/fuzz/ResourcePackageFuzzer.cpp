// Bytes as a resource package (a language library loaded as a data file for
// its string table), read as the programs read one: loaded with
// LoadLibraryExW, then strings looked up by id, copied into buffers of
// several sizes and taken by pointer. A file that is not a well-formed table
// does not load; nothing reads past a string or a buffer.
#include <cstdint>
#include <fstream>
#include <string>
#include <windows.h>

#include "machine/MachineRoot.h"

namespace {

std::u16string g_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string path = (valtor::machine::Folder("packages") / "kinrecres_xx_XX.dll").string();
    g_path.assign(path.begin(), path.end());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(std::string(g_path.begin(), g_path.end()), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }
    HMODULE module = LoadLibraryExW(g_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return 0;
    static const UINT kIds[] = {0, 1, 2, 3, 15, 16, 17, 100, 101, 1000, 1001, 4096, 65535, 65536, 0xFFFFFFFFu};
    for (UINT id : kIds) {
        WCHAR small[4];
        WCHAR large[512];
        LoadStringW(module, id, small, 4);
        LoadStringW(module, id, large, 512);
        LPCWSTR direct = nullptr;
        const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&direct), 0);
        for (int i = 0; direct && i < length; ++i) (void)direct[i];
    }
    FreeLibrary(module);
    return 0;
}
