#pragma once
// A copy of a data item in its own memory type with every property of the
// original: what a gate changes (the time stamp) without touching the item
// that other outputs share.
#include "nqs/NQSRuntime.h"

namespace nqs {

MediaResultCode DuplicateWithProperties(NQSData* item, NQSData** copy);

} // namespace nqs
