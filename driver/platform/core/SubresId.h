#pragma once
#include <cstdint>

namespace Platform {

// One subresource of an image: the aspect names the plane.
struct SubresId {
    uint32_t aspect;
    uint32_t mipLevel;
    uint32_t arraySlice;
};

} // namespace Platform
