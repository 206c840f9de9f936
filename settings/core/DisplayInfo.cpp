#include "DisplayInfo.h"

#include <utility>

namespace Core {

DisplayInfo::DisplayInfo(int32_t gpuBdf_, int32_t vendorId_, DisplayIdentifier id_, std::string name_,
                         int32_t displayType_, int32_t connectorType_, int32_t flags_, std::string edidHex)
    : gpuBdf(gpuBdf_), vendorId(vendorId_), id(id_), name(std::move(name_)),
      displayType(displayType_ >= 0 && displayType_ <= 4 ? displayType_ : -1), connectorType(connectorType_),
      flags(flags_), edid(std::move(edidHex)) {}

DisplayInfo::DisplayInfo(DisplayInfo&& other) noexcept : DisplayInfo() { *this = std::move(other); }

DisplayInfo& DisplayInfo::operator=(DisplayInfo&& other) noexcept {
    if (this == &other) return *this;
    gpuBdf = other.gpuBdf;
    vendorId = other.vendorId;
    id = other.id;
    name = std::move(other.name);
    displayType = other.displayType;
    connectorType = other.connectorType;
    flags = other.flags;
    edid = std::move(other.edid);
    const DisplayInfo empty;
    other = empty;
    return *this;
}

} // namespace Core
