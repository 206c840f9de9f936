#pragma once
// The register configuration and unit counts a null device reports for its
// chip, in place of what the kernel driver reads from the hardware. The
// identity fields and levels of the chip record must be set.
#include "core/DeviceTypes.h"

namespace Platform {

// Graphics levels 1-4: the older generation's chip record.
void ConfigureOlderNullChip(ChipProperties* chip);
// Graphics level 5: the newest generation's chip record.
void ConfigureNewestNullChip(ChipProperties* chip);

} // namespace Platform
