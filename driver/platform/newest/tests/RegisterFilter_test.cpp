/*
 * Runs register packets through a filter that remembers the last value written to each covered
 * register and drops writes that would change nothing. Most tests follow one pattern: a first pass
 * teaches the filter the values, and a second pass shows by its output what the filter still
 * considers unknown or changed. Packets are rewritten in place, so the output replaces the input
 * and its length tells how much survived. The filter's memory carries over from call to call until
 * it is reset, which is why loops over cases reset it whenever they reuse registers.
 */
#include "newest/RegisterFilter.h"

#include "core/Pm4Packet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Ardo4::RegisterFilter;
using Platform::Type3Header;
using Words = std::vector<uint32_t>;

class Filter : public ::testing::Test {
protected:
    // A null list means that the device adds no always-written registers of its own. After a reset
    // no register value is known, so the first write of a register passes.
    void SetUp() override { filter->Reset(nullptr, 0); }
    // Runs packets through the filter in place, as a finished chunk is.
    Words Observe(Words packets, bool* any = nullptr) {
        auto dwords = static_cast<uint32_t>(packets.size());
        const bool written = filter->ObserveCommands(packets.data(), packets.data(), &dwords);
        if (any != nullptr) {
            *any = written;
        }
        packets.resize(dwords);
        return packets;
    }
    // The body is the offset dword plus the values, hence the extra 1 in the header's size.
    Words SetContext(uint32_t offset, const Words& values) {
        Words p = {Type3Header(0x69, static_cast<uint32_t>(values.size()) + 1), offset};
        p.insert(p.end(), values.begin(), values.end());
        return p;
    }
    Words SetSh(uint32_t offset, const Words& values) {
        Words p = {Type3Header(0x76, static_cast<uint32_t>(values.size()) + 1), offset};
        p.insert(p.end(), values.begin(), values.end());
        return p;
    }
    std::unique_ptr<RegisterFilter> filter = std::make_unique<RegisterFilter>();
};

