#include "process/EnvironmentText.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "core/Wide.h"

namespace win32 {

std::mutex& EnvironmentMutex() {
    static std::mutex mutex;
    return mutex;
}

bool LookupEnvironment(const std::string& name, std::string* value) {
    if (name.empty()) return false;
    if (const char* exact = std::getenv(name.c_str())) {
        *value = exact;
        return true;
    }
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* eq = std::strchr(*entry, '=');
        if (!eq || static_cast<size_t>(eq - *entry) != name.size()) continue;
        if (strncasecmp(*entry, name.c_str(), name.size()) == 0) {
            *value = eq + 1;
            return true;
        }
    }
    return false;
}

std::u16string ExpandEnvironment(std::u16string_view text) {
    std::lock_guard lock(EnvironmentMutex());
    std::u16string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find(u'%', at);
        if (open == std::u16string_view::npos) break;
        const size_t close = text.find(u'%', open + 1);
        if (close == std::u16string_view::npos) break;
        out.append(text.substr(at, open - at));
        std::string value;
        if (LookupEnvironment(Narrow(text.substr(open + 1, close - open - 1)), &value)) {
            out += Widen(value);
            at = close + 1;
        } else {
            // The closing mark may open the next reference ("%unset%HOME%").
            out.append(text.substr(open, close - open));
            at = close;
        }
    }
    out.append(text.substr(at));
    return out;
}

} // namespace win32
