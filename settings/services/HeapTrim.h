#pragma once
// Hands the heap's free pages back to the system, as trimming the working set
// does where the system pages on its own.

namespace Utilities {

void TrimProcessHeap();

} // namespace Utilities
