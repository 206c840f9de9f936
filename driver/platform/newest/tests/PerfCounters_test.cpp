/*
 * Checks how a performance counter becomes register values and packets, first the index and select
 * values alone, then the whole setup and sample sequences, and last the streaming counters. A
 * PerfBlockInfo supplies the registers and the instance layout, and the counter's block number
 * decides the select format, the result size and whether an index select comes first. Register
 * writes appear as offsets from 0xC000, so 0x200 stands for register 0xC200.
 */
#include "newest/PerfCounters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ardo4::PerfBlockInfo;
using Platform::PerfCounterInfo;

// Two instances per array, two arrays per engine; counter registers in the
// copied low range.
constexpr PerfBlockInfo Block{2, 2, 0xC200, 0xD000, 0xD001, 0x3000, 0x3001, 0xD010, 5};
constexpr PerfBlockInfo HighRegisters{2, 2, 0xC200, 0xD000, 0xD001, 0xD100, 0xD101, 0xD010, 5};

std::vector<uint32_t> Written(uint32_t* begin, uint32_t* end) { return {begin, end}; }

TEST(PerfCounters, IndexValuesSplitTheInstance) {
    EXPECT_EQ(Ardo4::PerfIndexValue(0, Block), 0u);
    EXPECT_EQ(Ardo4::PerfIndexValue(1, Block), 1u);
    EXPECT_EQ(Ardo4::PerfIndexValue(2, Block), 1u << 8);
    // Instance 7 is 1 * 4 + 1 * 2 + 1, so engine 1 goes to bit 16, array 1 to bit 8 and instance 1
    // to the low bits.
    EXPECT_EQ(Ardo4::PerfIndexValue(7, Block), 1u << 16 | 1u << 8 | 1u);
    EXPECT_EQ(Ardo4::EngineBroadcast(2), 0x60020000u);
}

TEST(PerfCounters, SelectValuesAndSizesByBlock) {
    struct Row {
        uint32_t block;
        uint32_t eventId;
        uint32_t optionFlags;
        uint32_t options[3];
        uint32_t select;
        uint32_t size;
        bool index;
    };
    // Block 6 keeps 9 bits of the event, so 0x3FF becomes 0x1FF, and places its three options at
    // bits 24, 12 and 16 in that order. Blocks 27 and 29 set bit 28, and block 27 keeps 8 bits of
    // the event, turning 0x1AB into 0xAB.
    const Row rows[] = {
        {6, 0x3FF, 0, {}, 0x0F0FF1FF, 8, true}, // options not given read 15
        {6, 0x12, 0x7, {0x21, 0x3, 0x4}, 0x01043012, 8, true}, // low 4 bits of each option
        {27, 0x1AB, 0, {}, 0x100000AB, 8, false},
        {20, 9, 0, {}, 9, 4, false},
        {29, 9, 0, {}, 0x10000009, 8, true},
        {31, 9, 0, {}, 9, 8, true},
        {16, 9, 0, {}, 9, 8, false},
    };
    for (const Row& r : rows) {
        const Ardo4::PerfCounter c(
            PerfCounterInfo{0, r.block, 0, r.eventId, r.optionFlags, {r.options[0], r.options[1], r.options[2]}}, 0,
            Block);
        EXPECT_EQ(c.FirstSelect(), r.select) << r.block;
        EXPECT_EQ(c.dataSize, r.size) << r.block;
        EXPECT_EQ(c.NeedsIndex(), r.index) << r.block;
    }
}