// A single unchanged register between two changed ones is rewritten, since a new packet would cost
// two dwords to save one. In "gap of two", registers 0x101 and 0x102 are left out and a second
// packet starts at 0x103.
TEST_F(Filter, ChangedRegistersGoOutInRunsBridgingSingleGaps) {
    const struct {
        const char* name;
        Words before, after, expected;
    } cases[] = {
        {"middle only", {1, 2, 3}, {1, 9, 3}, {0xC0016900u, 0x101, 9}},
        {"first and third", {1, 2, 3}, {7, 2, 9}, {0xC0036900u, 0x100, 7, 2, 9}},
        {"gap of two", {1, 2, 3, 4}, {7, 2, 3, 9}, {0xC0016900u, 0x100, 7, 0xC0016900u, 0x103, 9}},
        {"nothing", {1, 2, 3}, {1, 2, 3}, {}},
        {"two runs of two",
         {1, 2, 3, 4, 5, 6},
         {7, 8, 3, 4, 9, 9},
         {0xC0026900u, 0x100, 7, 8, 0xC0026900u, 0x104, 9, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filter->Reset(nullptr, 0);
        Observe(SetContext(0x100, c.before));
        EXPECT_EQ(Observe(SetContext(0x100, c.after)), c.expected);
    }
}

TEST_F(Filter, WholePacketsWhenAllChangeOrMoreThanThirtyTwo) {
    // Every register new: the packet keeps its header, predicate bit included.
    Words p = SetSh(0x10, {1, 2, 3});
    // Sets low header bits that a rebuilt header could lose; the packet must come back with them
    // intact.
    p[0] |= 1u | 2u;
    EXPECT_EQ(Observe(p), p);

    // Up to 32 registers are compared one by one. Beyond that, a single change sends the packet
    // out whole, but a packet that changes nothing is still dropped at any of these sizes.
    for (uint32_t count : {32u, 33u, 40u}) {
        SCOPED_TRACE(count);
        filter->Reset(nullptr, 0);
        Words values(count);
        for (uint32_t j = 0; j < count; ++j) {
            values[j] = j;
        }
        Observe(SetContext(0x200, values));
        values[count / 2] = 1000;
        const Words out = Observe(SetContext(0x200, values));
        if (count > RegisterFilter::MaxFilteredRegisters) {
            EXPECT_EQ(out, SetContext(0x200, values)) << "written whole";
        } else {
            EXPECT_EQ(out, (Words{0xC0016900u, 0x200 + count / 2, 1000}));
        }
        // The shadow learnt every value either way.
        EXPECT_EQ(Observe(SetContext(0x200, values)), Words{});
    }
}

// The runs of the longest filtered packet reach its last register: every
// register but one changed makes one run of all 32 (the unchanged one
// bridged), and a change of the last alone or beside the first stays apart
// from it. Single writes of the SH and context spaces around them keep
// their place, their low header bits and their predicate.
TEST_F(Filter, RunsReachTheLastOfThirtyTwoRegisters) {
    Words values(32);
    for (uint32_t j = 0; j < 32; ++j) {
        values[j] = j;
    }
    const struct {
        const char* name;
        std::vector<uint32_t> changed;
        Words expected;
    } cases[] = {
        {"all but one", {}, {}},
        {"last alone", {31}, {0xC0016900u, 0x200 + 31, 1031}},
        {"first and last", {0, 31}, {0xC0016900u, 0x200, 1000, 0xC0016900u, 0x200 + 31, 1031}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filter->Reset(nullptr, 0);
        Observe(SetContext(0x200, values));
        Words after = values;
        Words expected = c.expected;
        // An empty list marks the case where every register except 17 changes. That single gap is
        // bridged, so the expected output is the entire packet.
        if (c.changed.empty()) {
            for (uint32_t j = 0; j < 32; ++j) {
                after[j] = j == 17 ? j : 1000 + j;
            }
            expected = SetContext(0x200, after);
        }
        for (uint32_t j : c.changed) {
            after[j] = 1000 + j;
        }
        // Placed before the filtered packet to show that shortening what follows leaves its header
        // bits and position alone. The write at 0x10 does the same from behind, where it has to
        // move up.
        Words single = SetSh(0x20, {7});
        single[0] |= 1u | 2u;
        Words packets = single;
        const Words set = SetContext(0x200, after);
        packets.insert(packets.end(), set.begin(), set.end());
        const Words tail = SetContext(0x10, {5});
        packets.insert(packets.end(), tail.begin(), tail.end());
        Words want = single;
        want.insert(want.end(), expected.begin(), expected.end());
        want.insert(want.end(), tail.begin(), tail.end());
        bool any = false;
        EXPECT_EQ(Observe(packets, &any), want);
        EXPECT_TRUE(any);
    }
}

// The ranges include both ends: 0xA094 to 0xA0D3, 0xA10F to 0xA16E and 0xA2FA to 0xA2FD. Context
// packets carry offsets from 0xA000. Repeating a write yields all 3 dwords for an always-written
// register and none for others.
TEST_F(Filter, AlwaysWrittenRangesAtTheirEdges) {
    const struct {
        uint32_t reg;
        bool always;
    } cases[] = {{0xA093, false}, {0xA094, true},  {0xA0D3, true},  {0xA0D4, false}, {0xA10E, false},
                 {0xA10F, true},  {0xA16E, true},  {0xA16F, false}, {0xA2F9, false}, {0xA2FA, true},
                 {0xA2FD, true},  {0xA2FE, false}, {0xA00E, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.reg);
        const Words p = SetContext(c.reg - 0xA000, {5});
        Observe(p);
        EXPECT_EQ(Observe(p).size(), c.always ? 3u : 0u);
    }
    // The device's own list adds to them.
    const uint32_t extra[] = {0xA00E, 0x2C10};
    const Ardo4::UnfilteredRegisters info = {extra, 2};
    filter->Reset(&info, 0);
    for (const Words& p : {SetContext(0x00E, {5}), SetSh(0x10, {5})}) {
        Observe(p);
        EXPECT_EQ(Observe(p), p);
    }
}

// Context offsets up to 0x38F and SH offsets up to 0x24F are remembered. A packet that crosses the
// end is passed on whole each time, even if its first register is covered.
TEST_F(Filter, ShadowsEndAtTheLastCoveredRegister) {
    const struct {
        Words packet;
        bool filtered;
    } cases[] = {{SetContext(0x38F, {1}), true},     {SetContext(0x390, {1}), false}, {SetContext(0x38E, {1, 2}), true},
                 {SetContext(0x38F, {1, 2}), false}, {SetSh(0x24F, {1}), true},       {SetSh(0x250, {1}), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.packet[1] << " x" << c.packet.size() - 2);
        filter->Reset(nullptr, 0);
        Observe(c.packet);
        EXPECT_EQ(Observe(c.packet).empty(), c.filtered);
    }
}

// The packet holds an offset, a mask and a value. With 0xAB34CD known, mask 0xFF00 and value
// 0x1200 give 0xAB12CD, so the first pass is a change and the second is not. If the register is
// unknown, the masked write cannot settle the other bits and the register stays unknown.
TEST_F(Filter, ReadModifyWrite) {
    const Words rmw = {Type3Header(0x51, 3), 0x300, 0x0000FF00u, 0x00001200u};
    bool any = false;
    EXPECT_EQ(Observe(rmw, &any), rmw) << "unknown register: passes";
    EXPECT_TRUE(any);
    EXPECT_EQ(Observe(rmw), rmw) << "and stays unknown";

    Observe(SetContext(0x300, {0xAB34CDu}));
    EXPECT_EQ(Observe(rmw), rmw) << "changes bits 8-15";
    EXPECT_EQ(Observe(rmw, &any), Words{}) << "already holds them";
    EXPECT_FALSE(any);
    EXPECT_EQ(Observe(SetContext(0x300, {0xAB12CDu})), Words{}) << "the shadow kept the bits outside the mask";

    EXPECT_TRUE(filter->FilterReadModifyWrite(0x2FA, 0xFF, 1)) << "always-written register";
}

// The called commands may write any register, so neither space can be trusted afterwards and both
// writes go out again.
TEST_F(Filter, ACallForgetsEverything) {
    const Words p = SetContext(0x100, {1});
    const Words q = SetSh(0x20, {2});
    Observe(p);
    Observe(q);
    const Words call = {Type3Header(0x3F, 3), 0x1000, 0, 16};
    EXPECT_EQ(Observe(call), call);
    EXPECT_EQ(Observe(p), p);
    EXPECT_EQ(Observe(q), q);
}

// The top bits of the offset dword hold an index that must survive a split. Only the second
// register changes, so the offset moves from 0x40 to 0x41 while 0x30000000 stays.
TEST_F(Filter, IndexedShWritesAreFilteredAndKeepTheirIndex) {
    const Words indexed = {Type3Header(0x9B, 4), 0x30000040u, 1, 2, 3};
    Observe(indexed);
    const Words changed = {Type3Header(0x9B, 4), 0x30000040u, 1, 5, 3};
    EXPECT_EQ(Observe(changed), (Words{Type3Header(0x9B, 2), 0x30000041u, 5}));
}

// These packets pass unchanged, but the registers they load get values the filter cannot see. Bit
// 31 changes the reach: it limits the SH load from an address to one register, and adds the third
// register of a multi draw. Packed loads keep the count in the upper half, so 0x00020100 means two
// registers from 0x100.
TEST_F(Filter, PacketsThatWriteRegistersBehindItsBackMakeThemUnknown) {
    const struct {
        const char* name;
        Words packet;
        Words forgotten; // SH offsets, then context offsets after 0xFFFF
        bool contextWritten;
    } cases[] = {
        {"SH from address", {Type3Header(0x77, 3), 0x10, 0, 0}, {0x10, 0x11}, false},
        {"SH from address, one", {Type3Header(0x77, 3), 0x80000010u, 0, 0}, {0x10}, false},
        {"indexed draw", {Type3Header(0x25, 4), 0, 0x00120010u, 0x11, 0}, {0x10, 0x11}, false},
        {"multi draw", {Type3Header(0x2C, 9), 0, 0x10, 0x11, 0x80000012u, 1, 0, 0, 16, 2}, {0x10, 0x11, 0x12}, false},
        {"multi draw, no index", {Type3Header(0x38, 9), 0, 0x10, 0x11, 0x12, 1, 0, 0, 16, 0}, {0x10, 0x11}, false},
        {"context load", {Type3Header(0x61, 6), 0x1000, 0, 0x100, 2, 0x200, 1}, {0xFFFF, 0x100, 0x101, 0x200}, true},
        {"packed context load",
         {Type3Header(0x9F, 4), 0x1000, 0, 0x00020100u, 0x00010200u},
         {0xFFFF, 0x100, 0x101, 0x200},
         true},
        {"SH load", {Type3Header(0x5F, 4), 0x1000, 0, 0x10, 2}, {0x10, 0x11}, false},
        {"packed SH load", {Type3Header(0x63, 3), 0x1000, 0, 0x00020010u}, {0x10, 0x11}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filter->Reset(nullptr, 0);
        const Words sh = SetSh(0x10, {1, 2, 3});
        const Words context = SetContext(0x100, {1, 2});
        const Words context2 = SetContext(0x200, {1});
        Observe(sh);
        Observe(context);
        Observe(context2);
        bool any = false;
        EXPECT_EQ(Observe(c.packet, &any), c.packet);
        EXPECT_EQ(any, c.contextWritten);
        bool inContext = false;
        // One bit per register: SH bits 0 to 2 stand for 0x10 to 0x12, context bits 0 and 1 for
        // 0x100 and 0x101, and bit 2 for 0x200. One forgotten register is enough to keep its
        // packet from coming back empty.
        uint32_t shMask = 0, ctxMask = 0;
        for (uint32_t r : c.forgotten) {
            if (r == 0xFFFF) {
                inContext = true;
            } else if (inContext) {
                ctxMask |= r == 0x200 ? 4u : 1u << (r - 0x100);
            } else {
                shMask |= 1u << (r - 0x10);
            }
        }
        // Forgotten registers are written again; known ones are not.
        EXPECT_EQ(Observe(sh).empty(), shMask == 0) << shMask;
        EXPECT_EQ(Observe(context).empty(), (ctxMask & 3u) == 0);
        EXPECT_EQ(Observe(context2).empty(), (ctxMask & 4u) == 0);
    }
}

TEST_F(Filter, FillersAndOtherPacketsPassUnchanged) {
    const Words p = {0xFFFF1000u, Type3Header(0x10, 2), 0, 0, Type3Header(0x46, 1), 0x16};
    EXPECT_EQ(Observe(p), p);
    // A packet that claims more than is there is copied as it stands.
    const Words cut = {Type3Header(0x69, 5), 0x100, 1};
    EXPECT_EQ(Observe(cut), cut);
}

} // namespace
