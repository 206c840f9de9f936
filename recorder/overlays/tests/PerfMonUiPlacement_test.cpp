// Where the performance panel goes: a corner by the configured position,
// left of a neighbour shown on the right, or the slot's own place.
#include "overlays/PerfMonUiPlacement.h"

#include <gtest/gtest.h>

namespace {

using Pipelines::PerfMonUiNeighbour;
using Pipelines::PerfMonUiPlacement;

// Runs PlacePerfMonUi over a table on a 1920 x 1080 desktop; the result depends on the arguments
// alone. The slot's own place is used first, then the configured corner with a 10-pixel margin,
// and for an unknown position the previous place. Slot builds the header for each row: x and y of
// -1 mean that the slot names no place, and the pitch assumes 4 bytes a pixel.
Core::SharedSlotHeader Slot(uint32_t width, uint32_t height, int32_t x = -1, int32_t y = -1) {
    Core::SharedSlotHeader h{};
    h.x = x;
    h.y = y;
    h.width = width;
    h.height = height;
    h.pitch = width * 4;
    return h;
}

TEST(PerfMonUiPlacement, CornersNeighboursAndTheSlotsOwnPlace) {
    const PerfMonUiNeighbour none;
    // A visible neighbour replaces the desktop's right edge: 1400 - 300 - 10 = 1090, where the
    // bare desktop gives 1920 - 300 - 10 = 1610. Its x must be 0 or more; at 0 the panel lands at
    // -310, as nothing clamps it.
    const PerfMonUiNeighbour settingsAt1400{true, true, 1400};
    struct Case {
        const char* name;
        PerfMonUiPlacement previous;
        Core::SharedSlotHeader slot;
        int32_t position;
        PerfMonUiNeighbour neighbour;
        PerfMonUiPlacement expected;
    } cases[] = {
        {"top left", {}, Slot(300, 200), 0, none, {10, 10, 300, 200}},
        {"top right, no neighbour", {}, Slot(300, 200), 1, none, {1610, 10, 300, 200}},
        {"bottom left", {}, Slot(300, 200), 2, none, {10, 870, 300, 200}},
        {"bottom right", {}, Slot(300, 200), 3, none, {1610, 870, 300, 200}},
        {"top right beside the settings panel", {}, Slot(300, 200), 1, settingsAt1400, {1090, 10, 300, 200}},
        {"bottom right beside the settings panel", {}, Slot(300, 200), 3, settingsAt1400, {1090, 870, 300, 200}},
        {"a left corner ignores the neighbour", {}, Slot(300, 200), 0, settingsAt1400, {10, 10, 300, 200}},
        {"a hidden neighbour counts for nothing", {}, Slot(300, 200), 1, {true, false, 1400}, {1610, 10, 300, 200}},
        {"a neighbour at x -5 counts for nothing", {}, Slot(300, 200), 1, {true, true, -5}, {1610, 10, 300, 200}},
        {"a neighbour at x 0 bounds the panel", {}, Slot(300, 200), 1, {true, true, 0}, {-310, 10, 300, 200}},
        {"the slot's place wins", {}, Slot(300, 200, 1800, 50), 2, none, {1500, 50, 300, 200}},
        {"a slot x without y is no place", {}, Slot(300, 200, 1800, -1), 0, none, {10, 10, 300, 200}},
        {"position 7 before any placement stays off the desktop",
         {},
         Slot(300, 200),
         7,
         none,
         {PerfMonUiPlacement::kUnset, PerfMonUiPlacement::kUnset, 300, 200}},
        {"position 7 keeps the previous place", {40, 60, 10, 10}, Slot(300, 200), 7, none, {40, 60, 300, 200}},
    };
    // The slot's x is the panel's right edge, so 1800 gives 1500. A kept place takes over only x
    // and y; the size comes from the new slot.
    for (const Case& c : cases) {
        EXPECT_EQ(Pipelines::PlacePerfMonUi(c.previous, c.slot, 1920, 1080, c.position, c.neighbour), c.expected)
            << c.name;
    }
}

} // namespace
