#pragma once
// The register table types of the compute stage's thread and group ids,
// which the front end's definitions and the expansion's inputs both key on,
// and of the physical register a system value's definition moves from.
#include <cstdint>

namespace sc {

constexpr int32_t kTypePhysical = 19;
constexpr int32_t kTypeThreadId = 78;
constexpr int32_t kTypeThreadIdFlat = 79;
constexpr int32_t kTypeAbsoluteId = 80;
constexpr int32_t kTypeAbsoluteIdFlat = 81;
constexpr int32_t kTypeGroupId = 82;
constexpr int32_t kTypeGroupIdFlat = 83;

} // namespace sc
