#pragma once
#include "core/AllocCallbacks.h"
#include "gr/GrApi.h"

#include <cstddef>
#include <cstdint>

namespace Gr {

// The process-wide callback slots: every block the driver allocates and every
// message it reports goes through them. Before IcdInit and after process
// detach they hold the defaults (aligned allocation, no messages).
void* HostAlloc(size_t size, size_t alignment, GR_ENUM allocType);
void HostFree(void* memory);
GR_DBG_MSG_CALLBACK MessageCallback();

// The end of a successful IcdInit: the message slot takes entry 0 as given,
// the allocation slots take entries 1 and 2 or their defaults.
void InstallHostCallbacks(const GR_HOST_CALLBACKS& callbacks);
// Process detach: every slot back to its default.
void ResetHostCallbacks();

void* DefaultAlloc(size_t size, size_t alignment);
void DefaultFree(void* memory);

// The platform's view of the slots: its allocation types with bit 31 set
// become the driver's 0x2E00-0x2E03; other types pass unchanged.
GR_ENUM TranslatePlatformAllocType(uint32_t platformType);
const Platform::AllocCallbacks& PlatformAdapterCallbacks();

} // namespace Gr
