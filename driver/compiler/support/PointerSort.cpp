/*
 * Sorts pointer arrays in place by a caller's three-way comparison, either by gapped insertion,
 * which may reorder equal elements, or by adjacent swaps followed by a reversal of each run of
 * equals.
 */
#include "PointerSort.h"

#include <utility>

namespace sc {

void ShellSortPointers(void** array, uint32_t n, PointerCompareFn compare) {
    uint32_t gap = 1;
    // For n = 14 the gap starts at 13, then divides down to 4 and 1; the last pass is a plain
    // insertion sort.
    if (n > 4) {
        while (gap * 3 + 1 < n) gap = gap * 3 + 1;
    }
    for (; gap > 0; gap /= 3) {
        for (uint32_t i = gap; i < n; ++i) {
            void* element = array[i];
            uint32_t j = i;
            while (j >= gap && compare(array[j - gap], element) > 0) {
                array[j] = array[j - gap];
                j -= gap;
            }
            array[j] = element;
        }
    }
}

void SortPointersTiesReversed(void** array, uint32_t n, PointerCompareFn compare) {
    if (n < 2) return;
    for (uint32_t pass = 1; pass < n; ++pass) {
        for (uint32_t i = 0; i < n - pass; ++i) {
            // Swapping only on strictly greater keeps equals in input order, which the reversal
            // below relies on.
            if (compare(array[i], array[i + 1]) > 0) std::swap(array[i], array[i + 1]);
        }
    }
    auto equal = [&](uint32_t a, uint32_t b) {
        return compare(array[a], array[b]) == 0 && compare(array[b], array[a]) == 0;
    };
    uint32_t end = n - 1;
    while (end >= 1) {
        if (!equal(end - 1, end)) {
            --end;
            continue;
        }
        uint32_t start = end - 1;
        while (start > 0 && equal(start - 1, start)) --start;
        for (uint32_t a = start, b = end; a < b; ++a, --b) std::swap(array[a], array[b]);
        // Stopping here also keeps the unsigned start - 1 from wrapping when a run begins at 0.
        if (start <= 1) break;
        end = start - 1;
    }
}

} // namespace sc
