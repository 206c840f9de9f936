#include "core/base/LoggerSettings.h"

#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "core/base/RecorderComponentId.h"
#include "core/base/RegistryAccess.h"
#include "core/base/WideText.h"

namespace Core {
namespace Logger {

namespace {

const char16_t* const kLogKey = u"SOFTWARE\\Qvx\\DVR\\LOG";

// Decimal value as the C library reads it: leading blanks and a sign allowed,
// anything else counts as 0.
int ParseInt(const std::u16string& text) {
    std::string narrow = ToUtf8(text);
    return static_cast<int>(std::strtol(narrow.c_str(), nullptr, 10));
}

bool GetEnv(const char16_t* name, std::u16string* value) {
    char16_t buffer[260] = {};
    DWORD n = GetEnvironmentVariableW(name, buffer, 260);
    if (n == 0 || n >= 260) return false;
    value->assign(buffer, n);
    return true;
}

bool ReadLogDword(const char16_t* name, DWORD* value) {
    return Utilities::ReadRegistryDwordFirstFound(kLogKey, name, value);
}

} // namespace

bool ParseComponentIds(const std::u16string& text, ComponentFilter* filter) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == u' ' || text[i] == u';' || text[i] == u',')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != u' ' && text[i] != u';' && text[i] != u',') ++i;
        if (i > start) {
            int id = ParseInt(text.substr(start, i - start));
            if (id < kRecorderComponentCount) filter->insert(id);
        }
    }
    return true;
}

Settings ReadSettings() {
    Settings settings;
    if (SettingsInForce(&settings)) return settings;
    std::u16string value;
    if (GetEnv(u"log_enabled", &value)) {
        settings.enabled = ParseInt(value) != 0;
        if (settings.enabled) {
            settings.minLevel = GetEnv(u"log_minpriority", &value) && ParseInt(value) < 3 ? ParseInt(value) : 0;
            settings.destination = GetEnv(u"log_destination", &value) && ParseInt(value) < 2 ? ParseInt(value) : 0;
            if (GetEnv(u"log_component_ids", &value)) {
                ParseComponentIds(value, &settings.filter);
            } else {
                settings.filter = {0};
            }
            return settings;
        }
    }
    DWORD dword = 0;
    if (!ReadLogDword(u"log_enabled", &dword) || dword == 0) {
        settings.enabled = false;
        return settings;
    }
    settings.enabled = true;
    settings.minLevel = ReadLogDword(u"log_minpriority", &dword) ? static_cast<int32_t>(dword) : 0;
    settings.destination = ReadLogDword(u"log_destination", &dword) ? static_cast<int32_t>(dword) : 0;
    char16_t text[131] = {};
    bool found =
        (Utilities::ReadRegistryStringUser(kLogKey, u"log_component_ids", text, 260) && text[0]) ||
        (std::memset(text, 0, sizeof(text)),
         Utilities::ReadRegistryStringMachine(kLogKey, u"log_component_ids", text, 260) && text[0]) ||
        (std::memset(text, 0, sizeof(text)), Utilities::ReadRegistryStringDriver(u"log_component_ids", text, 260));
    if (found) {
        ParseComponentIds(std::u16string(text, WideLength(text)), &settings.filter);
    } else {
        settings.filter = {0};
    }
    return settings;
}

} // namespace Logger
} // namespace Core
