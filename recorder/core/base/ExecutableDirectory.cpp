#include "core/base/ExecutableDirectory.h"

#include <windows.h>

namespace Core {

std::u16string GetExecutableDirectory() {
    char16_t module[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return u"";
    std::u16string path(module, n);
    const size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? u"" : path.substr(0, cut);
}

} // namespace Core
