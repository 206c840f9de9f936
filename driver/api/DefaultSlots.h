#pragma once
#include "api/Dispatch.h"

#include <cstdint>

namespace Gr {

// The stubs of slots an object kind does not serve. Each reports one message
// straight to the host's callback (no device filter) and fails without
// touching the object.
Entry CoreInvalidTypeStub(uint32_t slot);
Entry ExtensionInvalidTypeStub(uint32_t slot);
Entry PresentInvalidTypeStub(uint32_t slot);

// Message 195 for recording functions a compute or DMA command buffer cannot
// record; null where the slot has no such stub.
Entry CoreQueueTypeUnavailableStub(uint32_t slot, bool dma);
Entry ExtensionQueueTypeUnavailableStub(uint32_t slot, bool dma);

// Timer queues refuse submission, references and idle waits; other queues
// refuse grQueueDelay.
Entry TimerQueueUnsupportedStub(uint32_t coreSlot);
Entry NonTimerQueueDelayStub();

// The refusal stubs.
GR_RESULT DestroyRefusedStub(GR_OBJECT handle);
GR_RESULT BindRefusedStub(GR_OBJECT handle);
GR_RESULT NotAPipelineStub(GR_OBJECT handle);
GR_RESULT FreeRefusedStub(GR_OBJECT handle);
GR_RESULT OpenedPriorityRefusedStub(GR_OBJECT handle);
GR_RESULT InternalPriorityRefusedStub(GR_OBJECT handle);
GR_RESULT OpenedMapRefusedStub(GR_OBJECT handle);
GR_RESULT InternalMapRefusedStub(GR_OBJECT handle);

// Name of a slot's function ("grQueueSubmit").
const char* CoreSlotName(uint32_t slot);
const char* ExtensionSlotName(uint32_t slot);
const char* PresentSlotName(uint32_t slot);

} // namespace Gr
