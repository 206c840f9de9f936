#pragma once

#include <cstdint>

namespace sc {

using PointerCompareFn = int32_t (*)(const void* a, const void* b);

// In-place Shell sort (gaps 1, 4, 13, ...), ascending by compare.
void ShellSortPointers(void** array, uint32_t n, PointerCompareFn compare);
// Ascending by compare, with each run of equal elements in reverse of its
// input order.
void SortPointersTiesReversed(void** array, uint32_t n, PointerCompareFn compare);

} // namespace sc
