#pragma once
#include <cstdint>

namespace SurfaceAddr {
// The library's own header types live in an inline namespace so that they
// never share a linker name with the platform core's view of the library,
// which uses some of the same short names for its side of the interface.
inline namespace Lib {

enum class Result : uint32_t {
    Ok = 0,
    Failed = 1,
    InvalidInput = 3,
    Unsupported = 4,
    NotAvailable = 5,
    RecordSizeMismatch = 6,
    BadConfiguration = 7,
};

} // namespace Lib
} // namespace SurfaceAddr
