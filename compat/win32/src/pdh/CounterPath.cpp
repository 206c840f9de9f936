#include "pdh/CounterPath.h"

namespace win32::pdh {

std::optional<CounterPath> ParseCounterPath(std::u16string_view text) {
    CounterPath path;
    if (text.substr(0, 2) == u"\\\\") {
        const size_t end = text.find(u'\\', 2);
        if (end == std::u16string_view::npos || end == 2) return std::nullopt;
        path.machine = text.substr(2, end - 2);
        text.remove_prefix(end);
    }
    if (text.empty() || text[0] != u'\\') return std::nullopt;
    text.remove_prefix(1);
    // The instance may hold backslashes and parentheses of its own; the
    // counter is what follows the last backslash.
    const size_t last = text.rfind(u'\\');
    if (last == std::u16string_view::npos || last + 1 == text.size()) return std::nullopt;
    path.counter = text.substr(last + 1);
    std::u16string_view object = text.substr(0, last);
    const size_t open = object.find(u'(');
    if (open != std::u16string_view::npos) {
        if (object.back() != u')' || open + 1 >= object.size() - 1) return std::nullopt;
        path.instance = object.substr(open + 1, object.size() - open - 2);
        path.hasInstance = true;
        object = object.substr(0, open);
    }
    if (object.empty()) return std::nullopt;
    path.object = object;
    return path;
}

} // namespace win32::pdh
