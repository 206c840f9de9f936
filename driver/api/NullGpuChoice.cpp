#include "api/NullGpuChoice.h"

#include <cstdlib>

namespace Gr {

NullGpuChoice ParseNullGpuChoice(const char* text) {
    if (text == nullptr) {
        return {false, false, 0};
    }
    // At most two digits and nothing else: no sign, blank or suffix.
    uint32_t value = 0;
    uint32_t digits = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || ++digits > 2) {
            return {true, false, 0};
        }
        value = value * 10 + static_cast<uint32_t>(*p - '0');
    }
    const bool valid = digits != 0 && (value <= 15 || value == 17);
    return {true, valid, valid ? value : 0};
}

NullGpuChoice ReadNullGpuChoice() { return ParseNullGpuChoice(std::getenv(NullGpuVariable)); }

} // namespace Gr
