/*
 * Cuts a path into key names in one left-to-right pass, stopping at the first bad name and leaving
 * the names before it in the output.
 */
#include "registry/KeyPath.h"

#include "win32/errors.h"

namespace win32::registry {

LONG SplitKeyPath(std::u16string_view path, std::vector<std::u16string>* names) {
    names->clear();
    // Drops one backslash at most: a lone backslash becomes the empty path, but two at the end
    // leave an empty name.
    if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
    if (path.empty()) return ERROR_SUCCESS;
    size_t at = 0;
    while (true) {
        const size_t end = path.find(u'\\', at);
        const std::u16string_view name = path.substr(at, end == std::u16string_view::npos ? end : end - at);
        if (name.empty()) return ERROR_BAD_PATHNAME;
        if (name.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
        names->emplace_back(name);
        if (names->size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
        if (end == std::u16string_view::npos) return ERROR_SUCCESS;
        at = end + 1;
    }
}

} // namespace win32::registry
