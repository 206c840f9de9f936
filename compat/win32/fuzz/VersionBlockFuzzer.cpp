// Bytes as a file's version resource, read as the programs read one:
// GetFileVersionInfoSizeW, GetFileVersionInfoW into a buffer of the size
// given, then VerQueryValueW of the fixed information, the translations and
// the strings of every translation found. A block that is not well formed
// is refused; no query reads outside the block.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <windows.h>

#include "machine/MachineRoot.h"

namespace {

std::u16string g_file;
std::string g_version;

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto folder = valtor::machine::Folder("tool");
    const std::string file = (folder / "tool.dll").string();
    std::ofstream(file, std::ios::binary) << "tool";
    valtor::machine::Folder("tool/tool.dll.rsrc");
    g_file = Widen(file);
    g_version = (folder / "tool.dll.rsrc" / "version").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(g_version, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }
    DWORD handle = 0;
    const DWORD bytes = GetFileVersionInfoSizeW(g_file.c_str(), &handle);
    if (bytes == 0) return 0;
    std::vector<uint8_t> block(bytes);
    if (!GetFileVersionInfoW(g_file.c_str(), handle, bytes, block.data())) return 0;
    void* value = nullptr;
    UINT length = 0;
    VerQueryValueW(block.data(), u"\\", &value, &length);
    std::vector<std::u16string> paths;
    if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) && value) {
        const auto* words = static_cast<const uint16_t*>(value);
        for (UINT i = 0; i + 1 < length / 2 && i < 16; i += 2) {
            char name[16];
            std::snprintf(name, sizeof name, "%04x%04x", words[i], words[i + 1]);
            paths.push_back(u"\\StringFileInfo\\" + Widen(name) + u"\\");
        }
    }
    paths.push_back(u"\\StringFileInfo\\040904b0\\");
    for (const std::u16string& table : paths)
        for (const char16_t* key : {u"CompanyName", u"FileVersion", u"ProductVersion", u"ProductName", u""}) {
            const std::u16string path = table + key;
            if (VerQueryValueW(block.data(), path.c_str(), &value, &length) && value) {
                const auto* text = static_cast<const char16_t*>(value);
                for (UINT i = 0; i < length; ++i) (void)text[i];
            }
        }
    return 0;
}
