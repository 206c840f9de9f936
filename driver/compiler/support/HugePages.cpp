#include "HugePages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace sc {

HugePageSpan HugePagesInside(uintptr_t address, size_t bytes) {
    const uintptr_t mask = kHugePageSize - 1;
    const uintptr_t begin = (address + mask) & ~mask;
    const uintptr_t end = (address + bytes) & ~mask;
    if (end <= begin) return {begin, begin};
    return {begin, end};
}

void AdviseHugePages(void* memory, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    const HugePageSpan span = HugePagesInside(reinterpret_cast<uintptr_t>(memory), bytes);
    if (span.end == span.begin) return;
    // Only a hint: a refusal changes nothing the compile can see.
    (void)madvise(reinterpret_cast<void*>(span.begin), span.end - span.begin, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

} // namespace sc
