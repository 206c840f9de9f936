/*
 * Checks two steps of the resource state conversion: API state codes become small indices that
 * memory and image states share, and pairs of such indices become a platform barrier. The first
 * test compares the index of single codes, with neighbours that fall outside the known ranges. The
 * second works on indices alone: it passes {old, new} pairs through a helper that supplies the
 * arrays the barrier builder needs, then compares the wait point, pipe points and source cache
 * masks.
 */
#include "api/ResourceStates.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Gr::StateChange;

TEST(ResourceStates, MemoryStatesShareTheImageIndexSpace) {
    const struct {
        GR_ENUM state;
        uint32_t index;
    } cases[] = {
        {GR_MEMORY_STATE_DATA_TRANSFER, 1},
        {GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY, 7},
        {GR_MEMORY_STATE_COMPUTE_SHADER_READ_WRITE, 13},
        {GR_MEMORY_STATE_MULTI_USE_READ_ONLY, 16},
        {GR_MEMORY_STATE_INDEX_DATA, 2},
        {GR_MEMORY_STATE_QUEUE_ATOMIC, 4},
        {GR_MEMORY_STATE_DISCARD, 26},
        // Both directions of a transfer are the transfer state.
        {GR_MEMORY_STATE_DATA_TRANSFER_SOURCE, 1},
        {GR_MEMORY_STATE_DATA_TRANSFER_DESTINATION, 1},
        {0x120F, 30},
        {0x11FF, 30},
        {GR_EXT_MEMORY_STATE_COPY_OCCLUSION_DATA, 25},
        {GR_EXT_MEMORY_STATE_CMD_CONTROL, 3},
        {0x300002, 30},
        // Only the low 24 bits name the state.
        {0x7F001201, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Gr::MemoryStateIndex(c.state), c.index) << std::hex << c.state;
    }
    // The image transfer states meet the memory ones at index 1.
    EXPECT_EQ(Gr::ImageStateIndex(0x1300), 1u);
    EXPECT_EQ(Gr::ImageStateIndex(0x1310), 1u);
    EXPECT_EQ(Gr::ImageStateIndex(0x1311), 1u);
    EXPECT_EQ(Gr::ImageStateIndex(0x1309), 0u);
    // One past 0x1311 gives 30, the same index that the unknown memory codes get above.
    EXPECT_EQ(Gr::ImageStateIndex(0x1312), 30u);
    EXPECT_EQ(Gr::ImageStateIndex(0x300102), 29u);
    // Past the table every index reads the invalid row.
    EXPECT_EQ(Gr::StateRowOf(31).index, 30u);
}

struct Listing {
    uint32_t waitPoint;
    std::vector<uint32_t> pipePoints;
    std::vector<uint32_t> sourceCaches;
};

// Supplies one pipe point and one transition slot per change, the most the cases below need. The
// results are copied into vectors before these local arrays go out of scope, so a Listing holds no
// pointer into them.
Listing Barrier(std::vector<StateChange> changes) {
    std::vector<uint32_t> points(changes.size());
    std::vector<Platform::BarrierTransition> transitions(changes.size());
    const Platform::BarrierInfo b =
        Gr::MemoryBarrier(static_cast<uint32_t>(changes.size()), changes.data(), points.data(), transitions.data());
    EXPECT_EQ(b.reason, 1u);
    EXPECT_EQ(b.targetWaitCount, 0u);
    Listing out{b.waitPoint, {}, {}};
    for (uint32_t i = 0; i < b.pipePointWaitCount; ++i) {
        out.pipePoints.push_back(b.pipePoints[i]);
    }
    // The two counts are independent: the change {1, 7} gives one pipe point and no transition.
    for (uint32_t i = 0; i < b.transitionCount; ++i) {
        EXPECT_EQ(b.transitions[i].dstCacheMask, Gr::BarrierDestinationCaches);
        EXPECT_EQ(b.transitions[i].image, nullptr);
        out.sourceCaches.push_back(b.transitions[i].srcCacheMask);
    }
    return out;
}

TEST(ResourceStates, MemoryTransitionsGiveTheirBarriers) {
    const struct {
        const char* name;
        std::vector<StateChange> changes;
        uint32_t waitPoint;
        std::vector<uint32_t> pipePoints;
        std::vector<uint32_t> sourceCaches;
    } cases[] = {
        {"nothing to prepare", {}, 7, {}, {}},
        // The transfer wrote through no cache of its own.
        {"transfer to graphics read", {{1, 7}}, 1, {1}, {}},
        {"queue atomic to transfer", {{4, 1}}, 1, {1}, {0x200}},
        {"shader write to index data", {{9, 2}}, 0, {4}, {0x2}},
        {"timestamp to multi-use read", {{6, 16}}, 0, {7}, {0x400}},
        // Every transition adds its pipe point; the wait is the earliest.
        {"two at once", {{12, 1}, {9, 5}}, 0, {5, 4}, {0x2, 0x2}},
        {"an unknown old state waits for nothing", {{30, 7}}, 1, {0}, {}},
    };
    for (const auto& c : cases) {
        const Listing got = Barrier(c.changes);
        EXPECT_EQ(got.waitPoint, c.waitPoint) << c.name;
        // The order counts too: {12, 1} followed by {9, 5} must give 5 and then 4.
        EXPECT_EQ(got.pipePoints, c.pipePoints) << c.name;
        EXPECT_EQ(got.sourceCaches, c.sourceCaches) << c.name;
    }
}

} // namespace
