#pragma once
// How RegQueryInfoKey hands out a key's class in either character form.
#include <algorithm>
#include <cstring>
#include <string>

#include "win32/base.h"
#include "win32/errors.h"

namespace win32::registry {

// A class buffer of no characters counts as none; a short one gets what fits
// with a terminator. The length (without terminator) is told in every case.
template <class Char> LONG CopyClassText(const std::basic_string<Char>& text, Char* buffer, DWORD* chars) {
    if (!chars) return ERROR_SUCCESS;
    LONG result = ERROR_SUCCESS;
    if (buffer && *chars > 0) {
        const size_t copied = std::min<size_t>(text.size(), *chars - 1);
        if (copied < text.size()) result = ERROR_MORE_DATA;
        std::memcpy(buffer, text.data(), copied * sizeof(Char));
        buffer[copied] = Char(0);
    }
    *chars = static_cast<DWORD>(text.size());
    return result;
}

} // namespace win32::registry