TEST(PerfCounters, SamplesCopyTheCounterRegisters) {
    uint32_t buffer[64] = {};
    Ardo4::PerfCounter wide(PerfCounterInfo{0, 3, 7, 0x11, 0, {}}, 0, Block);
    // The results go to the base address plus this offset, so the low register lands at 0x5010 and
    // the high one 4 bytes later.
    wide.offset = 0x10;
    EXPECT_EQ(wide.SourceKind(), 4u) << "registers in the low range are read by copy";
    uint32_t* end = wide.WriteSampleCommands(0x5000, buffer);
    const std::vector<uint32_t> sample = {
        0xC0017900,
        0x200,
        1u << 16 | 1u << 8 | 1u, // index of instance 7
        0xC0044000,
        5u << 8 | 4u | 1u << 20,
        0x3000,
        0,
        0x5010,
        0,
        0xC0044000,
        5u << 8 | 4u | 1u << 20,
        0x3001,
        0,
        0x5014,
        0,
    };
    EXPECT_EQ(Written(buffer, end), sample);

    // A 4-byte counter copies only its first register.
    Ardo4::PerfCounter narrow(PerfCounterInfo{0, 20, 0, 1, 0, {}}, 0, HighRegisters);
    EXPECT_EQ(narrow.SourceKind(), 0u);
    end = narrow.WriteSampleCommands(0x5000, buffer);
    EXPECT_EQ(end - buffer, 6);
    EXPECT_EQ(buffer[1], 5u << 8 | 0u | 1u << 20);

    // Blocks 26-30 select their sub-unit's extra value first.
    Ardo4::PerfCounter extra(PerfCounterInfo{0, 28, 0, 1, 0, {}}, 0x23, HighRegisters);
    // The extra value 0x23 is cut to its low bits, so 3 is written to register 0xD010.
    end = extra.WriteSampleCommands(0x5000, buffer);
    EXPECT_EQ(Written(buffer, buffer + 3), (std::vector<uint32_t>{0xC0017900, 0x1010, 0x3}));

    // Block 6 sets up through its engine's broadcast.
    Ardo4::PerfCounter six(PerfCounterInfo{0, 6, 5, 0x12, 0, {}}, 0, Block);
    // Instance 5 lies in engine 1 at four instances an engine, hence 0x60010000 ahead of the
    // select.
    end = six.WriteSetupCommands(buffer);
    EXPECT_EQ(Written(buffer, end),
              (std::vector<uint32_t>{0xC0017900, 0x200, 0x60010000, 0xC0017900, 0x1000, six.FirstSelect()}));
}

TEST(PerfCounters, StreamingCountersHoldTheirEvents) {
    Ardo4::SpmCounter six(6, 0, 0, Block);
    EXPECT_EQ(six.AddEvent(1), Platform::Success);
    EXPECT_EQ(six.AddEvent(2), Platform::ErrorOutOfGpuMemory) << "block 6 takes one";
    Ardo4::SpmCounter four(3, 5, 1, Block);
    for (uint32_t e = 0; e < 4; ++e) {
        EXPECT_EQ(four.AddEvent(10 + e), Platform::Success);
    }
    EXPECT_EQ(four.AddEvent(14), Platform::ErrorOutOfGpuMemory);
    EXPECT_EQ(four.Segment(), 1u) << "instance 5 lies in engine 1";
    EXPECT_EQ(Ardo4::SpmCounter(22, 5, 0, Block).Segment(), Ardo4::SpmCounter::GlobalSegment);

    uint32_t buffer[32] = {};
    // Events 10 and 11 share the first select register, 10 bits apart, and 12 and 13 share the
    // second. Bit 20 is set in the first alone, and the refused event 14 leaves no trace.
    uint32_t* end = four.WriteSetupCommands(buffer);
    const std::vector<uint32_t> setup = {
        0xC0017900, 0x200,  1u << 16 | 0u << 8 | 1u, 0xC0017900, 0x1000, 10u | 11u << 10 | 0x100000,
        0xC0017900, 0x1001, 12u | 13u << 10,
    };
    EXPECT_EQ(Written(buffer, end), setup);

    Ardo4::SpmCounter one(16, 0, 0, Block);
    ASSERT_EQ(one.AddEvent(7), Platform::Success);
    end = one.WriteSetupCommands(buffer);
    EXPECT_EQ(Written(buffer, end), (std::vector<uint32_t>{0xC0017900, 0x1000, 7u | 0x100000}))
        << "no index outside blocks 2-15, no second select with slots 2 and 3 empty";
    EXPECT_EQ(one.GetMuxSelect(3), uint16_t(5 * 64 | 3));
    // The counter number keeps 6 bits, so 0x41 becomes 1 below the block's 5 at bit 6.
    EXPECT_EQ(four.GetMuxSelect(0x41), uint16_t(1u << 11 | 5 * 64 | 1));
}

} // namespace
