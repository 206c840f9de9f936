#pragma once
#include "api/Dispatch.h"

namespace Gr {

// Puts the recording entries into the universal command buffer's tables;
// the compute and DMA tables lay their queue-type stubs over a copy.
void AddRecordingEntries(DispatchBlock* block, ExtensionTable* table);

} // namespace Gr
