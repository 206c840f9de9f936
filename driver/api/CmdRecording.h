#pragma once
#include "api/Dispatch.h"

#include <cstdint>

namespace Gr {

// Puts the recording entries into the universal command buffer's tables;
// the compute and DMA tables lay their queue-type stubs over a copy.
void AddRecordingEntries(DispatchBlock* block, ExtensionTable* table);

// Each family of recording entries puts its own into the tables.
void AddBindingEntries(DispatchBlock* block);
void AddBindingExtensionEntries(ExtensionTable* table);
void AddImageEntries(DispatchBlock* block);
void AddDrawEntries(DispatchBlock* block, ExtensionTable* table);
void AddControlEntries(DispatchBlock* block, ExtensionTable* table);

// API pipeline bind points as the platform numbers them: compute 0,
// graphics 1, anything else InvalidBindPoint.
inline constexpr uint32_t InvalidBindPoint = 0xFFFFFFFF;
uint32_t PlatformBindPoint(GR_ENUM bindPoint);

} // namespace Gr
