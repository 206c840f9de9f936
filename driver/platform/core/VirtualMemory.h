#pragma once
#include "core/Result.h"

#include <cstdint>

namespace Platform {

// Process address-space reservations for command memory and scratch space.
// A release gives back the whole reservation made at `address`.
Result VirtualReserve(uint64_t size, void** address, void* baseHint, uint64_t alignment);
Result VirtualCommit(void* address, uint64_t size, bool executable);
Result VirtualDecommit(void* address, uint64_t size);
Result VirtualRelease(void* address, uint64_t size);
uint64_t VirtualPageSize();

} // namespace Platform
