// Bytes written into the machine root's queue of injected input, the shared
// segment every process of the root maps, as a faulty or hostile process
// could write them: any sequence counter and events of any kind, key,
// position and flags. Then the queue is read as the raw-input pump reads it
// and each event translated as it would be delivered, and new input appended.
// Input: patches over the counter and the events (see SegmentPatch.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <windows.h>

#include "SegmentPatch.h"
#include "rawinput/RawInputStore.h"
#include "win32/inject.h"

namespace {

// The queue as the layer lays it out: the segment header, the sequence of
// the next event with reserved words, then a ring of events.
constexpr size_t kCounterOffset = 64;
constexpr size_t kCounterBlock = 64;
constexpr size_t kEventsOffset = 128;
constexpr size_t kSlots = 1024;

fuzz::SegmentPatch* g_patch = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!ValtorInjectKey('A', 0x1E, 0)) {
        std::fprintf(stderr, "no input queue to fuzz\n");
        std::abort();
    }
    // Every event of the ring may be patched: the counter can point anywhere.
    g_patch =
        new fuzz::SegmentPatch(fuzz::MapSegment("input.v1", kEventsOffset + kSlots * sizeof(ValtorInputEvent)),
                               {{kCounterOffset, kCounterBlock, 1}, {kEventsOffset, sizeof(ValtorInputEvent), kSlots}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_patch->Apply(data, size);
    ULONGLONG cursor = 0;
    ValtorInputEvent event;
    uint32_t buttons = 0;
    // A reader never gets more than a ring's worth from one start: more would
    // mean the pump of a process could be kept busy forever.
    size_t read = 0;
    while (ValtorReadInjectedInput(&cursor, &event, 0)) {
        if (++read > kSlots) {
            std::fprintf(stderr, "more than %zu events read from one start\n", kSlots);
            std::abort();
        }
        win32::rawinput::RawInputStore::Translate(event, RIM_INPUT, &buttons);
    }
    ValtorInjectKey('B', 0x30, 0);
    ValtorInjectMouse(5, -5, 0, 0, 0);
    cursor = ~0ull - 1;
    ValtorReadInjectedInput(&cursor, &event, 0);
    return 0;
}
