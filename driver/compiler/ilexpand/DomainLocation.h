#pragma once

#include "PixelInputInterpolation.h"

namespace sc {

// The domain location a domain stage reads, written into `value` at the
// start of the program as both paths make it: u and v from the wave's first
// two vector registers (in a first half of a merged program, the two after
// the second half's), and the third barycentric coordinate 1 - (u + v).
void WriteDomainLocation(const InputDefinitionPlace& place, VRegInfo* value);
// The wave's u and v: a definition of the two vector registers the target
// places them in.
SCInst* DomainCoordinatesInput(const InputDefinitionPlace& place);
// The wave's relative patch: a definition of its vector register, or null
// where the target places none.
SCInst* RelativePatchInput(const InputDefinitionPlace& place);

} // namespace sc
