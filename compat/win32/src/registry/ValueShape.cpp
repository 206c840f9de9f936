/*
 * Checks the flags of a value query and reshapes stored bytes to suit them. ShapeValue works in
 * place and in a fixed order: expansion, type filter, size checks, then terminators. Text goes
 * through AsText and StoreText, which copy between raw bytes and UTF-16 units. When an error is
 * returned, type and data may already hold the expanded form.
 */
#include "registry/ValueShape.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "core/Wide.h"
#include "process/EnvironmentText.h"
#include "win32/errors.h"
#include "win32/registry.h"

extern char** environ;

namespace win32::registry {

namespace {

DWORD FilterBit(DWORD type) {
    switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0; // only RRF_RT_ANY takes the other types
    }
}

// An odd last byte is dropped: 5 bytes give 2 units. Copying avoids reading the bytes through a
// pointer that may be misaligned for char16_t.
std::u16string AsText(const std::vector<uint8_t>& data) {
    std::u16string text(data.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
    return text;
}

void StoreText(const std::u16string& text, std::vector<uint8_t>* data) {
    data->resize(text.size() * 2);
    if (!text.empty()) std::memcpy(data->data(), text.data(), data->size());
}

} // namespace

LONG CheckGetValueFlags(DWORD flags) {
    if ((flags & RRF_RT_ANY) == 0) return ERROR_INVALID_PARAMETER;
    // Asking for REG_EXPAND_SZ while letting it be expanded into REG_SZ.
    if ((flags & RRF_RT_ANY) != RRF_RT_ANY && (flags & RRF_RT_REG_EXPAND_SZ) && !(flags & RRF_NOEXPAND))
        return ERROR_INVALID_PARAMETER;
    // Both registry views cannot be asked for at once.
    if ((flags & RRF_WOW64_MASK) == RRF_WOW64_MASK) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

LONG ShapeValue(DWORD flags, DWORD* type, std::vector<uint8_t>* data) {
    const DWORD filter = flags & RRF_RT_ANY;
    // Must come before the filter: a caller that accepts only REG_SZ then gets a stored
    // REG_EXPAND_SZ too. Trailing terminators are taken off for the expansion and one is put back
    // at the end.
    if (*type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
        std::u16string text = AsText(*data);
        while (!text.empty() && text.back() == u'\0') text.pop_back();
        StoreText(ExpandEnvironment(text), data);
        *type = REG_SZ;
    }
    if (filter != RRF_RT_ANY && !(FilterBit(*type) & filter)) return ERROR_UNSUPPORTED_TYPE;
    if (*type == REG_DWORD && data->size() != 4) return ERROR_DATATYPE_MISMATCH;
    if (*type == REG_QWORD && data->size() != 8) return ERROR_DATATYPE_MISMATCH;
    // RRF_RT_DWORD admits binary data as well, but only in the width of a DWORD; the next line
    // does the same for QWORD.
    if (*type == REG_BINARY && filter == RRF_RT_DWORD && data->size() != 4) return ERROR_DATATYPE_MISMATCH;
    if (*type == REG_BINARY && filter == RRF_RT_QWORD && data->size() != 8) return ERROR_DATATYPE_MISMATCH;

    if (*type == REG_SZ || *type == REG_EXPAND_SZ || *type == REG_MULTI_SZ) {
        std::u16string text = AsText(*data);
        if (text.empty() || text.back() != u'\0') text.push_back(u'\0');
        // A list needs a second terminator to end it: a lone "a" becomes "a\0" above and "a\0\0"
        // here. Empty data ends up as a single terminator.
        if (*type == REG_MULTI_SZ && text.size() >= 2 && text[text.size() - 2] != u'\0') text.push_back(u'\0');
        StoreText(text, data);
    }
    return ERROR_SUCCESS;
}

} // namespace win32::registry
