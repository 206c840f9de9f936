#include "HugePages.h"

#include <atomic>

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

#if defined(MADV_HUGEPAGE)
namespace {

// The huge pages this process last dropped and advised, by page number, in
// the slot of its number modulo the table's size. The heap hands a block
// back over the same pages on every compile of a program after the first;
// dropping them again would make each such compile fault them in and clear
// them anew, 2 MB a fault, in whichever step first carves there. A slot
// another page took over costs one drop more; a page that went back to the
// system since and came back in small pages is left small, as it would be
// without any drop. Neither changes a byte a compile reads.
constexpr size_t kRebackedSlots = 4096;
std::atomic<uintptr_t> rebacked[kRebackedSlots];

std::atomic<uintptr_t>& SlotOf(uintptr_t page) { return rebacked[page % kRebackedSlots]; }

void Drop(uintptr_t begin, uintptr_t end) {
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

} // namespace
#endif

void AdviseHugePages(void* memory, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    const HugePageSpan span = HugePagesInside(reinterpret_cast<uintptr_t>(memory), bytes);
    if (span.end == span.begin) return;
    // Only hints: a refusal changes nothing the compile can see. The advice
    // comes first, so the first touch after the drop faults a huge page.
    (void)madvise(reinterpret_cast<void*>(span.begin), span.end - span.begin, MADV_HUGEPAGE);
    // Runs of pages not dropped before, one call each.
    uintptr_t run = span.begin;
    for (uintptr_t at = span.begin; at < span.end; at += kHugePageSize) {
        const uintptr_t page = at / kHugePageSize;
        if (SlotOf(page).exchange(page, std::memory_order_relaxed) != page) continue;
        Drop(run, at);
        run = at + kHugePageSize;
    }
    Drop(run, span.end);
#else
    (void)memory;
    (void)bytes;
#endif
}

} // namespace sc
