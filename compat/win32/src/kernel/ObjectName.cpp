/*
 * Strips one namespace prefix from an object name, then checks its length and refuses further
 * backslashes.
 */
#include "kernel/ObjectName.h"

#include "core/Wide.h"
#include "kernel/KernelTable.h"
#include "win32/errors.h"

namespace win32 {

bool ParseObjectName(LPCWSTR name, std::u16string_view* out) {
    std::u16string_view n = WView(name);
    for (std::u16string_view prefix : {std::u16string_view(u"Global\\"), std::u16string_view(u"Local\\")})
        if (n.substr(0, prefix.size()) == prefix) {
            n.remove_prefix(prefix.size());
            // One prefix at most is removed: "Global\Local\x" leaves "Local\x", which fails the
            // backslash test below.
            break;
        }
    if (n.size() > kMaxObjectNameUnits) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (n.find(u'\\') != std::u16string_view::npos) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    *out = n;
    return true;
}

} // namespace win32
