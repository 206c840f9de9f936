#include "installer/PropertyLine.h"

#include <cctype>

#include "core/Wide.h"

namespace win32::installer {

std::optional<std::map<std::string, std::string>> ParsePropertyLine(std::u16string_view wide) {
    const std::string line = Narrow(wide);
    std::map<std::string, std::string> properties;
    size_t at = 0;
    while (true) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at == line.size()) return properties;
        const size_t equals = line.find('=', at);
        if (equals == std::string::npos || equals == at) return std::nullopt;
        const std::string name = line.substr(at, equals - at);
        for (char c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return std::nullopt;
        }
        at = equals + 1;
        std::string value;
        // Quoted and plain stretches join into one value until a space outside
        // quotes; a doubled quote inside quotes is one quote.
        bool quoted = false;
        while (at < line.size() && (quoted || line[at] != ' ')) {
            if (line[at] == '"') {
                if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                    value += '"';
                    at += 2;
                    continue;
                }
                quoted = !quoted;
                ++at;
                continue;
            }
            value += line[at++];
        }
        if (quoted) return std::nullopt;
        properties[name] = value;
    }
}

} // namespace win32::installer
