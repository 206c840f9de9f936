#pragma once

#include "PixelInputInterpolation.h"

namespace sc {

// The domain location a domain stage reads, written into `value` at the
// start of the program as both paths make it: u and v from the wave's first
// two vector registers (in a first half of a merged program, the two after
// the second half's), and the third barycentric coordinate 1 - (u + v).
void WriteDomainLocation(const InputDefinitionPlace& place, VRegInfo* value);
// u and v alone, written into components `uComponent` and the one after it
// of `value`, the others 0.
void WriteDomainCoordinates(const InputDefinitionPlace& place, VRegInfo* value, uint32_t uComponent);

} // namespace sc
