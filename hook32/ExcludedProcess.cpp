#include "ExcludedProcess.h"

#include <string>

namespace hook {

bool IsExcludedProcess(std::u16string_view executablePath) {
    static const char16_t* const kExcluded[] = {u"\\dwm.exe", u"\\explorer.exe", u"\\destiny2.exe", u"\\grw.exe"};
    std::u16string lower(executablePath);
    for (char16_t& c : lower) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c == u'/') c = u'\\';
    }
    for (const char16_t* name : kExcluded)
        if (lower.find(name) != std::u16string::npos) return true;
    return false;
}

} // namespace hook
