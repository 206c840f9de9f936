#pragma once
// One connected display as the system services describe it, copied freely;
// a display is known by the display library's four-part id. A default or
// moved-from record holds the empty values.
#include <cstdint>
#include <string>

#include "DisplayLibrary.h"

namespace Core {

class DisplayInfo {
public:
    DisplayInfo() = default;
    // A display type outside 0 to 4 is stored as -1.
    DisplayInfo(int32_t gpuBdf, int32_t vendorId, DisplayIdentifier id, std::string name, int32_t displayType,
                int32_t connectorType, int32_t flags, std::string edidHex);
    DisplayInfo(const DisplayInfo&) = default;
    DisplayInfo& operator=(const DisplayInfo&) = default;
    DisplayInfo(DisplayInfo&& other) noexcept;
    DisplayInfo& operator=(DisplayInfo&& other) noexcept;
    ~DisplayInfo() = default;

    int32_t gpuBdf = -1;
    int32_t vendorId = -1;
    DisplayIdentifier id{0, 0, 0, 0};
    std::string name;
    int32_t displayType = -1;
    int32_t connectorType = 0;
    // Bit 0: connected.
    int32_t flags = -1;
    // The EDID bytes as lower-case hexadecimal text; empty when none was read.
    std::string edid;
};

} // namespace Core
