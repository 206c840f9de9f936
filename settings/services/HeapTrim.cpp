#include "HeapTrim.h"

#include <malloc.h>

namespace Utilities {

void TrimProcessHeap() { malloc_trim(0); }

} // namespace Utilities
