#pragma once
// The driver's internal pipelines made from the embedded code objects of the
// device's chip group through the generation's ordinary pipeline factories,
// with the internal flag set.
#include "core/GraphicsPipeline.h"
#include "core/Result.h"
#include "gfxip/EmbeddedPipelines.h"
#include "gfxip/InternalPipelineSlots.h"

#include <cstdint>

namespace GfxIp {

class Device;
class InternalPipeline;

// Each creates the slots the device's graphics level has, in slot order,
// from the table's records (an empty record leaves its slot null). The
// first failure is returned (-4 without memory, else the factory's);
// pipelines made so far stay in their slots for the blit manager to free.
::Platform::Result CreateInternalComputePipelines(Device* device, const EmbeddedCodeObject* table,
                                                  InternalPipeline** slots);
::Platform::Result CreateInternalGraphicsPipelines(Device* device, const EmbeddedCodeObject* table,
                                                   InternalPipeline** slots);

// The hook a hardware layer registers for its blit manager: the tables of
// the device's chip-revision value (-1 for a value of no chip group), the
// graphics pipelines first.
::Platform::Result CreateEmbeddedInternalPipelines(Device* device, InternalPipeline** compute,
                                                   InternalPipeline** graphics);

} // namespace GfxIp
